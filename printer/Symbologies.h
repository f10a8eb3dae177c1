// The barcode symbologies GS k selects: one row each, with the numbers that select it, its names
// and the kind of data it takes. The parser, the transcript and the renderer all read this table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vq371 {

enum class Symbology : std::uint8_t {
    UpcA,
    UpcE,
    Ean13,
    Ean8,
    Code39,
    Itf,
    Codabar,
    Code93,
    Code128,
    Gs1_128,
    Code128Auto,
};

enum class BarcodeData : std::uint8_t {
    Retail,   // digits; the check digit may be left out and is then computed
    Text,     // the symbology's own characters
    CodeSets, // CODE128 as the printer takes it: led by {A, {B or {C, with {-escapes
    Gs1,      // the element string, AI after AI, without parentheses
};

struct SymbologyInfo {
    Symbology id;
    // GS k m d1...dk NUL: the m of the terminated form, kNoTerminatedForm when it has none.
    std::uint8_t terminated;
    std::uint8_t counted;      // GS k m n d1...dn
    std::string_view mnemonic; // in the transcript: "EAN13"
    std::string_view label;    // on paper and in notes: "EAN-13"
    BarcodeData data;
};

inline constexpr std::uint8_t kNoTerminatedForm = 0xFF;

// Every symbology, in the order of Symbology.
std::span<const SymbologyInfo> symbologies();
const SymbologyInfo& symbologyInfo(Symbology symbology);
// The symbology GS k m selects, in either form; nothing for an m that selects none.
std::optional<Symbology> symbologyByNumber(std::uint8_t m);

} // namespace vq371
