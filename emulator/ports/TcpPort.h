// Raw TCP as printers with an Ethernet port speak it: several clients may connect at once, and
// their jobs print one at a time, in the order they connected.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "emulator/ports/Fd.h"
#include "emulator/ports/PortLoop.h"

namespace vq371::emu {

class TcpPort {
public:
    // Listens on host:port (port 0: a free port) and starts serving; throws Error. A client
    // silent for idleTimeout is closed and its job ends there. Failures that do not stop the
    // port (accept, a client not reading) go to report.
    TcpPort(Session& session, Controls& controls, const std::string& host, std::uint16_t port,
            std::chrono::milliseconds idleTimeout = std::chrono::seconds(15),
            PortLoop::Report report = nullptr);
    ~TcpPort();
    TcpPort(const TcpPort&) = delete;
    TcpPort& operator=(const TcpPort&) = delete;

    // The port actually listened on.
    std::uint16_t port() const { return port_; }

    // Answers a client has not taken yet, at most; a client that lets more pile up is closed.
    static constexpr std::size_t kMaxUnsentAnswers = std::size_t{64} * 1024;
    // Clients taken into the queue, at most; later ones wait in the listener's backlog, which
    // the kernel keeps, until there is room.
    static constexpr std::size_t kMaxWaiting = 64;

private:
    class Client;
    void serve();
    void acceptClients();

    UniqueFd listener_;
    std::uint16_t port_ = 0;
    std::chrono::milliseconds idleTimeout_;
    std::chrono::steady_clock::time_point acceptPausedUntil_{};
    std::deque<UniqueFd> waiting_; // connected, in the order they came
    PortLoop loop_;                // last: its thread stops before the rest goes
};

} // namespace vq371::emu
