// Helpers for the printer and trace tests: byte vectors written as hex text, and their display.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "printer/VQ371.h"

namespace vq371::test {

using Bytes = std::vector<std::uint8_t>;

// "1B 61 30" -> {0x1B, 0x61, 0x30}; blanks are ignored.
inline Bytes hex(std::string_view text) {
    Bytes out;
    int hi = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

inline Bytes bytesOf(const CommandString& s) {
    return Bytes(s.begin(), s.end());
}
inline Bytes bytesOf(const CommandBytes& b) {
    return b;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes ascii(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

inline std::string show(const Bytes& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t x : b) {
        if (!out.empty())
            out += ' ';
        out += digits[x >> 4];
        out += digits[x & 15];
    }
    return out.empty() ? "(empty)" : out;
}

} // namespace vq371::test
