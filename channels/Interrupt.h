// A flag that wakes every device wait of a running job, raised from any thread.
#pragma once

namespace vq371 {

// Closing the window raises it: a job that waits for a held line or a silent printer then
// stops at once instead of at its time cap.
class Interrupt {
public:
    Interrupt(); // throws IoError when the system has no event descriptor to give
    ~Interrupt();
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    void raise();
    void clear();
    bool raised() const;
    // Readable while raised: poll() it beside the device.
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace vq371
