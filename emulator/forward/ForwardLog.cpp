// Keeping a forwarded job's traffic, decoding the printer's answers, and writing both into the
// job's transcript and record.
#include "emulator/forward/ForwardLog.h"

#include <algorithm>
#include <cstdio>

namespace vq371::emu {

namespace {

using Clock = ForwardedJob::Clock;

// Bits 1 and 4 are high, bits 0 and 7 low, in every answer to DLE EOT n.
bool isStatusByte(std::uint8_t b) {
    // The mask 0x93 keeps bits 0, 1, 4 and 7, and the result must be exactly bits 1 and 4: 0x16
    // gives 0x12 and passes, while 0x18 gives 0x10 and fails.
    return (b & 0x93) == 0x12;
}
// The first byte of an automatic status back: bit 4 high, bits 0, 1 and 7 low.
bool startsAutomaticStatus(std::uint8_t b) {
    // Same mask as the test above but with bit 1 low, so no byte passes both: 0x18 gives 0x10 and
    // starts an automatic status, 0x12 does not.
    return (b & 0x93) == 0x10;
}

// Upper-case pairs joined by single spaces, e.g. bytes 1B 40 give "1B 40"; empty input gives an
// empty string. The four-char buffer fits a space, two digits and the terminator.
std::string hex(std::string_view bytes) {
    std::string out;
    char two[4];
    for (const char c : bytes) {
        std::snprintf(two, sizeof two, out.empty() ? "%02X" : " %02X",
                      static_cast<std::uint8_t>(c));
        out += two;
    }
    return out;
}

// "lid open, paper near end", or "none" when no bit of the table is set.
struct Bit {
    std::uint8_t mask;
    const char* meaning;
};
// Every table entry whose mask shares any bit with b adds its meaning, so a two-bit mask such as
// 0x0C matches on either bit; with none matching the result is "nothing to report".
template <std::size_t N> std::string bits(std::uint8_t b, const Bit (&table)[N]) {
    std::string out;
    for (const Bit& bit : table)
        if (b & bit.mask)
            out += (out.empty() ? "" : ", ") + std::string(bit.meaning);
    return out.empty() ? "nothing to report" : out;
}

// Fractional milliseconds, e.g. 1500 µs gives 1.5.
double milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

double msSince(Clock::time_point from, Clock::time_point to) {
    return milliseconds(to - from);
}

// Both forms are 17 columns wide so lines align: arrow, space, ten-wide time with three decimals,
// " ms  ", or two spaces, thirteen blanks and two spaces. Any direction other than '>' prints "←".
std::string stamp(char direction, std::optional<double> ms) {
    char out[32];
    if (ms)
        std::snprintf(out, sizeof out, "%s %10.3f ms  ", direction == '>' ? "→" : "←", *ms);
    else
        std::snprintf(out, sizeof out, "  %13s  ", "");
    return out;
}

// The session does not answer while a printer is behind it; the printer's answer follows as
// a line of its own.
constexpr std::string_view kUnanswered = " → not answered";

// Only a text that ends in the suffix loses it; shorter or other texts come back unchanged.
std::string withoutOwnAnswer(std::string text) {
    if (text.size() >= kUnanswered.size() &&
        text.compare(text.size() - kUnanswered.size(), kUnanswered.size(), kUnanswered) == 0)
        text.erase(text.size() - kUnanswered.size());
    return text;
}

} // namespace

// The shape test comes first, so n only picks a table for bytes that look like a status answer; n
// outside 1 to 4 gives "a status byte".
std::string statusBits(std::uint8_t n, std::uint8_t status) {
    if (!isStatusByte(status))
        return "not a status byte";
    static constexpr Bit kPrinter[] = {{0x04, "drawer pin 3 high"}, {0x08, "off-line"}};
    static constexpr Bit kOffline[] = {{0x04, "lid open"},
                                       {0x08, "paper fed by the button"},
                                       {0x20, "stopped at the paper end"},
                                       {0x40, "error"}};
    static constexpr Bit kError[] = {{0x08, "autocutter error"},
                                     {0x20, "unrecoverable error"},
                                     {0x40, "auto-recoverable error"}};
    static constexpr Bit kRoll[] = {{0x0C, "paper near end"}, {0x60, "paper out"}};
    switch (n) {
    case 1:
        return bits(status, kPrinter);
    case 2:
        return bits(status, kOffline);
    case 3:
        return bits(status, kError);
    case 4:
        return bits(status, kRoll);
    default:
        return "a status byte";
    }
}

// The first chunk of a job sets its start. Each chunk is stamped with the count of bytes received
// before it, so its offset is that of its first byte.
void ForwardLog::handedOn(std::size_t bytes, Clock::time_point now) {
    if (!job_.start)
        job_.start = now;
    // At 4096 chunks the even-indexed 2048 stay, chunk 0 among them, so offset 0 keeps its exact
    // time; the push below then makes 2049.
    if (job_.sent.size() == kMaxChunks) {
        // Past the cap every second stamp goes: lines keep a time, at a coarser grain.
        std::vector<ForwardedJob::Chunk> coarser;
        coarser.reserve(kMaxChunks);
        for (std::size_t i = 0; i < job_.sent.size(); i += 2)
            coarser.push_back(job_.sent[i]);
        job_.sent = std::move(coarser);
    }
    job_.sent.push_back({job_.received, now});
    job_.received += bytes;
}

// lastGiven_ is what answered() measures an answer's delay from.
void ForwardLog::accepted(std::size_t bytes, Clock::time_point now) {
    job_.accepted += bytes;
    job_.lastAccepted = now;
    lastGiven_ = now;
}

void ForwardLog::answered(std::string_view bytes, Clock::time_point now) {
    // Decoding runs before the cap test so the queue of queries and any text in progress keep pace
    // even when the answer itself is dropped.
    std::string meaning = decode(bytes);
    if (job_.answers.size() >= kMaxAnswers) {
        ++job_.answersDropped;
        return;
    }
    // Zero when the printer has taken nothing yet in this job.
    const auto delay =
        lastGiven_ ? std::chrono::duration_cast<std::chrono::microseconds>(now - *lastGiven_)
                   : std::chrono::microseconds(0);
    // The meaning comes from the whole read, but only the first 256 bytes of it are stored.
    job_.answers.push_back({now, job_.accepted, delay,
                            std::string(bytes.substr(0, kMaxAnswerBytes)), std::move(meaning)});
}

void ForwardLog::wentAway(const std::string& reason) {
    // The note sits at the accepted offset, so the transcript shows it where the printer stopped
    // taking bytes.
    job_.notes.push_back(
        {job_.accepted, "the printer went away after taking " + std::to_string(job_.accepted) +
                            " of the " + std::to_string(job_.received) + " bytes sent so far (" +
                            reason + "): the software's connection was closed"});
}

void ForwardLog::onEvent(const Event& event) {
    // The queries whose answers the printer owes, in order; bounded by what a job can ask
    // before the printer answers.
    if ((event.cmd == Cmd::StatusQuery || event.cmd == Cmd::TransmitStatus ||
         event.cmd == Cmd::PrinterInfo) &&
        asked_.size() < kMaxAnswers)
        asked_.push_back({event.cmd, event.n});
}

std::string ForwardLog::decode(std::string_view bytes) {
    std::string out;
    // A printer that babbles must not fill the memory with meanings: past the cap, "…".
    const auto add = [&out](const std::string& item) {
        // The size test comes before appending, so the meaning can pass 512 by one item; after
        // that a single "; …" is added, since "…" is three bytes and ends the string.
        if (out.size() < kMaxMeaning)
            out += (out.empty() ? "" : "; ") + item;
        else if (out.compare(out.size() - 3, 3, "…") != 0)
            out += "; …";
    };
    while (!bytes.empty()) {
        // A text answer runs up to a NUL that may come in a later read; partText_ carries it
        // across calls to decode.
        if (!partText_.empty()) {
            const std::size_t end = bytes.find('\0');
            // The space left under 256 bytes, e.g. 6 when 250 are held; text past that is dropped,
            // but the NUL still ends the answer.
            const std::size_t room = kMaxAnswerBytes - std::min(kMaxAnswerBytes, partText_.size());
            partText_.append(bytes.substr(0, std::min(end, room)));
            if (end == std::string_view::npos)
                return out.empty() ? "(text goes on)" : out;
            // substr(1) drops the leading '_' kept as the marker.
            add("GS I " + std::to_string(textAsked_) + ": '" + partText_.substr(1) + "'");
            partText_.clear();
            // Skips the text and its NUL; what follows is decoded as fresh answers.
            bytes.remove_prefix(end + 1);
            continue;
        }
        const auto b = static_cast<std::uint8_t>(bytes.front());
        // All four bytes must be in this read; a shorter tail is matched against the queries
        // instead.
        if (startsAutomaticStatus(b) && bytes.size() >= 4) {
            static constexpr Bit kFirst[] = {{0x04, "drawer pin 3 high"},
                                             {0x08, "off-line"},
                                             {0x20, "lid open"},
                                             {0x40, "feed button pressed"}};
            static constexpr Bit kErrors[] = {{0x08, "autocutter error"},
                                              {0x20, "unrecoverable error"},
                                              {0x40, "auto-recoverable error"}};
            static constexpr Bit kAutomaticPaper[] = {{0x03, "paper near end"},
                                                      {0x0C, "paper out"}};
            // The descriptions of the first three bytes are joined, leaving out any that report
            // nothing; the fourth byte is consumed without being read.
            std::string status = bits(b, kFirst);
            for (const std::string& more :
                 {bits(static_cast<std::uint8_t>(bytes[1]), kErrors),
                  bits(static_cast<std::uint8_t>(bytes[2]), kAutomaticPaper)})
                if (more != "nothing to report")
                    status += (status == "nothing to report" ? "" : ", ") + more;
            add("automatic status back: " + status);
            bytes.remove_prefix(4);
            continue;
        }
        // With no query waiting, each byte is reported on its own, one at a time.
        if (asked_.empty()) {
            add("unasked " + hex(bytes.substr(0, 1)));
            bytes.remove_prefix(1);
            continue;
        }
        // Answers are matched to queries first in, first out.
        const Asked asked = asked_.front();
        asked_.pop_front();
        char head[32];
        // A '_' starts a text answer; partText_ holds the "_" so it is non-empty even before any
        // text arrives.
        if (asked.cmd == Cmd::PrinterInfo && b == '_') {
            partText_ = "_";
            textAsked_ = asked.n;
            bytes.remove_prefix(1);
            continue;
        }
        if (asked.cmd == Cmd::StatusQuery) {
            // E.g. n 4 and byte 1E give "DLE EOT 4: 1E (paper near end)": 0x1E & 0x0C is set, 0x1E
            // & 0x60 is not.
            std::snprintf(head, sizeof head, "DLE EOT %u: %02X ", asked.n, b);
            add(head + std::string("(") + statusBits(asked.n, b) + ")");
        } else {
            std::snprintf(head, sizeof head, "%s %u: %02X",
                          asked.cmd == Cmd::TransmitStatus ? "GS r" : "GS I", asked.n, b);
            add(head);
        }
        bytes.remove_prefix(1);
    }
    return out;
}

// A text still open at the end goes onto the last kept answer's meaning. All per-job state is then
// cleared, and exchange hands back the job and leaves an empty one.
ForwardedJob ForwardLog::endJob() {
    if (!partText_.empty() && !job_.answers.empty())
        job_.answers.back().meaning +=
            "; GS I " + std::to_string(textAsked_) + " cut off: '" + partText_.substr(1) + "'";
    partText_.clear();
    asked_.clear();
    lastGiven_.reset();
    return std::exchange(job_, ForwardedJob{});
}

std::vector<std::string> forwardedTranscript(const std::vector<Line>& lines,
                                             const std::vector<Note>& notes,
                                             const ForwardedJob& job) {
    std::vector<Note> sorted = notes;
    // Stable, so notes at the same offset keep their order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Note& a, const Note& b) { return a.offset < b.offset; });
    const Clock::time_point start = job.start.value_or(Clock::time_point{});
    // When the byte at offset arrived: the stamp of the chunk that carried it.
    const auto arrival = [&](std::size_t offset) -> std::optional<double> {
        // The first chunk starting after the byte is found; the one before it carried the byte.
        // After coarsening that can be an earlier chunk, e.g. offsets 0, 100 and 250 give offset
        // 120 the time of chunk 100.
        const auto next = std::upper_bound(
            job.sent.begin(), job.sent.end(), offset,
            [](std::size_t o, const ForwardedJob::Chunk& c) { return o < c.offset; });
        // No chunk starts at or before the offset, so there is no time.
        if (next == job.sent.begin())
            return std::nullopt;
        return msSince(start, std::prev(next)->at);
    };
    std::vector<std::string> out;
    auto note = sorted.begin();
    auto answer = job.answers.begin();
    // Notes before the offset and answers taken by it go out in offset order, an answer first on a
    // tie. So an answer after N bytes precedes the line at N, while a note at N follows it.
    const auto flushUpTo = [&](std::size_t offset, bool all) {
        for (;;) {
            const bool noteDue = note != sorted.end() && (all || note->offset < offset);
            const bool answerDue = answer != job.answers.end() && (all || answer->after <= offset);
            if (!noteDue && !answerDue)
                return;
            if (answerDue && (!noteDue || answer->after <= note->offset)) {
                out.push_back(
                    stamp('<', msSince(start, answer->at)) +
                    formatLine(answer->after, hex(answer->bytes) + " — " + answer->meaning));
                ++answer;
            } else {
                out.push_back(stamp(' ', std::nullopt) + formatLine(note->offset, note->text));
                ++note;
            }
        }
    };
    for (const Line& line : lines) {
        flushUpTo(line.offset, false);
        out.push_back(stamp('>', arrival(line.offset)) +
                      formatLine(line.offset, withoutOwnAnswer(line.text)));
    }
    // Whatever remains after the last line goes out in the same merged order.
    flushUpTo(0, true);
    if (job.answersDropped > 0)
        out.push_back("-- " + std::to_string(job.answersDropped) + " more answers not kept");
    char footer[160];
    // The elapsed time is printed only when both the first byte and an accepted byte were seen.
    if (job.start && job.lastAccepted)
        std::snprintf(footer, sizeof footer,
                      "-- forwarded %zu of %zu bytes: %.3f ms from the software's first byte to "
                      "the printer's last accepted byte",
                      job.accepted, job.received, msSince(*job.start, *job.lastAccepted));
    else
        std::snprintf(footer, sizeof footer, "-- forwarded %zu of %zu bytes", job.accepted,
                      job.received);
    out.emplace_back(footer);
    if (!job.answers.empty()) {
        std::string delays = "-- answer delays:";
        // Only the first 32 delays are listed; more end the line with ", …".
        for (std::size_t i = 0; i < job.answers.size() && i < 32; ++i) {
            char one[32];
            std::snprintf(one, sizeof one, " %.3f ms", milliseconds(job.answers[i].delay));
            delays += (i ? "," : "") + std::string(one);
        }
        if (job.answers.size() > 32)
            delays += ", …";
        out.push_back(delays);
    }
    return out;
}

Json forwardedJson(const std::string& target, const ForwardedJob& job) {
    // Answer times count from the job's first byte, and the span is null without both times.
    const Clock::time_point start = job.start.value_or(Clock::time_point{});
    Json answers = Json::array();
    for (const ForwardedJob::Answer& a : job.answers)
        answers.push_back({{"offset", a.after},
                           {"ms", msSince(start, a.at)},
                           {"delay_ms", milliseconds(a.delay)},
                           {"bytes", hex(a.bytes)},
                           {"meaning", a.meaning}});
    Json forward{{"target", target},
                 {"bytes_received", job.received},
                 {"bytes_accepted", job.accepted},
                 {"first_to_last_accepted_ms", job.start && job.lastAccepted
                                                   ? Json(msSince(*job.start, *job.lastAccepted))
                                                   : Json(nullptr)},
                 {"answers", std::move(answers)},
                 {"answers_dropped", job.answersDropped}};
    return forward;
}

} // namespace vq371::emu
