// Publishing wakes every stream; each takes what it has not sent yet.
#include "emulator/http/EventHub.h"

namespace vq371::emu {

void EventHub::publish(std::string type, std::string data) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({++last_, std::move(type), std::move(data)});
        if (events_.size() > kKept)
            events_.pop_front();
    }
    published_.notify_all();
}

std::vector<EventHub::Event> EventHub::after(std::uint64_t after, std::chrono::milliseconds wait,
                                             bool& missed) {
    std::unique_lock lock(mutex_);
    published_.wait_for(lock, wait, [&] { return stopped_ || last_ > after; });
    missed = false;
    if (stopped_ || last_ <= after)
        return {};
    missed = events_.front().number > after + 1;
    std::vector<Event> newer;
    for (const Event& event : events_)
        if (event.number > after)
            newer.push_back(event);
    return newer;
}

std::uint64_t EventHub::last() const {
    std::lock_guard lock(mutex_);
    return last_;
}

void EventHub::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    published_.notify_all();
}

bool EventHub::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

} // namespace vq371::emu
