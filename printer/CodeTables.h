// The character code tables a receipt printer selects with ESC t n: bytes to Unicode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "printer/VQ371.h"

namespace vq371 {

// A table by the number ESC t gives it on the common 80 mm receipt printers. The named ones are
// those the code names; every number codeTableByNumber accepts is a table all the same:
//   0 PC437, 1 Katakana, 2 PC850, 3 PC860, 4 PC863, 5 PC865, 11 PC851, 12 PC853, 13 PC857,
//  14 PC737, 15 ISO8859-7, 16 WPC1252, 17 PC866, 18 PC852, 19 PC858, 20-24 and 26 the Thai
//  character codes 42, 11, 13, 14, 16 and 18, 30 TCVN-3, 31 TCVN-3 capitals, 32 PC720,
//  33 WPC775, 34 PC855, 35 PC861, 36 PC862, 37 PC864, 38 PC869, 39 ISO8859-2, 40 ISO8859-15,
//  41 PC1098, 42 PC1118, 43 PC1119, 44 PC1125, 45-52 WPC1250-WPC1258, 53 KZ1048,
//  255 the user-defined page (blanks in 80-FF, as the printers come).
enum class CodeTable : std::uint8_t {
    Pc437 = 0,
    Katakana = 1,
    Pc850 = 2,
    Pc860 = 3,
    Pc863 = 4,
    Pc865 = 5,
    Wpc1252 = 16,
    Pc866 = 17,
    Pc852 = 18,
    Pc858 = 19,
};

// The table ESC t n selects; nothing for a number this printer has no table for.
std::optional<CodeTable> codeTableByNumber(std::uint8_t n);

// The bytes the table prints as characters, by byte: from blank up, but DEL and the bytes the
// code page leaves undefined (or gives a control). The others are commands or nothing.
const std::array<bool, 256>& characterBytes(CodeTable table);

// "PC437", "WPC1252", "Katakana", ...
std::string_view codeTableName(CodeTable table);

// Bytes 20-7F are ASCII in every table; bytes 80-FF are the table's own, U+FFFD where the
// table has no character. Control bytes below 20 come back as they are (the printer reads
// them as commands before any table is asked).
char16_t decodeByte(CodeTable table, std::uint8_t byte);
Text16 decode(CodeTable table, std::string_view bytes);

} // namespace vq371
