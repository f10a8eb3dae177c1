// Decimal text to integer, with the error text operators see for a bad edit or digit pair.
#pragma once

#include <cstdint>
#include <string>

#include "printer/Error.h"
#include "printer/VQ371.h"

namespace vq371 {

// Raised when a text is not a whole number; what() is "'<text>' is not a valid integer value".
class ConversionError : public Error {
public:
    explicit ConversionError(const std::string& textUtf8);
};

// Optional leading blanks, optional sign, decimal digits, nothing after, within 32 bits.
std::int32_t StrToInt(const Text16& text);
std::int32_t StrToInt(const CommandString& text);

} // namespace vq371
