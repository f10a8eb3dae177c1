// Header checks and dot layouts of the four bit image commands.
#include "emulator/render/RasterImages.h"

#include <stdexcept>

namespace vq371::emu {
namespace {

int byteAt(std::string_view s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

int word(std::string_view s, std::size_t low) {
    return byteAt(s, low) | byteAt(s, low + 1) << 8;
}

void expectSize(std::string_view header, std::size_t size, const char* command) {
    if (header.size() != size)
        throw std::invalid_argument(std::string(command) + " header takes " + std::to_string(size) +
                                    " bytes");
}

// The enlargement GS v 0 and GS / select: 0/48 normal, 1/49 double width, 2/50 double height,
// 3/51 both. False for any other m.
bool enlargement(std::uint8_t m, BitImage& image) {
    const int mode = m >= 48 ? m - 48 : m;
    if (mode > 3)
        return false;
    image.scaleX = mode & 1 ? 2 : 1;
    image.scaleY = mode & 2 ? 2 : 1;
    return true;
}

// Sets the error when the image as printed does not fit.
void checkPrintedSize(const char* command, BitImage& image, const ImageLimits& limits) {
    if (!image.error.empty())
        return;
    if (image.printedWidth() > limits.paperDots)
        image.error = std::string(command) + ": " + std::to_string(image.printedWidth()) +
                      " dots wide, wider than the " + std::to_string(limits.paperDots) +
                      "-dot paper";
    else if (image.printedHeight() > limits.maxHeight)
        image.error = std::string(command) + ": " + std::to_string(image.printedHeight()) +
                      " dots high, more than the " + std::to_string(limits.maxHeight) +
                      " the printer takes in one image";
}

void refuseEmpty(const char* command, BitImage& image) {
    if (image.error.empty() && (image.width == 0 || image.height == 0))
        image.error = std::string(command) + ": an image of no dots";
}

} // namespace

BitImage rasterHeader(std::string_view header, const ImageLimits& limits) {
    expectSize(header, 5, "GS v 0");
    BitImage image;
    const int bytesPerRow = word(header, 1);
    image.width = bytesPerRow * 8;
    image.height = word(header, 3);
    image.dataBytes =
        static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(image.height);
    if (!enlargement(static_cast<std::uint8_t>(header[0]), image))
        image.error =
            "GS v 0: mode " + std::to_string(byteAt(header, 0)) + " is none of 0-3 and 48-51";
    refuseEmpty("GS v 0", image);
    checkPrintedSize("GS v 0", image, limits);
    return image;
}

BitImage columnImageHeader(std::string_view header, const ImageLimits& limits) {
    expectSize(header, 3, "ESC *");
    BitImage image;
    const int m = byteAt(header, 0);
    const int columns = word(header, 1);
    if (m != 0 && m != 1 && m != 32 && m != 33) {
        // The data length depends on the mode: an unknown one declares none.
        image.error = "ESC *: mode " + std::to_string(m) + " is none of 0, 1, 32 and 33";
        return image;
    }
    const bool tall = m >= 32;
    image.order = tall ? BitOrder::Columns24 : BitOrder::Columns8;
    image.width = columns;
    image.height = tall ? 24 : 8;
    image.scaleX = m == 0 || m == 32 ? 2 : 1;
    image.scaleY = tall ? 1 : 3;
    image.dataBytes = static_cast<std::size_t>(columns) * (tall ? 3 : 1);
    refuseEmpty("ESC *", image);
    checkPrintedSize("ESC *", image, limits);
    return image;
}

BitImage downloadedImageHeader(std::string_view header) {
    expectSize(header, 2, "GS *");
    BitImage image;
    const int x = byteAt(header, 0);
    const int y = byteAt(header, 1);
    image.order = BitOrder::ColumnsY;
    image.bytesPerColumn = y;
    image.width = x * 8;
    image.height = y * 8;
    image.dataBytes = static_cast<std::size_t>(x) * static_cast<std::size_t>(y) * 8;
    refuseEmpty("GS *", image);
    if (image.error.empty() && (y > 48 || x * y > 1536))
        image.error = "GS *: " + std::to_string(x) + " by " + std::to_string(y) +
                      " bytes is more than the printer keeps (y at most 48, x*y at most 1536)";
    return image;
}

BitImage downloadedImagePrint(const BitImage& stored, std::uint8_t m, const ImageLimits& limits) {
    BitImage image = stored;
    if (!enlargement(m, image))
        image.error = "GS /: mode " + std::to_string(m) + " is none of 0-3 and 48-51";
    checkPrintedSize("GS /", image, limits);
    return image;
}

BitImage graphicsHeader(std::string_view header, std::size_t declaredLength,
                        const ImageLimits& limits) {
    expectSize(header, 8, "GS ( L fn 112");
    constexpr std::size_t kBeforeData = 10; // m fn a bx by c xL xH yL yH
    BitImage image;
    const int tone = byteAt(header, 0), bx = byteAt(header, 1), by = byteAt(header, 2);
    const int colour = byteAt(header, 3);
    image.width = word(header, 4);
    image.height = word(header, 6);
    image.dataBytes = declaredLength >= kBeforeData ? declaredLength - kBeforeData : 0;
    const std::size_t expected =
        static_cast<std::size_t>((image.width + 7) / 8) * static_cast<std::size_t>(image.height);
    const char* command = "GS ( L fn 112";
    if (tone != 48)
        image.error =
            std::string(command) + ": tone " + std::to_string(tone) + " is not 48 (one tone)";
    else if ((bx != 1 && bx != 2) || (by != 1 && by != 2))
        image.error = std::string(command) + ": enlargement " + std::to_string(bx) + " by " +
                      std::to_string(by) + " is not 1 or 2 each way";
    else if (colour < 49 || colour > 52)
        image.error =
            std::string(command) + ": colour " + std::to_string(colour) + " is none of 49-52";
    else if (expected != image.dataBytes)
        image.error = std::string(command) + ": " + std::to_string(image.width) + " by " +
                      std::to_string(image.height) + " dots take " + std::to_string(expected) +
                      " bytes, but the command carries " + std::to_string(image.dataBytes);
    image.scaleX = bx;
    image.scaleY = by;
    refuseEmpty(command, image);
    checkPrintedSize(command, image, limits);
    return image;
}

Image drawBitImage(const BitImage& image, std::string_view data) {
    if (!image.error.empty())
        throw std::invalid_argument("a refused image is not drawn: " + image.error);
    if (data.size() != image.dataBytes)
        throw std::invalid_argument("the image takes " + std::to_string(image.dataBytes) +
                                    " bytes, not " + std::to_string(data.size()));
    Image out(image.printedWidth(), image.printedHeight());
    const auto dot = [&](int x, int y) {
        out.fill(x * image.scaleX, y * image.scaleY, image.scaleX, image.scaleY, kInk);
    };
    const auto bit = [&](std::size_t at, int bitFromTop) {
        return (byteAt(data, at) >> (7 - bitFromTop)) & 1;
    };
    switch (image.order) {
    case BitOrder::Rows: {
        const auto rowBytes = static_cast<std::size_t>((image.width + 7) / 8);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (bit(static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8),
                        x % 8))
                    dot(x, y);
        break;
    }
    case BitOrder::Columns8:
    case BitOrder::Columns24:
    case BitOrder::ColumnsY: {
        const int columnBytes = image.order == BitOrder::Columns8    ? 1
                                : image.order == BitOrder::Columns24 ? 3
                                                                     : image.bytesPerColumn;
        for (int x = 0; x < image.width; ++x)
            for (int y = 0; y < image.height; ++y)
                if (bit(static_cast<std::size_t>(x) * static_cast<std::size_t>(columnBytes) +
                            static_cast<std::size_t>(y / 8),
                        y % 8))
                    dot(x, y);
        break;
    }
    }
    return out;
}

} // namespace vq371::emu
