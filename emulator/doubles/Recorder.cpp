// The record the printer doubles keep, and the waits that tests synchronise on.
#include "emulator/doubles/Recorder.h"

#include <algorithm>

namespace vq371::emu {

std::string Recorder::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Returns false when the timeout passes with fewer than count bytes; the predicate is checked
// again on each notify from received() or jobEnded().
bool Recorder::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

std::string Recorder::receivedWhenQuiet(std::chrono::milliseconds quiet,
                                        std::chrono::milliseconds timeout) const {
    const auto called = Clock::now();
    const auto deadline = called + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Recomputed on every wake, because a new byte moves lastByte_ later. The max keeps bytes
        // from before the call from shortening the wait: with quiet at 100 ms and the last byte 30
        // ms before the call, it waits until the call plus 100 ms.
        const auto quietUntil = std::max(called, lastByte_) + quiet;
        const auto now = Clock::now();
        // At the deadline received_ is returned as it stands, even while bytes still arrive.
        if (now >= quietUntil || now >= deadline)
            return received_;
        changed_.wait_until(lock, std::min(quietUntil, deadline));
    }
}

std::vector<std::string> Recorder::transcript() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::size_t> Recorder::unknownOffsets() const {
    std::lock_guard lock(mutex_);
    return unknown_;
}

std::vector<std::string> Recorder::jobs() const {
    std::lock_guard lock(mutex_);
    return jobs_;
}

std::vector<std::string> Recorder::notes() const {
    std::lock_guard lock(mutex_);
    return notes_;
}

bool Recorder::waitForJobs(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return jobs_.size() >= count; });
}

void Recorder::received(std::string_view bytes) {
    {
        std::lock_guard lock(mutex_);
        received_.append(bytes);
        // The time stamp that receivedWhenQuiet measures its quiet from.
        lastByte_ = Clock::now();
    }
    // Notified after the lock is released, so every waiter checks its predicate again.
    changed_.notify_all();
}

void Recorder::transcribed(const Line& line) {
    // The line is formatted before the lock is taken.
    std::string text = formatLine(line.offset, line.text);
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(text));
}

void Recorder::unknownAt(std::size_t offset) {
    std::lock_guard lock(mutex_);
    unknown_.push_back(offset);
}

void Recorder::jobEnded(const JobRecord& job) {
    // Called outside the lock, because the transcript's callback reaches transcribed(), which
    // takes mutex_ itself.
    transcript_.endJob(job.received);
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(job.bytes);
        for (const Note& note : job.notes)
            notes_.push_back(note.text);
    }
    changed_.notify_all();
}

} // namespace vq371::emu
