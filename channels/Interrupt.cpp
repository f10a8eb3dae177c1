// A flag that wakes every device wait of a running job, raised from any thread.
#include "channels/Interrupt.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "channels/IoError.h"

namespace vq371 {

Interrupt::Interrupt() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0)
        throw IoError("eventfd", std::strerror(errno));
}

Interrupt::~Interrupt() {
    ::close(fd_);
}

// Not const: raising and clearing change the eventfd's counter, which is this object's state.
// NOLINTNEXTLINE(readability-make-member-function-const)
void Interrupt::raise() {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then it is raised already.
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// NOLINTNEXTLINE(readability-make-member-function-const)
void Interrupt::clear() {
    std::uint64_t count = 0;
    while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool Interrupt::raised() const {
    pollfd p{fd_, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

} // namespace vq371
