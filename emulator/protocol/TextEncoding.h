// How text bytes become characters: a one-byte code table, or a multi-byte encoding when the
// stream selects UTF-8 (FS ( C) or a Kanji code system (FS & with FS C).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "printer/CodeTables.h"

namespace vq371::emu {

enum class Encoding : std::uint8_t {
    CodeTable,   // one byte a character, in the ESC t table
    Utf8,        // FS ( C fn 48 with m 2
    Jis,         // Kanji mode, FS C 0: two bytes 21-7E a character (JIS X 0208)
    ShiftJis,    // Kanji mode, FS C 1
    ShiftJis2004 // Kanji mode, FS C 2 (JIS X 0213)
};

// "UTF-8", "Shift-JIS", ...; the code table's name for Encoding::CodeTable.
std::string_view encodingName(Encoding encoding, CodeTable table);

// The character at the start of bytes in a multi-byte encoding. length is the bytes it took:
// 0 when bytes end inside a character (more may come), 1 for a byte that starts no character
// (malformed, unit U+FFFD). A well-formed sequence of a character the encoding's tables lack
// is malformed too, with its whole length.
struct Decoded {
    char32_t unit = 0;
    std::size_t length = 0;
    bool malformed = false;
};
Decoded decodeMultiByte(Encoding encoding, std::string_view bytes);

// Bytes of text as UTF-8 in the encoding (or the code table), a malformed or cut-off
// sequence as U+FFFD.
std::string textToUtf8(Encoding encoding, CodeTable table, std::string_view bytes);

// Appends a character as UTF-8.
void appendUtf8(std::string& out, char32_t unit);

} // namespace vq371::emu
