// Raw TCP as printers with an Ethernet port speak it: several clients may connect at once, and
// their jobs print one at a time, in the order they connected.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>

#include "emulator/device/Session.h"
#include "emulator/ports/Fd.h"

namespace vq371::emu {

class TcpPort {
public:
    // Told about failures that do not stop the port (accept, a client not reading).
    using Report = std::function<void(const std::string& message)>;

    // Listens on host:port (port 0: a free port) and starts serving; throws std::system_error.
    // A client silent for idleTimeout is closed and its job ends there.
    TcpPort(Session& session, Controls& controls, const std::string& host, std::uint16_t port,
            std::chrono::milliseconds idleTimeout = std::chrono::seconds(15),
            Report report = nullptr);
    ~TcpPort();
    TcpPort(const TcpPort&) = delete;
    TcpPort& operator=(const TcpPort&) = delete;

    // The port actually listened on.
    std::uint16_t port() const { return port_; }

    // Answers a client has not taken yet, at most; a client that lets more pile up is closed.
    static constexpr std::size_t kMaxUnsentAnswers = std::size_t{64} * 1024;
    // Clients waiting for their turn, at most; later ones are closed at once.
    static constexpr std::size_t kMaxWaiting = 64;

private:
    void serve();
    // Clears the state-change wake-up; false when there was none.
    bool takeStateChange();
    void acceptClients();
    // Serves the client whose turn it is until its job ends; false when the port must stop.
    bool serveClient(UniqueFd client);
    void say(const std::string& message) const;

    Session& session_;
    Controls& controls_;
    UniqueFd listener_;
    UniqueFd wake_;         // eventfd: stop serving
    UniqueFd stateChanged_; // eventfd: Controls' state changed
    std::uint16_t port_ = 0;
    std::chrono::milliseconds idleTimeout_;
    Report report_;
    std::chrono::steady_clock::time_point acceptPausedUntil_{};
    std::deque<UniqueFd> waiting_; // connected, in the order they came
    std::thread thread_;
};

} // namespace vq371::emu
