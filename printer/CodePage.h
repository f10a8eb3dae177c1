// The console's ANSI code page (1252): narrowing UTF-16 to bytes and widening bytes back.
#pragma once

#include "printer/VQ371.h"

namespace vq371 {

// Every byte 00-FF widens to one UTF-16 unit and narrows back to the same byte.
char16_t widenByte(std::uint8_t byte);
// A unit outside 1252 becomes its base letter where it is a Latin letter with a diacritic,
// otherwise '?' (3F).
std::uint8_t narrowUnit(char16_t unit);

CommandString narrow(const Text16& text);
Text16 widen(const CommandString& bytes);

// UTF-16 to UTF-8 and back, for file names and for talking to libraries that want UTF-8.
std::string toUtf8(const Text16& text);
Text16 fromUtf8(const std::string& text);

} // namespace vq371
