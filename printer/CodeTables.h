// The character code tables a receipt printer selects with ESC t n: bytes to Unicode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "printer/VQ371.h"

namespace vq371 {

// The tables by the numbers ESC t gives them on the common 80 mm receipt printers:
//   0 PC437 (USA, standard Europe)   2 PC850 (multilingual)   3 PC860 (Portuguese)
//   4 PC863 (Canadian French)        5 PC865 (Nordic)        16 WPC1252 (Windows Latin 1)
//  17 PC866 (Cyrillic #2)           18 PC852 (Latin 2)       19 PC858 (PC850 with the euro)
// Other numbers (1 Katakana, the Thai, Arabic and user tables) select nothing here.
enum class CodeTable : std::uint8_t {
    Pc437 = 0,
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

// The bytes the table prints as characters, by byte: from blank up, but DEL and (in WPC1252) the
// five bytes the code page leaves undefined. The others are commands or nothing.
const std::array<bool, 256>& characterBytes(CodeTable table);

// "PC437", "WPC1252", ...
std::string_view codeTableName(CodeTable table);

// Bytes 20-7F are ASCII in every table; bytes 80-FF are the table's own. Control bytes below
// 20 come back as they are (the printer reads them as commands before any table is asked).
char16_t decodeByte(CodeTable table, std::uint8_t byte);
Text16 decode(CodeTable table, std::string_view bytes);

} // namespace vq371
