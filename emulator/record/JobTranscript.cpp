// The bounded transcript of each job, and its text with the notes in place.
#include "emulator/record/JobTranscript.h"

#include <algorithm>
#include <utility>

namespace vq371::emu {

JobTranscript::JobTranscript(LineObserver observer, const Style& powerOn)
    : observer_(std::move(observer)),
      transcript_([this](std::size_t offset, std::string text) { keep(offset, std::move(text)); },
                  powerOn) {}

void JobTranscript::onEvent(const Event& event) {
    transcript_.onEvent(event);
}

void JobTranscript::keep(std::size_t offset, std::string text) {
    // A line costs its record and its text's allocation besides its characters.
    const std::size_t cost = sizeof(Line) + text.capacity() + 16;
    if (lineBytes_ + cost > kMaxBytes) {
        ++linesDropped_;
        return;
    }
    lineBytes_ += cost;
    job_.lines.push_back({offset, std::move(text)});
    if (observer_)
        observer_(job_.lines.back());
}

TranscribedJob JobTranscript::endJob(std::size_t received) {
    transcript_.flush();
    if (linesDropped_ > 0)
        job_.notes.push_back({received, std::to_string(linesDropped_) +
                                            " more lines not kept: the transcript passed " +
                                            std::to_string(kMaxBytes >> 20) + " MB"});
    lineBytes_ = 0;
    linesDropped_ = 0;
    return std::exchange(job_, TranscribedJob{});
}

std::vector<std::string> withNotes(const std::vector<Line>& transcript,
                                   const std::vector<Note>& notes) {
    std::vector<Note> sorted = notes;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Note& a, const Note& b) { return a.offset < b.offset; });
    std::vector<std::string> out;
    out.reserve(transcript.size() + sorted.size());
    auto note = sorted.begin();
    for (const Line& line : transcript) {
        for (; note != sorted.end() && note->offset < line.offset; ++note)
            out.push_back(formatLine(note->offset, note->text));
        out.push_back(formatLine(line.offset, line.text));
    }
    for (; note != sorted.end(); ++note)
        out.push_back(formatLine(note->offset, note->text));
    return out;
}

} // namespace vq371::emu
