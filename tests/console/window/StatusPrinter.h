// The printer's side of a pty for the window's tests and measurements: reads everything the
// console writes and answers each status query (10 04 n) with the byte given for n.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "support/Pty.h"

namespace vq371::test {

class StatusPrinter {
public:
    // answers: the status byte for each query number n; a query not in it gets no answer.
    StatusPrinter(PtyPair& pty, std::map<char, char> answers)
        : pty_(pty), answers_(std::move(answers)), thread_([this] { serve(); }) {}
    ~StatusPrinter() {
        stop_ = true;
        thread_.join();
    }
    std::size_t received() const { return received_; }

private:
    void serve() {
        std::string seen;
        while (!stop_) {
            pollfd p{pty_.masterFd(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(pty_.masterFd(), buf, sizeof buf);
            if (n <= 0)
                continue;
            received_ += static_cast<std::size_t>(n);
            seen.append(buf, static_cast<std::size_t>(n));
            for (std::size_t at;
                 (at = seen.find("\x10\x04")) != std::string::npos && at + 2 < seen.size();) {
                if (const auto answer = answers_.find(seen[at + 2]); answer != answers_.end())
                    pty_.write(std::string(1, answer->second));
                seen.erase(0, at + 3);
            }
            // Keep only what may be the start of a query split across two reads.
            if (seen.size() > 2)
                seen.erase(0, seen.size() - 2);
        }
    }

    PtyPair& pty_;
    std::map<char, char> answers_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> received_{0};
    std::thread thread_;
};

} // namespace vq371::test
