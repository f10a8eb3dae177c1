// The user-defined characters (ESC &) as cells of the fonts, kept until ESC ? or ESC @.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "emulator/protocol/UserChars.h"
#include "emulator/render/Glyphs.h"

namespace vq371::emu {

// One set a font, as the printers keep them: each code 32 to 126 defined or not.
class UserGlyphs {
public:
    // Takes a definition readUserChars found no fault in, for the font in force.
    void define(Font font, const UserCharDefinition& definition);
    // False when the code is none a character may take.
    bool remove(Font font, std::uint8_t code);
    void clear();
    // The user-defined character of the code in the font; nullptr when there is none.
    const Cell* find(Font font, std::uint8_t code) const {
        if (code < kFirstUserCode || code > kLastUserCode)
            return nullptr;
        const auto& cell = cells_[static_cast<std::size_t>(font)][code - kFirstUserCode];
        return cell ? &*cell : nullptr;
    }

private:
    std::array<std::array<std::optional<Cell>, kLastUserCode - kFirstUserCode + 1>, 2> cells_;
};

} // namespace vq371::emu
