// Accepting clients into a queue and serving them one at a time, each connection one job.
#include "emulator/ports/TcpPort.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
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
        throw Error(ErrorKind::Io, "cannot resolve " + host, ::gai_strerror(rc));
    int error = 0;
    UniqueFd fd;
    for (const addrinfo* a = found; a && !fd; a = a->ai_next) {
        UniqueFd s(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        const int on = 1;
        if (s && ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(s.get(), a->ai_addr, a->ai_addrlen) == 0 && ::listen(s.get(), SOMAXCONN) == 0)
            fd = std::move(s);
        else
            error = errno;
    }
    ::freeaddrinfo(found);
    if (!fd) {
        errno = error;
        throwErrno("listen on " + host + ":" + service);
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

// A connected client as the loop's link: its answers wait in a bounded buffer until the
// client takes them.
class TcpPort::Client : public Link {
public:
    explicit Client(UniqueFd fd) : fd_(std::move(fd)) {}

    int fd() const override { return fd_.get(); }

    Read read(std::span<char> into) override {
        const ssize_t n = ::recv(fd_.get(), into.data(), into.size(), 0);
        if (n > 0)
            return {Got::Bytes, static_cast<std::size_t>(n)};
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return {Got::None};
        return {Got::Ended}; // the writer closed the connection, or it broke
    }

    void write(std::string_view bytes) override {
        if (unsent_.size() + bytes.size() > kMaxUnsentAnswers) {
            overflowed_ = true;
            return;
        }
        unsent_.append(bytes);
        flush();
    }
    bool unsent() const override { return !unsent_.empty(); }
    void flush() override {
        while (!unsent_.empty()) {
            const ssize_t n = ::send(fd_.get(), unsent_.data(), unsent_.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            unsent_.erase(0, static_cast<std::size_t>(n));
        }
    }
    std::string refusal() const override {
        if (!overflowed_)
            return {};
        return "a client leaves " + std::to_string(kMaxUnsentAnswers) +
               " bytes of answers unread: closed";
    }

private:
    UniqueFd fd_;
    std::string unsent_;      // answers the client has not taken yet
    bool overflowed_ = false; // it let too many pile up
};

TcpPort::TcpPort(Session& session, Controls& controls, const std::string& host, std::uint16_t port,
                 std::chrono::milliseconds idleTimeout, PortLoop::Report report)
    : listener_(listenOn(host, port)), port_(boundPort(listener_.get())), idleTimeout_(idleTimeout),
      loop_(session, controls, "TCP port " + std::to_string(port_), std::move(report)) {
    // While a client is served, the next ones are taken into the queue as they come; while the
    // queue is full the listener is left alone, and they wait in its backlog.
    loop_.alsoWatch([this] { return waiting_.size() < kMaxWaiting ? listener_.get() : -1; },
                    [this] { acceptClients(); });
    loop_.start([this] { serve(); });
}

TcpPort::~TcpPort() {
    loop_.stop();
}

void TcpPort::serve() {
    using Clock = std::chrono::steady_clock;
    const IdleRule idle{idleTimeout_, true};
    for (;;) {
        if (!waiting_.empty()) {
            Client client(std::move(waiting_.front()));
            waiting_.pop_front();
            HangupCounter taken; // the fault counts per connection
            const PortLoop::End end = loop_.serve(client, idle, taken);
            if (end == PortLoop::End::Stopped || end == PortLoop::End::Failed)
                return;
            continue;
        }
        const auto pause =
            std::chrono::ceil<std::chrono::milliseconds>(acceptPausedUntil_ - Clock::now());
        const bool paused = pause.count() > 0;
        const PortLoop::Woke woke = paused ? loop_.wait(-1, static_cast<int>(pause.count()))
                                           : loop_.wait(listener_.get(), -1);
        if (woke == PortLoop::Woke::Stopped)
            return;
        if (woke == PortLoop::Woke::Ready)
            acceptClients();
    }
}

// Takes pending connections into the queue while it has room; the rest stay in the listener's
// backlog, connected, and are taken in their turn: a client is never closed for coming at a busy
// time. Running out of descriptors or memory is reported and accepting pauses for a second,
// rather than spinning on a listener that stays readable.
void TcpPort::acceptClients() {
    while (waiting_.size() < kMaxWaiting) {
        UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!client) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR ||
                error == ECONNABORTED || error == EPROTO)
                return;
            loop_.report(Error(ErrorKind::Io, "accept on port " + std::to_string(port_),
                               std::string(std::strerror(error)) + "; trying again in a second"));
            acceptPausedUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            return;
        }
        // Answers are a byte or a few: a fixed send buffer keeps the kernel from taking
        // megabytes on behalf of a client that does not read them.
        const int sendBuffer = 16 * 1024;
        if (::setsockopt(client.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) != 0)
            loop_.report(Error(ErrorKind::Io, "setsockopt SO_SNDBUF", std::strerror(errno)));
        waiting_.push_back(std::move(client));
    }
}

} // namespace vq371::emu
