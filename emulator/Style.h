// The character style: what the style commands leave set, for the transcript and the paper alike.
#pragma once

#include <cstdint>

#include "emulator/Event.h"

namespace vq371::emu {

// The character attributes text prints with, as the style commands leave them.
struct Style {
    bool fontB = false;
    bool emphasised = false;
    bool doubleStrike = false;
    bool doubleHeight = false;
    bool doubleWidth = false;
    std::uint8_t underline = 0; // dots, 0 for none
};

void applyStyle(Style& style, const Event& event);

} // namespace vq371::emu
