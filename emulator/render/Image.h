// Grey images at printer resolution: the paper the renderer burns dots into, one byte per dot.
#pragma once

#include <cstdint>
#include <vector>

namespace vq371::emu {

// Thermal paper is either burnt or not; a third shade, grey, marks what lies off the paper in a
// picture of it (the PNG files keep these three shades at two bits a dot).
inline constexpr std::uint8_t kInk = 0;
inline constexpr std::uint8_t kPaper = 255;
inline constexpr std::uint8_t kOffPaper = 170;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // row after row

    Image() = default;
    Image(int w, int h, std::uint8_t shade = kPaper);

    std::uint8_t at(int x, int y) const { return pixels[index(x, y)]; }
    std::uint8_t& at(int x, int y) { return pixels[index(x, y)]; }
    const std::uint8_t* row(int y) const { return pixels.data() + index(0, y); }
    // Paints a rectangle; the part outside the image is left out.
    void fill(int x, int y, int w, int h, std::uint8_t shade);
    // The part of the image in a rectangle, which must lie inside it.
    Image crop(int x, int y, int w, int h) const;
    // Copies src with its top left corner at (x, y); what falls outside is left out.
    void paste(const Image& src, int x, int y);
    bool operator==(const Image&) const = default;

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
};

} // namespace vq371::emu
