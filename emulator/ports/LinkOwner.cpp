// Claiming a pty link with an flock'ed lock file; the lock dies with its process, so a crashed
// emulator never blocks the path.
#include "emulator/ports/LinkOwner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <charconv>
#include <stdexcept>

namespace vq371::emu {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the path still names the file open as fd: an owner that left may have removed it
// between our open and our lock.
bool pathNames(const std::string& path, int fd) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && sameFile(held, named);
}

// The owner's pid as it wrote it; 0 when the file holds none.
long ownerPid(int fd) {
    char text[24] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    long pid = 0;
    if (n > 0)
        std::from_chars(text, text + n, pid);
    return pid > 0 ? pid : 0;
}

void writePid(int fd, const std::string& path) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        throwErrno("write " + path);
}

UniqueFd openLockFile(const std::string& path, int extraFlags) {
    // O_NOFOLLOW: in /tmp another user may have put a symlink where the lock file goes.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extraFlags, 0644));
    if (!fd)
        throwErrno("open " + path);
    return fd;
}

} // namespace

LinkOwner::LinkOwner(const std::string& linkPath, bool takeOver) : lockPath_(linkPath + ".lock") {
    for (int attempt = 0; attempt < 8; ++attempt) {
        UniqueFd fd = openLockFile(lockPath_, 0);
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            if (!pathNames(lockPath_, fd.get()))
                continue;
            writePid(fd.get(), lockPath_);
            lock_ = std::move(fd);
            return;
        }
        if (errno != EWOULDBLOCK)
            throwErrno("flock " + lockPath_);
        if (!takeOver) {
            const long pid = ownerPid(fd.get());
            throw std::runtime_error(
                linkPath + " is served by another vq371-emulator" +
                (pid ? " (pid " + std::to_string(pid) + ")" : std::string()) +
                ": choose another path with --pty PATH, or take this one over with --replace");
        }
        // The live owner keeps its lock on the file it made; ours is a new file renamed over it,
        // so the path names our claim and the old owner sees it is no longer its own.
        const std::string aside = lockPath_ + ".new";
        ::unlink(aside.c_str());
        UniqueFd fresh = openLockFile(aside, O_EXCL);
        if (::flock(fresh.get(), LOCK_EX | LOCK_NB) != 0)
            throwErrno("flock " + aside);
        writePid(fresh.get(), aside);
        if (::rename(aside.c_str(), lockPath_.c_str()) != 0) {
            const int error = errno;
            ::unlink(aside.c_str());
            errno = error;
            throwErrno("rename to " + lockPath_);
        }
        lock_ = std::move(fresh);
        return;
    }
    throw std::runtime_error("cannot claim " + linkPath + ": " + lockPath_ +
                             " keeps changing hands");
}

LinkOwner::~LinkOwner() {
    if (pathNames(lockPath_, lock_.get()))
        ::unlink(lockPath_.c_str());
}

} // namespace vq371::emu
