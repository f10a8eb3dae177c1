// UTF-8 by its definition; the Kanji code systems through glibc's iconv, a character at a time:
// the byte ranges here find where a character ends, iconv says which character it is.
#include "emulator/protocol/TextEncoding.h"

#include <iconv.h>

#include <array>
#include <cstdint>

namespace vq371::emu {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';

bool between(std::uint8_t b, std::uint8_t low, std::uint8_t high) {
    return b >= low && b <= high;
}

std::uint8_t byteAt(std::string_view s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

// iconv_open's failure is (iconv_t) -1.
bool opened(iconv_t cd) {
    return cd != nullptr && reinterpret_cast<std::intptr_t>(cd) != -1;
}

constexpr std::array<Encoding, 4> kKanjiSettings = {Encoding::Jis, Encoding::Gb18030,
                                                    Encoding::Big5, Encoding::KsC5601};
constexpr std::array<std::string_view, 4> kKanjiSettingNames = {"jis", "gb18030", "big5",
                                                                "ks-c-5601"};

// One converter to UTF-32 per Kanji code system and thread, opened on first use.
class Converters {
public:
    Converters() = default;
    ~Converters() {
        for (iconv_t cd : open_)
            if (opened(cd))
                iconv_close(cd);
    }
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;

    // The one character the bytes encode, or U+FFFD when iconv has none for them.
    char32_t convert(Encoding encoding, std::string_view bytes) {
        static constexpr std::array<const char*, 6> kNames = {"EUC-JP",  "CP932", "SHIFT_JISX0213",
                                                              "GB18030", "BIG5",  "EUC-KR"};
        const auto which =
            static_cast<std::size_t>(encoding) - static_cast<std::size_t>(Encoding::Jis);
        iconv_t& cd = open_[which];
        if (cd == nullptr) // tried once: a failure stays
            cd = iconv_open("UTF-32LE", kNames[which]);
        if (!opened(cd))
            return kReplacement;
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh shift state for every character
        std::array<char, 4> in{}; // the longest character, GB18030's four bytes
        bytes.copy(in.data(), in.size());
        std::array<unsigned char, 16> out{};
        char* inAt = in.data();
        auto* outAt = reinterpret_cast<char*>(out.data());
        std::size_t inLeft = bytes.size(), outLeft = out.size();
        if (iconv(cd, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0 || out.size() - outLeft < 4)
            return kReplacement;
        // A JIS X 0213 character iconv gives as two code points keeps its first.
        return out[0] | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
    }

private:
    std::array<iconv_t, 6> open_{}; // nullptr until first asked for
};

char32_t convert(Encoding encoding, std::string_view bytes) {
    thread_local Converters converters;
    return converters.convert(encoding, bytes);
}

Decoded malformed(std::size_t length) {
    return {kReplacement, length, true};
}

Decoded utf8(std::string_view s) {
    const std::uint8_t b = byteAt(s, 0);
    if (b < 0x80)
        return {b, 1, false};
    std::size_t length = 0;
    char32_t unit = 0;
    std::uint8_t low = 0x80, high = 0xBF; // the second byte's range
    if (between(b, 0xC2, 0xDF)) {
        length = 2;
        unit = b & 0x1Fu;
    } else if (between(b, 0xE0, 0xEF)) {
        length = 3;
        unit = b & 0x0Fu;
        low = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = b == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (between(b, 0xF0, 0xF4)) {
        length = 4;
        unit = b & 0x07u;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return malformed(1);
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= s.size())
            return {0, 0, false};
        const std::uint8_t c = byteAt(s, i);
        if (!between(c, i == 1 ? low : 0x80, i == 1 ? high : 0xBF))
            return malformed(i); // the longest start of a character, as one replacement
        unit = unit << 6 | (c & 0x3Fu);
    }
    return {unit, length, false};
}

Decoded shiftJis(Encoding encoding, std::string_view s) {
    const std::uint8_t b = byteAt(s, 0);
    if (b < 0x80)
        return {b, 1, false};
    if (between(b, 0xA1, 0xDF)) // JIS X 0201 half-width katakana
        return {U'\uFF61' + (b - 0xA1u), 1, false};
    if (!between(b, 0x81, 0x9F) && !between(b, 0xE0, 0xFC))
        return malformed(1);
    if (s.size() < 2)
        return {0, 0, false};
    const std::uint8_t c = byteAt(s, 1);
    if (!between(c, 0x40, 0x7E) && !between(c, 0x80, 0xFC))
        return malformed(1);
    const char32_t unit = convert(encoding, s.substr(0, 2));
    return {unit, 2, unit == kReplacement};
}

// Two bytes 21-7E a character: JIS X 0208's row and cell, which EUC-JP carries with the high
// bit set.
Decoded jis(std::string_view s) {
    const std::uint8_t b = byteAt(s, 0);
    if (b < 0x21)
        return {b, 1, false};
    if (b > 0x7E)
        return malformed(1);
    if (s.size() < 2)
        return {0, 0, false};
    const std::uint8_t c = byteAt(s, 1);
    if (!between(c, 0x21, 0x7E))
        return malformed(1);
    const std::array<char, 2> euc = {static_cast<char>(b | 0x80), static_cast<char>(c | 0x80)};
    const char32_t unit = convert(Encoding::Jis, std::string_view(euc.data(), euc.size()));
    return {unit, 2, unit == kReplacement};
}

// Two bytes a character after ASCII: a lead byte from leadLow to FE, a trail byte from trailLow
// to trailHigh or from trail2Low to FE. Big5 (81-FE, then 40-7E or A1-FE), EUC-KR (A1-FE twice)
// and GB18030's two-byte characters are of this form.
Decoded twoByte(Encoding encoding, std::string_view s, std::uint8_t leadLow, std::uint8_t trailLow,
                std::uint8_t trailHigh, std::uint8_t trail2Low) {
    const std::uint8_t b = byteAt(s, 0);
    if (b < 0x80)
        return {b, 1, false};
    if (!between(b, leadLow, 0xFE))
        return malformed(1);
    if (s.size() < 2)
        return {0, 0, false};
    const std::uint8_t c = byteAt(s, 1);
    if (!between(c, trailLow, trailHigh) && !between(c, trail2Low, 0xFE))
        return malformed(1); // the trail byte starts afresh
    const char32_t unit = convert(encoding, s.substr(0, 2));
    return {unit, 2, unit == kReplacement};
}

// GB18030: ASCII; two bytes, 81-FE then 40-7E or 80-FE; or four, 81-FE 30-39 81-FE 30-39.
Decoded gb18030(std::string_view s) {
    const std::uint8_t b = byteAt(s, 0);
    if (b < 0x80)
        return {b, 1, false};
    if (!between(b, 0x81, 0xFE))
        return malformed(1);
    if (s.size() < 2)
        return {0, 0, false};
    if (!between(byteAt(s, 1), 0x30, 0x39))
        return twoByte(Encoding::Gb18030, s, 0x81, 0x40, 0x7E, 0x80);
    for (std::size_t i = 2; i < 4; ++i) {
        if (s.size() <= i)
            return {0, 0, false};
        const std::uint8_t c = byteAt(s, i);
        if (i == 2 ? !between(c, 0x81, 0xFE) : !between(c, 0x30, 0x39))
            return malformed(1); // only the lead: the digit after it is ASCII
    }
    const char32_t unit = convert(Encoding::Gb18030, s.substr(0, 4));
    return {unit, 4, unit == kReplacement};
}

} // namespace

std::optional<Encoding> kanjiSettingByName(std::string_view name) {
    for (std::size_t i = 0; i < kKanjiSettings.size(); ++i)
        if (kKanjiSettingNames[i] == name)
            return kKanjiSettings[i];
    return std::nullopt;
}

std::string_view kanjiSettingName(Encoding setting) {
    for (std::size_t i = 0; i < kKanjiSettings.size(); ++i)
        if (kKanjiSettings[i] == setting)
            return kKanjiSettingNames[i];
    return "jis"; // the others are FS C's code systems, which are the Japanese models'
}

std::string kanjiSettingNames() {
    std::string names;
    for (std::string_view name : kKanjiSettingNames)
        names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

std::string_view encodingName(Encoding encoding, CodeTable table) {
    switch (encoding) {
    case Encoding::CodeTable:
        return codeTableName(table);
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Jis:
        return "JIS";
    case Encoding::ShiftJis:
        return "Shift-JIS";
    case Encoding::ShiftJis2004:
        return "Shift-JIS-2004";
    case Encoding::Gb18030:
        return "GB18030";
    case Encoding::Big5:
        return "Big5";
    case Encoding::KsC5601:
        return "KS C 5601";
    }
    return "?";
}

Decoded decodeMultiByte(Encoding encoding, std::string_view bytes) {
    if (bytes.empty())
        return {0, 0, false};
    switch (encoding) {
    case Encoding::Utf8:
        return utf8(bytes);
    case Encoding::Jis:
        return jis(bytes);
    case Encoding::ShiftJis:
    case Encoding::ShiftJis2004:
        return shiftJis(encoding, bytes);
    case Encoding::Gb18030:
        return gb18030(bytes);
    case Encoding::Big5:
        return twoByte(encoding, bytes, 0x81, 0x40, 0x7E, 0xA1);
    case Encoding::KsC5601:
        return twoByte(encoding, bytes, 0xA1, 0xA1, 0xFE, 0xA1);
    case Encoding::CodeTable:
        break;
    }
    return malformed(1);
}

void appendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | u >> 6));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | u >> 12));
        out.push_back(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | u >> 18));
        out.push_back(static_cast<char>(0x80 | (u >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

std::string textToUtf8(Encoding encoding, CodeTable table, std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    if (encoding == Encoding::CodeTable) {
        for (char c : bytes)
            appendUtf8(out, decodeByte(table, static_cast<std::uint8_t>(c)));
        return out;
    }
    while (!bytes.empty()) {
        const Decoded d = decodeMultiByte(encoding, bytes);
        if (d.length == 0) { // cut off by the end
            appendUtf8(out, kReplacement);
            break;
        }
        appendUtf8(out, d.unit);
        bytes.remove_prefix(d.length);
    }
    return out;
}

} // namespace vq371::emu
