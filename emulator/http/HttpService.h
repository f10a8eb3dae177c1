// The printers' web page and HTTP API (/api/...), with Server-Sent Events for jobs printed and
// states changed. Its threads are its own: a slow or silent HTTP client holds no printer's port.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulator/host/Printer.h"
#include "emulator/http/EventHub.h"
#include "emulator/ports/Fd.h"

namespace httplib {
class Server;
}

namespace vq371::emu {

struct HttpSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 9180; // 0: a free one
    // When not empty, every API request carries "Authorization: Bearer <token>".
    std::string token;
    // A larger upload is refused by its Content-Length before its body is read.
    std::size_t maxUploadBytes = std::size_t{16} << 20;
    int threads = 24;    // requests served at once; more wait for a thread
    int maxStreams = 16; // event streams open at once, each holding a thread
    int timeoutS = 5;    // a client silent this long, reading or writing, is closed
};

class HttpService {
public:
    // Binds and starts serving; throws Error when the address cannot be bound. The printers
    // outlive the service.
    HttpService(std::vector<Printer*> printers, HttpSettings settings);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    std::uint16_t port() const { return port_; }
    // Stops serving: no request reaches a printer after it returns. Events still publish.
    void stop();

    // Tells the open pages; called by the printer's port thread once the job's files are written.
    void jobWritten(const Printer& printer, const JobSummary& job);

private:
    void route();
    void watchStates();
    Printer* printerNamed(const std::string& name) const;

    std::vector<Printer*> printers_;
    HttpSettings settings_;
    EventHub events_;
    std::atomic<int> streams_{0};
    std::unique_ptr<httplib::Server> server_;
    std::uint16_t port_ = 0;
    UniqueFd stopWatching_;
    std::vector<UniqueFd> stateChanged_; // one eventfd a printer, in the printers' order
    std::vector<Controls*> watched_;     // their controls, which outlive the service
    std::thread watcher_;
    std::thread serving_;
};

} // namespace vq371::emu
