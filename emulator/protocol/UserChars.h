// The characters an ESC & definition carries, checked against what the printers take.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/protocol/Event.h"

namespace vq371::emu {

// The codes a user-defined character may take: the printable ASCII ones.
inline constexpr std::uint8_t kFirstUserCode = 0x20;
inline constexpr std::uint8_t kLastUserCode = 0x7E;
// y: a character is 3 bytes (24 dots) high in both fonts of the 80 mm printers.
inline constexpr int kUserCharBytesHigh = 3;

struct UserChar {
    std::uint8_t code = 0;
    int width = 0;            // x: columns of dots, from the cell's left edge
    std::string_view columns; // y bytes a column, left to right; a byte's MSB is its top dot
};

struct UserCharDefinition {
    int bytesHigh = 0; // y
    std::uint8_t first = 0, last = 0;
    std::vector<UserChar> chars; // first to last, as far as the data holds them
    // Why the printer takes none of the characters; empty when it takes them all.
    std::string fault;
};

// Reads an ESC & event for a font whose cell is fontWidth dots wide. The printers refuse the
// whole command when y, c1, c2 or any x is out of range; so does this.
UserCharDefinition readUserChars(const Event& event, int fontWidth);

// "'A'", or "20" for a code that is no printable ASCII.
std::string userCodeName(std::uint8_t code);

} // namespace vq371::emu
