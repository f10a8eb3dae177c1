// Accepting clients into a queue and serving them one at a time, each connection one job.
#include "emulator/ports/TcpPort.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace vq371::emu {

namespace {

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
    for (const addrinfo* a = found; a && !fd; a = a->ai_next) {
        UniqueFd s(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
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

TcpPort::TcpPort(Session& session, Controls& controls, const std::string& host, std::uint16_t port,
                 std::chrono::milliseconds idleTimeout, Report report)
    : session_(session), controls_(controls), listener_(listenOn(host, port)),
      wake_(::eventfd(0, EFD_CLOEXEC)), port_(boundPort(listener_.get())),
      idleTimeout_(idleTimeout), report_(std::move(report)) {
    stateChanged_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_ || !stateChanged_)
        throwErrno("eventfd");
    controls_.watch(stateChanged_.get());
    thread_ = std::thread([this] { serve(); });
}

TcpPort::~TcpPort() {
    const std::uint64_t one = 1;
    if (::write(wake_.get(), &one, sizeof one) != sizeof one)
        say(std::string("cannot stop the TCP port: ") + std::strerror(errno));
    thread_.join();
    controls_.unwatch(stateChanged_.get());
}

bool TcpPort::takeStateChange() {
    std::uint64_t count = 0;
    return ::read(stateChanged_.get(), &count, sizeof count) == sizeof count;
}

void TcpPort::say(const std::string& message) const {
    if (report_)
        report_(message);
    else
        std::fprintf(stderr, "vq371-emulator: %s\n", message.c_str());
}

void TcpPort::serve() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        if (!waiting_.empty()) {
            UniqueFd next = std::move(waiting_.front());
            waiting_.pop_front();
            if (!serveClient(std::move(next)))
                return;
            continue;
        }
        const auto pause =
            std::chrono::ceil<std::chrono::milliseconds>(acceptPausedUntil_ - Clock::now());
        const bool paused = pause.count() > 0;
        std::array<pollfd, 3> fds = {pollfd{wake_.get(), POLLIN, 0},
                                     pollfd{paused ? -1 : listener_.get(), POLLIN, 0},
                                     pollfd{stateChanged_.get(), POLLIN, 0}};
        const int ready =
            ::poll(fds.data(), fds.size(), paused ? static_cast<int>(pause.count()) : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            say(std::string("TCP port stops: poll: ") + std::strerror(errno));
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[2].revents && takeStateChange())
            session_.stateChanged([](std::string_view) {}); // nobody connected to hear it
        if (fds[1].revents)
            acceptClients();
    }
}

// Takes every pending connection into the queue. Running out of descriptors or memory is
// reported and accepting pauses for a second, rather than spinning on a listener that stays
// readable.
void TcpPort::acceptClients() {
    for (;;) {
        UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!client) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR ||
                error == ECONNABORTED || error == EPROTO)
                return;
            say(std::string("accept on port ") + std::to_string(port_) + ": " +
                std::strerror(error) + "; trying again in a second");
            acceptPausedUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            return;
        }
        // Answers are a byte or a few: a fixed send buffer keeps the kernel from taking
        // megabytes on behalf of a client that does not read them.
        const int sendBuffer = 16 * 1024;
        if (::setsockopt(client.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) != 0)
            say(std::string("setsockopt SO_SNDBUF: ") + std::strerror(errno));
        if (waiting_.size() >= kMaxWaiting) {
            say("more than " + std::to_string(kMaxWaiting) +
                " TCP clients wait for their turn: a new one is closed");
            continue;
        }
        waiting_.push_back(std::move(client));
    }
}

bool TcpPort::serveClient(UniqueFd client) {
    using Clock = std::chrono::steady_clock;
    const int fd = client.get();
    std::string unsent;      // answers the client has not taken yet
    bool overflowed = false; // it let too many pile up
    const auto flush = [&] {
        while (!unsent.empty()) {
            const ssize_t n = ::send(fd, unsent.data(), unsent.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            unsent.erase(0, static_cast<std::size_t>(n));
        }
    };
    const Session::Reply reply = [&](std::string_view bytes) {
        if (unsent.size() + bytes.size() > kMaxUnsentAnswers) {
            overflowed = true;
            return;
        }
        unsent.append(bytes);
        flush();
    };
    std::array<char, 4096> buffer{};
    auto lastByte = Clock::now();
    HangupCounter taken; // the fault counts per connection

    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(lastByte + idleTimeout_ - Clock::now());
        std::array<pollfd, 4> fds = {
            pollfd{wake_.get(), POLLIN, 0},
            pollfd{fd, static_cast<short>(POLLIN | (unsent.empty() ? 0 : POLLOUT)), 0},
            pollfd{waiting_.size() < kMaxWaiting ? listener_.get() : -1, POLLIN, 0},
            pollfd{stateChanged_.get(), POLLIN, 0}};
        const int ready =
            ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            say(std::string("TCP port stops: poll: ") + std::strerror(errno));
            session_.endJob();
            return false;
        }
        if (fds[0].revents) {
            session_.endJob();
            return false;
        }
        if (fds[2].revents)
            acceptClients();
        if (fds[3].revents && takeStateChange())
            session_.stateChanged(reply);
        if (ready == 0) { // silent for the idle timeout: the job ends with the connection
            session_.endJob();
            return true;
        }
        if (fds[1].revents & POLLOUT)
            flush();
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) { // the writer closed the connection (or it broke): the job is over
            session_.endJob();
            return true;
        }
        lastByte = Clock::now();
        std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
        const bool hangup = taken.take(bytes, controls_.faults().hangupAfter);
        session_.feed(bytes, reply);
        if (overflowed) {
            say("a TCP client on port " + std::to_string(port_) + " leaves " +
                std::to_string(kMaxUnsentAnswers) + " bytes of answers unread: closed");
            session_.endJob();
            return true;
        }
        if (hangup) {
            session_.endJob();
            return true;
        }
    }
}

} // namespace vq371::emu
