// ESC & y c1 c2 [x1 d1...d(y*x1)]...[xk d1...d(y*xk)], walked within the data the event holds.
#include "emulator/protocol/UserChars.h"

namespace vq371::emu {

std::string userCodeName(std::uint8_t code) {
    if (code >= kFirstUserCode && code <= kLastUserCode)
        return std::string{'\'', static_cast<char>(code), '\''};
    return std::to_string(code);
}

UserCharDefinition readUserChars(const Event& e, int fontWidth) {
    UserCharDefinition def;
    if (e.params.size() < 3) {
        def.fault = "no parameters";
        return def;
    }
    def.bytesHigh = static_cast<std::uint8_t>(e.params[0]);
    def.first = static_cast<std::uint8_t>(e.params[1]);
    def.last = static_cast<std::uint8_t>(e.params[2]);
    std::string_view data = e.data;
    // The parser keeps a command's data up to a cap: past it the characters are not all here.
    const bool whole = e.declared == data.size();
    for (unsigned code = def.first; code <= def.last && !data.empty(); ++code) {
        const int width = static_cast<std::uint8_t>(data[0]);
        const auto size = static_cast<std::size_t>(def.bytesHigh) * static_cast<std::size_t>(width);
        if (data.size() - 1 < size)
            break;
        def.chars.push_back({static_cast<std::uint8_t>(code), width, data.substr(1, size)});
        data.remove_prefix(1 + size);
    }
    if (def.bytesHigh != kUserCharBytesHigh)
        def.fault = "y is " + std::to_string(def.bytesHigh) + ", the printer takes " +
                    std::to_string(kUserCharBytesHigh);
    else if (def.first > def.last)
        def.fault =
            "c1 " + std::to_string(def.first) + " comes after c2 " + std::to_string(def.last);
    else if (def.first < kFirstUserCode || def.last > kLastUserCode)
        def.fault = "codes " + std::to_string(def.first) + " to " + std::to_string(def.last) +
                    " pass the codes 32 to 126 a character may take";
    else if (!whole || def.chars.size() != def.last - def.first + 1u)
        def.fault = "its data is too long to keep";
    for (const UserChar& c : def.chars)
        if (def.fault.empty() && c.width > fontWidth)
            def.fault = "character " + userCodeName(c.code) + " is " + std::to_string(c.width) +
                        " dots wide, the font's cell " + std::to_string(fontWidth);
    return def;
}

} // namespace vq371::emu
