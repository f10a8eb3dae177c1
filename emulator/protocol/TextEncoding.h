// How text bytes become characters: a one-byte code table, or a multi-byte encoding when the
// stream selects UTF-8 (FS ( C) or Kanji mode (FS &), whose code system FS C chooses on Japanese
// models and the printer's own setting fixes on those sold for China, Taiwan and Korea.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "printer/CodeTables.h"

namespace vq371::emu {

enum class Encoding : std::uint8_t {
    CodeTable,    // one byte a character, in the ESC t table
    Utf8,         // FS ( C fn 48 with m 2
    Jis,          // Kanji mode, FS C 0: two bytes 21-7E a character (JIS X 0208)
    ShiftJis,     // Kanji mode, FS C 1
    ShiftJis2004, // Kanji mode, FS C 2 (JIS X 0213)
    Gb18030,      // Kanji mode on Chinese models: one, two or four bytes a character
    Big5,         // Kanji mode on Taiwanese models: two bytes a character
    KsC5601       // Kanji mode on Korean models: KS C 5601 in its EUC-KR form
};

// The printer's setting of what Kanji mode prints: Jis on Japanese models (where FS C chooses
// among JIS, Shift-JIS and Shift-JIS-2004), or the one encoding of a Chinese, Taiwanese or
// Korean model, which FS C does not change. Named "jis", "gb18030", "big5", "ks-c-5601".
std::optional<Encoding> kanjiSettingByName(std::string_view name);
std::string_view kanjiSettingName(Encoding setting);
// "jis, gb18030, big5, ks-c-5601"
std::string kanjiSettingNames();

// "UTF-8", "Shift-JIS", "GB18030", ...; the code table's name for Encoding::CodeTable.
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
