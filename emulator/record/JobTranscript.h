// A job's transcript as the session's sink: its lines kept up to a cap, and the job's text with
// its notes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "emulator/protocol/Event.h"
#include "emulator/record/Transcript.h"

namespace vq371::emu {

// A job's lines, each with the offset of its command, and what the lines do not tell.
struct TranscribedJob {
    std::vector<Line> lines;
    std::vector<Note> notes;
};

// Keeps the transcript of the job in progress up to kMaxBytes; what passes the cap is counted
// and noted, not kept. The style carries over from job to job, as the printer's does.
class JobTranscript : public EventSink {
public:
    static constexpr std::size_t kMaxBytes = 8u << 20;
    // Told about each line kept, as it is written.
    using LineObserver = std::function<void(const Line& line)>;

    explicit JobTranscript(LineObserver observer = nullptr, const Style& powerOn = {});

    void onEvent(const Event& event) override;
    // Writes what is pending and hands the job over; received is the job's size in bytes, the
    // offset of a note about the cap.
    TranscribedJob endJob(std::size_t received);

private:
    void keep(std::size_t offset, std::string text);

    LineObserver observer_;
    Transcript transcript_;
    TranscribedJob job_;
    std::size_t lineBytes_ = 0;    // memory of the lines kept
    std::size_t linesDropped_ = 0; // past the cap
};

// The job's transcript with the notes, each after the lines of its command's offset, as text.
std::vector<std::string> withNotes(const std::vector<Line>& transcript,
                                   const std::vector<Note>& notes);

} // namespace vq371::emu
