// Rectangle painting and copying on grey images.
#include "emulator/render/Image.h"

#include <algorithm>
#include <stdexcept>

namespace vq371::emu {

Image::Image(int w, int h, std::uint8_t shade)
    : width(w), height(h),
      pixels(static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)),
             shade) {}

void Image::fill(int x, int y, int w, int h, std::uint8_t shade) {
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, height);
    for (int row = y0; row < y1 && x0 < x1; ++row)
        std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(index(x0, row)), x1 - x0, shade);
}

Image Image::crop(int x, int y, int w, int h) const {
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > width || y + h > height)
        throw std::out_of_range("crop outside the image");
    Image out(w, h);
    for (int row = 0; row < h; ++row)
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(index(x, y + row)), w,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(out.index(0, row)));
    return out;
}

void Image::paste(const Image& src, int x, int y) {
    const int x0 = std::max(x, 0), x1 = std::min(x + src.width, width);
    for (int row = std::max(y, 0); row < std::min(y + src.height, height) && x0 < x1; ++row)
        std::copy_n(src.pixels.begin() + static_cast<std::ptrdiff_t>(src.index(x0 - x, row - y)),
                    x1 - x0, pixels.begin() + static_cast<std::ptrdiff_t>(index(x0, row)));
}

} // namespace vq371::emu
