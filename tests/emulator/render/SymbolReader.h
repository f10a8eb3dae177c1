// An independent reader (ZXing-C++) for every symbology the printer draws, with the symbology
// identifier that tells GS1 data apart.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "emulator/render/Image.h"

namespace vq371::test {

struct ReadBack {
    std::string format;     // ZXing's name: "EAN-13", "Code128", "PDF417", "DataMatrix", ...
    std::string bytes;      // Codabar with its start and stop characters
    std::string identifier; // "]C1" for GS1-128, "]C0" for plain CODE128, ...
    bool operator==(const ReadBack&) const = default;
};
void PrintTo(const ReadBack& r, std::ostream* os);

// Every symbol in the image, laid on white paper with a wide quiet zone, sorted.
std::vector<ReadBack> readEverySymbol(const emu::Image& image);

} // namespace vq371::test
