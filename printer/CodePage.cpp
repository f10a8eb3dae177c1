// Code page 1252 narrowing and widening, and the UTF-8 conversions of 16-bit text.
#include "printer/CodePage.h"

#include <algorithm>
#include <array>

namespace vq371 {
namespace {

struct DiacriticBase {
    char16_t unit;
    char base;
};

#include "printer/DiacriticsTable.inc"

constexpr bool sortedByUnit() {
    for (std::size_t i = 1; i < std::size(kDiacriticBases); ++i)
        if (kDiacriticBases[i - 1].unit >= kDiacriticBases[i].unit)
            return false;
    return true;
}
static_assert(sortedByUnit(), "the diacritics table must be sorted for binary search");

// Bytes 80-9F of code page 1252. The five bytes that 1252 leaves undefined (81 8D 8F 90 9D)
// stand for the C1 controls of the same value, as Windows' own table does, so every byte
// survives widening and narrowing.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

constexpr std::array<char16_t, 256> makeWideTable() {
    std::array<char16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char16_t>(b);
    return t;
}
constexpr std::array<char16_t, 256> kWide = makeWideTable();

constexpr std::uint8_t kDefaultChar = 0x3F; // '?'

// Kept out of line so that narrowUnit stays a small leaf for the common units.
[[gnu::noinline]] std::uint8_t narrowRare(char16_t unit) {
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == unit)
            return static_cast<std::uint8_t>(0x80 + i);
    // Where Windows' best-fit conversion would give a look-alike, we give only the base letter
    // of a Latin letter with a diacritic (generated table, Latin Extended-A/-B, Additional and
    // the other Latin blocks); every other unit, surrogates included, gives '?' (3F).
    const auto* end = std::end(kDiacriticBases);
    const auto* it =
        std::lower_bound(std::begin(kDiacriticBases), end, unit,
                         [](const DiacriticBase& d, char16_t u) { return d.unit < u; });
    if (it != end && it->unit == unit)
        return static_cast<std::uint8_t>(it->base);
    return kDefaultChar;
}

} // namespace

char16_t widenByte(std::uint8_t byte) {
    return kWide[byte];
}

std::uint8_t narrowUnit(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<std::uint8_t>(unit);
    return narrowRare(unit);
}

CommandString narrow(const Text16& text) {
    CommandString out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(narrowUnit(text[i]));
    return out;
}

Text16 widen(const CommandString& bytes) {
    Text16 out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = kWide[static_cast<std::uint8_t>(bytes[i])];
    return out;
}

std::string toUtf8(const Text16& text) {
    std::string out;
    out.reserve(text.size() * 3);
    auto put = [&out](char32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            put(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            put(0xFFFD); // a lone surrogate
        } else {
            put(u);
        }
    }
    return out;
}

Text16 fromUtf8(const std::string& text) {
    Text16 out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    auto byteAt = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = byteAt(i);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte (no overlongs, no surrogates, nothing
        // above U+10FFFF); an ill-formed sequence gives one U+FFFD per maximal subpart.
        std::size_t len = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k < len; ++k) {
            if (i + k >= n)
                break;
            const std::uint8_t c = byteAt(i + k);
            const std::uint8_t l = k == 1 ? lo : 0x80;
            const std::uint8_t h = k == 1 ? hi : 0xBF;
            if (c < l || c > h)
                break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (k < len) {
            out += u'\uFFFD';
            i += k;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

} // namespace vq371
