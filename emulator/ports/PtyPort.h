// A pseudo-terminal standing for the printer's serial port, served on its own thread.
#pragma once

#include <string>

#include "emulator/ports/Fd.h"
#include "emulator/ports/PortLoop.h"
#include "emulator/ports/SerialLine.h"

namespace vq371::emu {

// Serves the terminal with the port loop; the job ends when the last writer closes the
// terminal or after a second without a byte. At a line speed, bytes are taken as the line
// carries them; status queries are answered as they arrive, however full the buffer.
class PtyPort {
public:
    // Opens the terminal in raw mode and starts serving it. A non-empty linkPath becomes a
    // symlink to the terminal's device; a symlink already there is replaced, any other file
    // is left alone and the constructor throws Error.
    PtyPort(Session& session, Controls& controls, std::string linkPath = {}, SerialLine line = {},
            PortLoop::Report report = nullptr);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // The device the console opens (the terminal's slave side).
    const std::string& devicePath() const { return device_; }
    const std::string& linkPath() const { return link_; }

private:
    class Master;
    void serve();
    // Nobody has the terminal open: waits until someone opens it; false when the port stops.
    bool waitForWriter();

    UniqueFd master_;
    UniqueFd opens_; // inotify: the device was opened
    std::string device_;
    std::string link_;
    SerialLine line_;
    HangupCounter taken_;
    PortLoop loop_; // last: its thread stops before the rest goes
};

} // namespace vq371::emu
