// The events the web page follows (a job printed, a state changed), kept in a short numbered
// list that each Server-Sent Events stream reads at its own pace.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace vq371::emu {

class EventHub {
public:
    // Events kept for streams that fall behind; one further behind starts again.
    static constexpr std::size_t kKept = 256;

    struct Event {
        std::uint64_t number = 0; // from 1, in the order published
        std::string type;         // "job", "state"
        std::string data;         // JSON, on one line
    };

    void publish(std::string type, std::string data);
    // The events after `after`, waiting up to `wait` for one; empty after the wait or once
    // stopped. `missed` is set when some were dropped before the stream read them.
    std::vector<Event> after(std::uint64_t after, std::chrono::milliseconds wait, bool& missed);
    std::uint64_t last() const;
    // Wakes every waiting stream; after() returns at once from now on.
    void stop();
    bool stopped() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable published_;
    std::deque<Event> events_;
    std::uint64_t last_ = 0;
    bool stopped_ = false;
};

} // namespace vq371::emu
