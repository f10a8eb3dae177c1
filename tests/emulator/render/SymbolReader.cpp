// ZXing-C++ over every linear and 2D format the printer draws.
#include "SymbolReader.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <tuple>

namespace vq371::test {

// Prints the identifier between the format and the bytes, so a failed comparison shows GS1 and
// plain data apart.
void PrintTo(const ReadBack& r, std::ostream* os) {
    *os << r.format << " " << r.identifier << " '" << r.bytes << "'";
}

std::vector<ReadBack> readEverySymbol(const emu::Image& image) {
    // This is the same margin readSymbols uses.
    constexpr int kMargin = 160;
    emu::Image paper(image.width + 2 * kMargin, image.height + 2 * kMargin);
    paper.paste(image, kMargin, kMargin);
    ZXing::DecodeHints hints;
    // LinearCodes takes in every linear format, and the three 2D formats are added alongside it.
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes | ZXing::BarcodeFormat::PDF417 |
                     ZXing::BarcodeFormat::DataMatrix | ZXing::BarcodeFormat::QRCode);
    hints.setTryRotate(false);
    // Codabar results keep their start and stop characters in bytes.
    hints.setReturnCodabarStartEnd(true);
    // Code 39 is read as plain characters, without extended pairs folded into other characters.
    hints.setTryCode39ExtendedMode(false);
    const ZXing::ImageView view(paper.pixels.data(), paper.width, paper.height,
                                ZXing::ImageFormat::Lum);
    std::vector<ReadBack> found;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        const auto& bytes = r.bytes();
        found.push_back({ZXing::ToString(r.format()), std::string(bytes.begin(), bytes.end()),
                         r.symbologyIdentifier()});
    }
    // The sort key is format and bytes only; the identifier does not affect the order.
    std::sort(found.begin(), found.end(), [](const ReadBack& a, const ReadBack& b) {
        return std::tie(a.format, a.bytes) < std::tie(b.format, b.bytes);
    });
    return found;
}

} // namespace vq371::test
