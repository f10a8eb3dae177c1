// A pseudo-terminal standing for the printer's serial port, served on its own thread.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

#include "emulator/device/Session.h"
#include "emulator/ports/Fd.h"

namespace vq371::emu {

// A serial printer's line: at baud N it takes N/10 bytes a second into an input buffer of
// `buffer` bytes, and under XON/XOFF flow control sends XOFF when the buffer is full and XON
// when it has room again. Status queries are answered as they arrive, however full the buffer.
// Baud 0 takes bytes as fast as they come.
struct SerialLine {
    int baud = 0;
    std::size_t buffer = 4096;
};

inline constexpr char kXoff = 0x13, kXon = 0x11;

class PtyPort {
public:
    // Opens the terminal in raw mode and starts serving it. A non-empty linkPath becomes a
    // symlink to the terminal's device; a symlink already there is replaced, any other file
    // is left alone and the constructor throws std::system_error.
    PtyPort(Session& session, Controls& controls, std::string linkPath = {}, SerialLine line = {});
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // The device the console opens (the terminal's slave side).
    const std::string& devicePath() const { return device_; }
    const std::string& linkPath() const { return link_; }

private:
    void serve();
    void writeBack(std::string_view bytes);
    // Into the input buffer, after answerQueries().
    void arrive(std::string_view bytes, const Session::Reply& reply);
    // Answers the status queries among the bytes at once.
    void answerQueries(std::string_view bytes, const Session::Reply& reply);

    Session& session_;
    Controls& controls_;
    UniqueFd master_;
    UniqueFd opens_;        // inotify: the device was opened
    UniqueFd wake_;         // eventfd: stop serving
    UniqueFd stateChanged_; // eventfd: Controls' state changed
    std::string device_;
    std::string link_;
    HangupCounter taken_;
    SerialLine line_;
    std::string inbox_;       // received, not yet taken at the line's speed
    std::size_t arrived_ = 0; // bytes received so far: the stream offset of the next
    std::string queryTail_;   // the start of a status query cut off by the last read
    std::thread thread_;
};

} // namespace vq371::emu
