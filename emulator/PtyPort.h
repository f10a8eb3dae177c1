// A pseudo-terminal standing for the printer's serial port, served on its own thread.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

#include "emulator/Fd.h"
#include "emulator/Session.h"

namespace vq371::emu {

class PtyPort {
public:
    // Opens the terminal in raw mode and starts serving it. A non-empty linkPath becomes a
    // symlink to the terminal's device; a symlink already there is replaced, any other file
    // is left alone and the constructor throws std::system_error.
    PtyPort(Session& session, Controls& controls, std::string linkPath = {});
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // The device the console opens (the terminal's slave side).
    const std::string& devicePath() const { return device_; }
    const std::string& linkPath() const { return link_; }

private:
    void serve();
    void writeBack(std::string_view bytes);

    Session& session_;
    Controls& controls_;
    UniqueFd master_;
    UniqueFd opens_; // inotify: the device was opened
    UniqueFd wake_;  // eventfd: stop serving
    std::string device_;
    std::string link_;
    HangupCounter taken_;
    std::thread thread_;
};

} // namespace vq371::emu
