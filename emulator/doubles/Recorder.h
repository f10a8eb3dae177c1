// Keeps everything a session reports, for the in-process printer doubles; safe across threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/device/Session.h"
#include "emulator/record/JobTranscript.h"

namespace vq371::emu {

class Recorder : public SessionListener {
public:
    // The session's sink that writes the transcript this record keeps.
    EventSink& transcriber() { return transcript_; }

    std::string received() const;
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until no byte has arrived for `quiet` since the later of the call and the last byte.
    std::string receivedWhenQuiet(std::chrono::milliseconds quiet,
                                  std::chrono::milliseconds timeout) const;
    std::vector<std::string> transcript() const;
    std::vector<std::size_t> unknownOffsets() const;
    // The bytes of every finished job, in order.
    std::vector<std::string> jobs() const;
    bool waitForJobs(std::size_t count, std::chrono::milliseconds timeout) const;
    // The notes of every finished job, in order: where the printer stopped, why a port closed.
    std::vector<std::string> notes() const;

    void received(std::string_view bytes) override;
    void unknownAt(std::size_t offset) override;
    void jobEnded(const JobRecord& job) override;

private:
    void transcribed(const Line& line);

    using Clock = std::chrono::steady_clock;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string received_;
    Clock::time_point lastByte_{};
    std::vector<std::string> lines_;
    std::vector<std::size_t> unknown_;
    std::vector<std::string> jobs_;
    std::vector<std::string> notes_;
    JobTranscript transcript_{[this](const Line& line) { transcribed(line); }};
};

} // namespace vq371::emu
