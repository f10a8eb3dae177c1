// libFuzzer target: the parser must take any bytes, in any slicing, and account for every byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/Parser.h"
#include "emulator/Transcript.h"

namespace {

using namespace vq371::emu;

// Keeps each event as its transcript text, offset and length, and checks that the events
// cover the stream without gaps or overlaps.
class Check : public EventSink {
public:
    void onEvent(const Event& e) override {
        if (e.offset != next || e.length == 0)
            __builtin_trap();
        next = e.offset + e.length;
        applyStyle(style, e);
        seen.push_back(std::to_string(e.offset) + ":" + std::to_string(e.length) + " " +
                       describe(e, style));
    }
    std::size_t next = 0;
    Style style;
    std::vector<std::string> seen;
};

std::vector<std::string> parse(std::string_view bytes, std::size_t chunk) {
    Check check;
    Parser parser(check);
    for (std::size_t i = 0; i < bytes.size(); i += chunk)
        parser.feed(bytes.substr(i, chunk));
    parser.finish();
    if (check.next != bytes.size() || parser.offset() != bytes.size())
        __builtin_trap();
    return check.seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks a read size; the rest is the stream.
    const std::size_t chunk = data[0] % 17 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto whole = parse(bytes, bytes.size() + 1);
    if (parse(bytes, chunk) != whole || parse(bytes, 1) != whole)
        __builtin_trap();
    return 0;
}
