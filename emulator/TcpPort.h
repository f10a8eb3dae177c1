// Raw TCP as printers with an Ethernet port speak it: one connection at a time, one job each.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "emulator/Fd.h"
#include "emulator/Session.h"

namespace vq371::emu {

class TcpPort {
public:
    // Listens on host:port (port 0: a free port) and starts serving; throws std::system_error.
    TcpPort(Session& session, Controls& controls, const std::string& host, std::uint16_t port);
    ~TcpPort();
    TcpPort(const TcpPort&) = delete;
    TcpPort& operator=(const TcpPort&) = delete;

    // The port actually listened on.
    std::uint16_t port() const { return port_; }

private:
    void serve();
    void serveConnection(int connection);

    Session& session_;
    Controls& controls_;
    UniqueFd listener_;
    UniqueFd wake_; // eventfd: stop serving
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace vq371::emu
