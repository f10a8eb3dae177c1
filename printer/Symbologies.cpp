// The GS k symbologies as one table.
#include "printer/Symbologies.h"

#include <array>

namespace vq371 {
namespace {

constexpr std::uint8_t kNone = kNoTerminatedForm;
using D = BarcodeData;

// The transcript keeps the mnemonics its readers know; paper and notes carry the labels.
constexpr std::array<SymbologyInfo, 11> kSymbologies = {{
    {Symbology::UpcA, 0, 65, "UPC-A", "UPC-A", D::Retail},
    {Symbology::UpcE, 1, 66, "UPC-E", "UPC-E", D::Retail},
    {Symbology::Ean13, 2, 67, "EAN13", "EAN-13", D::Retail},
    {Symbology::Ean8, 3, 68, "EAN8", "EAN-8", D::Retail},
    {Symbology::Code39, 4, 69, "CODE39", "CODE39", D::Text},
    {Symbology::Itf, 5, 70, "ITF", "ITF", D::Text},
    {Symbology::Codabar, 6, 71, "CODABAR", "CODABAR", D::Text},
    {Symbology::Code93, kNone, 72, "CODE93", "CODE93", D::Text},
    {Symbology::Code128, kNone, 73, "CODE128", "CODE128", D::CodeSets},
    {Symbology::Gs1_128, kNone, 74, "GS1-128", "GS1-128", D::Gs1},
    {Symbology::Code128Auto, kNone, 79, "CODE128 auto", "CODE128", D::Text},
}};

constexpr bool inOrder() {
    for (std::size_t i = 0; i < kSymbologies.size(); ++i)
        if (static_cast<std::size_t>(kSymbologies[i].id) != i)
            return false;
    return true;
}
static_assert(inOrder(), "symbologyInfo() indexes the table by Symbology");

} // namespace

std::span<const SymbologyInfo> symbologies() {
    return kSymbologies;
}

const SymbologyInfo& symbologyInfo(Symbology symbology) {
    return kSymbologies[static_cast<std::size_t>(symbology)];
}

std::optional<Symbology> symbologyByNumber(std::uint8_t m) {
    for (const SymbologyInfo& s : kSymbologies)
        if (s.counted == m || (s.terminated != kNone && s.terminated == m))
            return s.id;
    return std::nullopt;
}

} // namespace vq371
