// Shared pieces of the channel tests: the usual job, readable bytes, devices never to be used.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "channels/Devices.h"
#include "channels/Job.h"
#include "support/Spoolers.h"

namespace vq371::test {

// "1B 61 31 0D 0A ...", so that a failing comparison shows where the bytes differ.
inline std::string showBytes(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out.empty() ? "(empty)" : out;
}

// Alignment prefix, description, command and feed: the pieces most test actions send.
inline Job usualJob(std::uint8_t n, const CommandString& description, const CommandString& command,
                    ComForm form = ComForm::Guarded) {
    Job job;
    job.comForm = form;
    job.pieces = {line(CommandBytes{0x1B, 0x61, n}), line(description, PieceRole::Description),
                  line(command), line(FeedPaperCOM(), PieceRole::Feed)};
    return job;
}

// A usual job's alignment code, description and command, and the bytes expected up to the feed.
struct UsualCase {
    const char* label;
    std::uint8_t n;
    CommandString description;
    CommandString command;
    std::string expected;
};

inline void PrintTo(const UsualCase& c, std::ostream* os) {
    *os << c.label;
}

class UnusedPorts : public ComPorts {
public:
    std::unique_ptr<ComDevice> open(const Text16&) override {
        throw std::logic_error("a COM port was opened by a spooler job");
    }
};

} // namespace vq371::test
