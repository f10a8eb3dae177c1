// Who serves a pty link: a lock file beside the link, held with flock by the emulator that serves
// it and holding that emulator's pid, so a second emulator names the first instead of silently
// taking its path over.
#pragma once

#include <string>

#include "emulator/ports/Fd.h"

namespace vq371::emu {

class LinkOwner {
public:
    // Claims linkPath for this process through linkPath + ".lock". When a live emulator holds
    // the claim, throws std::runtime_error naming its pid, unless takeOver: then the claim
    // moves to this process. A claim left by a dead emulator is taken without a word. Throws
    // std::system_error when the lock file cannot be made.
    LinkOwner(const std::string& linkPath, bool takeOver);
    // Removes the lock file, if another emulator has not taken it over since.
    ~LinkOwner();
    LinkOwner(const LinkOwner&) = delete;
    LinkOwner& operator=(const LinkOwner&) = delete;

    const std::string& lockPath() const { return lockPath_; }

private:
    std::string lockPath_;
    UniqueFd lock_;
};

} // namespace vq371::emu
