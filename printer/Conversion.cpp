// Decimal text to integer, strict about what it accepts, with the error text operators see.
#include "printer/Conversion.h"

#include "printer/CodePage.h"

namespace vq371 {

ConversionError::ConversionError(const std::string& textUtf8)
    : Error(ErrorKind::Conversion, textUtf8, "is not a valid integer value") {}

std::int32_t StrToInt(const Text16& text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == n)
        throw ConversionError(toUtf8(text));
    // Accumulate the magnitude in 64 bits and stop as soon as it leaves the 32-bit range, so
    // that any number of leading zeros is accepted and no digit string overflows.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            throw ConversionError(toUtf8(text));
        value = value * 10 + (c - u'0');
        if (value > limit)
            throw ConversionError(toUtf8(text));
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    if (value == limit)
        throw ConversionError(toUtf8(text));
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(const CommandString& text) {
    return StrToInt(widen(text));
}

} // namespace vq371
