// Accepting connections one after another and serving each as one job.
#include "emulator/TcpPort.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace vq371::emu {

namespace {

// Resolves host (empty means every local address, as getaddrinfo gets null with AI_PASSIVE) and
// listens on the first address that can be bound; if none can, the errno of the last failed
// attempt is thrown.
UniqueFd listenOn(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc =
            ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
        rc != 0)
        throw std::system_error(EINVAL, std::generic_category(),
                                "cannot resolve " + host + ": " + ::gai_strerror(rc));
    int error = 0;
    UniqueFd fd;
    // The loop stops at the first socket that listens, since fd then tests true.
    for (const addrinfo* a = found; a && !fd; a = a->ai_next) {
        UniqueFd s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        const int on = 1;
        if (s && ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(s.get(), a->ai_addr, a->ai_addrlen) == 0 && ::listen(s.get(), 8) == 0)
            fd = std::move(s);
        else
            error = errno;
    }
    ::freeaddrinfo(found);
    if (!fd) {
        errno = error;
        throwErrno(("listen on " + host + ":" + service).c_str());
    }
    return fd;
}

// Reads the port back from the socket, so a requested port 0 reports the one the kernel chose.
std::uint16_t boundPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throwErrno("getsockname");
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

} // namespace

// Order matters: listener_ is declared before port_, which reads it, and the thread starts last,
// once every member serve() uses exists.
TcpPort::TcpPort(Session& session, Controls& controls, const std::string& host, std::uint16_t port)
    : session_(session), controls_(controls), listener_(listenOn(host, port)),
      wake_(::eventfd(0, EFD_CLOEXEC)), port_(boundPort(listener_.get())) {
    if (!wake_)
        throwErrno("eventfd");
    thread_ = std::thread([this] { serve(); });
}

// The eventfd write makes the poll in serve() or serveConnection() return with fds[0] set, so the
// thread ends and join returns.
TcpPort::~TcpPort() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

// Connections are served one at a time on this thread; another client waits in the listen backlog
// of 8 until the current job ends.
void TcpPort::serve() {
    for (;;) {
        std::array<pollfd, 2> fds = {pollfd{wake_.get(), POLLIN, 0},
                                     pollfd{listener_.get(), POLLIN, 0}};
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[0].revents)
            return;
        UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection)
            serveConnection(connection.get());
    }
}

void TcpPort::serveConnection(int connection) {
    using Clock = std::chrono::steady_clock;
    // Resumes after partial sends; MSG_NOSIGNAL turns a closed peer into an error instead of
    // SIGPIPE, and the rest of the answer is dropped.
    const Session::Reply reply = [connection](std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    };
    std::array<char, 4096> buffer{};
    Clock::time_point lastByte{};
    HangupCounter taken; // the fault counts per connection

    for (;;) {
        // With no job open the timeout is -1 and poll waits for the first byte; with one open it
        // is what remains of the idle second, and ready == 0 ends the job while the connection
        // stays open.
        int timeout = session_.idleTimeoutMs(lastByte);
        std::array<pollfd, 2> fds = {pollfd{wake_.get(), POLLIN, 0}, pollfd{connection, POLLIN, 0}};
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        // On stop, an open job is still reported before the thread leaves.
        if (ready < 0 || fds[0].revents)
            return session_.endJob();
        if (ready == 0) {
            session_.endJob();
            continue;
        }
        const ssize_t n = ::recv(connection, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) // the writer closed the connection (or it broke): the job is over
            return session_.endJob();
        lastByte = Clock::now();
        std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
        // The hangupAfter 10 fault, with 6 bytes already taken and 8 arriving, keeps 4, feeds
        // them, then ends the job and drops the connection.
        const bool hangup = taken.take(bytes, controls_.faults().hangupAfter);
        session_.feed(bytes, reply);
        if (hangup)
            return session_.endJob();
    }
}

} // namespace vq371::emu
