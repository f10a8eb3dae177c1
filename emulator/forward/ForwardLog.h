// What passes between the software and the real printer during a job, both ways, with times:
// kept as it happens, then written into the job's transcript and record.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/protocol/Event.h"
#include "emulator/record/JobJson.h"
#include "emulator/record/Transcript.h"

namespace vq371::emu {

// One job's traffic. Offsets count the job's bytes from the software; times count from its
// first byte.
struct ForwardedJob {
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        std::size_t offset;
        Clock::time_point at;
    };
    // What the printer sent back, decoded; `after` is how many of the job's bytes it had
    // taken by then, delay the time since it was last given bytes.
    struct Answer {
        Clock::time_point at;
        std::size_t after;
        std::chrono::microseconds delay;
        std::string bytes;
        std::string meaning;
    };

    std::optional<Clock::time_point> start; // the software's first byte
    std::vector<Chunk> sent;                // as the software's bytes arrived, coarsened past a cap
    std::vector<Answer> answers;
    std::size_t answersDropped = 0; // past the cap
    std::size_t received = 0;       // bytes of the software
    std::size_t accepted = 0;       // bytes the printer took
    std::optional<Clock::time_point> lastAccepted;
    std::vector<Note> notes;
};

// Keeps the job's traffic as the relay and the session report it, within fixed bounds. As the
// session's sink it learns which answers the software asked for, to decode them.
class ForwardLog : public EventSink {
public:
    using Clock = ForwardedJob::Clock;
    static constexpr std::size_t kMaxChunks = 4096;
    static constexpr std::size_t kMaxAnswers = 4096;
    static constexpr std::size_t kMaxAnswerBytes = 256; // kept of each answer, and of a GS I text
    static constexpr std::size_t kMaxMeaning = 512;     // characters of an answer's meaning

    // The software's bytes, handed on to the printer.
    void handedOn(std::size_t bytes, Clock::time_point now);
    // The printer took bytes.
    void accepted(std::size_t bytes, Clock::time_point now);
    // The printer sent bytes back.
    void answered(std::string_view bytes, Clock::time_point now);
    // The printer went away mid-job: the note says after how many bytes.
    void wentAway(const std::string& reason);

    void onEvent(const Event& event) override;
    ForwardedJob endJob();

private:
    struct Asked {
        Cmd cmd;
        std::uint8_t n;
    };
    std::string decode(std::string_view bytes);

    ForwardedJob job_;
    std::optional<Clock::time_point> lastGiven_; // bytes last went to the printer
    std::deque<Asked> asked_;                    // queries sent, their answers not yet seen
    std::string partText_;                       // a GS I text answer cut off by a read
    std::uint8_t textAsked_ = 0;                 // its n
};

// The transcript of a forwarded job: each line marked with its direction (→ to the printer,
// ← from it) and its time from the job's start, the printer's answers decoded among the lines
// of the software's commands, the notes (the job's own among them) in place, and a footer with
// the job's timing.
std::vector<std::string> forwardedTranscript(const std::vector<Line>& lines,
                                             const std::vector<Note>& notes,
                                             const ForwardedJob& job);

// The record's "forward" object: the target, the answers and the timing.
Json forwardedJson(const std::string& target, const ForwardedJob& job);

// What the bits of a status byte of DLE EOT n say; "not a status byte" for other shapes.
std::string statusBits(std::uint8_t n, std::uint8_t status);

} // namespace vq371::emu
