// The printer's answers as a forwarding emulator decodes them, and where they land among the
// software's lines.
#include <gtest/gtest.h>

#include "emulator/forward/ForwardLog.h"

namespace vq371::emu::test {
namespace {

using Clock = ForwardLog::Clock;

// One query the software sent, replayed into the log as an Event carrying only its command and n,
// so the log knows which answer the next bytes belong to.
struct Asked {
    Cmd cmd;
    std::uint8_t n;
};

// The reads are fed in order, so a case can split one answer across reads. The meanings are what
// the finished job's answers should say, one per answer, in order.
struct DecodeCase {
    const char* name;
    std::vector<Asked> asked;
    std::vector<std::string> reads; // the printer's bytes, a read at a time
    std::vector<std::string> meanings;
};

// A few cases have non-obvious expectations. In TextSplitAcrossReads the first read alone yields
// "(text goes on)" and the second completes the text. AutomaticStatusAmongAnswers puts five bytes
// in one read and expects a single combined meaning. Unasked asks nothing, so its byte is reported
// as unasked.
std::vector<DecodeCase> decodeCases() {
    using namespace std::string_literals;
    return {
        {"LidOpenAndPaperEnd",
         {{Cmd::StatusQuery, 2}},
         {std::string{'\x36'}},
         {"DLE EOT 2: 36 (lid open, stopped at the paper end)"}},
        {"PaperOut", {{Cmd::StatusQuery, 4}}, {std::string{'\x72'}}, {"DLE EOT 4: 72 (paper out)"}},
        {"DrawerAndOffline",
         {{Cmd::StatusQuery, 1}},
         {"\x1E"},
         {"DLE EOT 1: 1E (drawer pin 3 high, off-line)"}},
        {"NotAStatusByte",
         {{Cmd::StatusQuery, 3}},
         {std::string{'\x7B'}},
         {"DLE EOT 3: 7B (not a status byte)"}},
        {"TwoAnswersInOneRead",
         {{Cmd::StatusQuery, 1}, {Cmd::TransmitStatus, 1}},
         {"\x16\x0C"},
         {"DLE EOT 1: 16 (drawer pin 3 high); GS r 1: 0C"}},
        {"AutomaticStatusAmongAnswers",
         {{Cmd::StatusQuery, 2}},
         {"\x38\x00\x0F\x00\x12"s},
         {"automatic status back: off-line, lid open, paper near end, paper out; "
          "DLE EOT 2: 12 (nothing to report)"}},
        {"TextSplitAcrossReads",
         {{Cmd::PrinterInfo, 66}},
         {"_VQ Sys", "tems\0"s},
         {"(text goes on)", "GS I 66: 'VQ Systems'"}},
        {"OneByteInfo", {{Cmd::PrinterInfo, 2}}, {"\x02"}, {"GS I 2: 02"}},
        {"Unasked", {}, {"\x12"}, {"unasked 12"}},
    };
}

// gtest prints a failing parameter through this, and showing only the name keeps the raw byte
// strings out of the failure message.
void PrintTo(const DecodeCase& row, std::ostream* os) {
    *os << row.name;
}

class Decoding : public testing::TestWithParam<DecodeCase> {};

// Every query is replayed before any read, so the log has seen each question before the bytes that
// answer it. The timestamps don't matter here because only the meanings are compared.
TEST_P(Decoding, NamesWhatThePrinterSaid) {
    const DecodeCase& c = GetParam();
    ForwardLog log;
    log.handedOn(16, Clock::now());
    for (const Asked& a : c.asked) {
        Event e;
        e.cmd = a.cmd;
        e.n = a.n;
        log.onEvent(e);
    }
    for (const std::string& read : c.reads)
        log.answered(read, Clock::now());
    const ForwardedJob job = log.endJob();
    std::vector<std::string> meanings;
    for (const auto& answer : job.answers)
        meanings.push_back(answer.meaning);
    EXPECT_EQ(meanings, c.meanings);
}

// Each row's name becomes its test's suffix, so names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Forward, Decoding, testing::ValuesIn(decodeCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// Each read is 300 bytes, and there are kMaxAnswers + 10 reads. Exactly 10 should be dropped, each
// kept answer's bytes should be cut to kMaxAnswerBytes, and its meaning may exceed kMaxMeaning by
// at most 32 characters.
TEST(ForwardLog, ABabblingPrinterIsKeptWithinBounds) {
    ForwardLog log;
    log.handedOn(1, Clock::now());
    const std::string noise(300, '\x12');
    for (std::size_t i = 0; i < ForwardLog::kMaxAnswers + 10; ++i)
        log.answered(noise, Clock::now());
    const ForwardedJob job = log.endJob();
    EXPECT_EQ(job.answers.size(), ForwardLog::kMaxAnswers);
    EXPECT_EQ(job.answersDropped, 10u);
    EXPECT_EQ(job.answers.front().bytes.size(), ForwardLog::kMaxAnswerBytes);
    EXPECT_LE(job.answers.front().meaning.size(), ForwardLog::kMaxMeaning + 32);
}

// Lines of the software carry the time their chunk arrived; an answer comes after the bytes
// the printer had taken when it answered, and a note after the lines of its offset.
TEST(ForwardLog, TheTranscriptInterleavesBothDirectionsInOrder) {
    ForwardLog log;
    const Clock::time_point start = Clock::now();
    // Worked numbers: 5 then 4 bytes are handed on, 9 in all. 5 then 2 are accepted, 7 in all,
    // hence "7 of 9". From start to the last acceptance at 12 ms gives 12.000 ms.
    log.handedOn(5, start);
    log.accepted(5, start + std::chrono::milliseconds(1));
    Event query;
    query.cmd = Cmd::StatusQuery;
    query.n = 2;
    query.offset = 2;
    log.onEvent(query);
    // The answer lands at offset 5 because the printer had taken 5 bytes when it answered. Its
    // 2.000 ms delay is 3 ms minus the 1 ms at which the bytes holding the query at offset 2 were
    // accepted.
    log.answered("\x12", start + std::chrono::milliseconds(3));
    log.handedOn(4, start + std::chrono::milliseconds(10));
    log.accepted(2, start + std::chrono::milliseconds(12));
    log.wentAway("it closed the connection");
    const ForwardedJob job = log.endJob();

    const std::vector<Line> lines = {
        {0, "LF"}, {2, "DLE EOT 2 → not answered"}, {5, "TEXT 'abcd'"}};
    const std::vector<std::string> got =
        forwardedTranscript(lines, {{5, "a note of the session"}}, job);
    const std::vector<std::string> expected = {
        "→      0.000 ms       0  LF",
        "→      0.000 ms       2  DLE EOT 2",
        "←      3.000 ms       5  12 — DLE EOT 2: 12 (nothing to report)",
        "→     10.000 ms       5  TEXT 'abcd'",
        "                      5  a note of the session",
        std::string("-- forwarded 7 of 9 bytes: 12.000 ms from the software's first byte to the ") +
            "printer's last accepted byte",
        "-- answer delays: 2.000 ms",
    };
    EXPECT_EQ(got, expected);
    ASSERT_EQ(job.notes.size(), 1u);
    // wentAway records its note at the 7 bytes accepted so far.
    EXPECT_EQ(job.notes[0].offset, 7u);
    EXPECT_EQ(job.notes[0].text, "the printer went away after taking 7 of the 9 bytes sent so far "
                                 "(it closed the connection): the software's connection was "
                                 "closed");
}

} // namespace
} // namespace vq371::emu::test
