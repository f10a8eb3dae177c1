// Dot-by-dot comparison of pages, and the diff picture written as an RGB PNG by libpng.
#include "emulator/render/Golden.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vq371::emu {

namespace {

// Where an image has no dot, the comparison sees white paper of another kind: it differs.
constexpr int kAbsent = -1;

int shadeAt(const Image& image, int x, int y) {
    return x < image.width && y < image.height ? image.at(x, y) : kAbsent;
}

// The golden page's dots, faded so that the colours of the differences stand out.
std::uint8_t grey(int shade) {
    return shade == kAbsent ? 255 : static_cast<std::uint8_t>(160 + shade * 95 / 255);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Writer() { png_destroy_write_struct(&png, &info); }
};

// False when libpng failed; nothing with a destructor lives between setjmp and its return.
bool encode(Writer& w, std::FILE* file, const ColourImage& image,
            const std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(w.png)))
        return false;
    png_init_io(w.png, file);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(w.png, Z_BEST_SPEED);
    png_write_info(w.png, w.info);
    png_write_image(w.png, const_cast<png_bytepp>(rows.data()));
    png_write_end(w.png, nullptr);
    return true;
}

} // namespace

PageDifference comparePages(const Image& printed, const Image& golden) {
    PageDifference d;
    const int width = std::max(printed.width, golden.width);
    const int height = std::max(printed.height, golden.height);
    d.picture = {width, height,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(width) *
                                           static_cast<std::size_t>(height) * 3)};
    d.left = width;
    d.top = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int now = shadeAt(printed, x, y), was = shadeAt(golden, x, y);
            std::uint8_t* dot = &d.picture.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            if (now == was) {
                std::fill_n(dot, 3, grey(was));
                continue;
            }
            ++d.differing;
            d.left = std::min(d.left, x);
            d.top = std::min(d.top, y);
            d.right = std::max(d.right, x);
            d.bottom = std::max(d.bottom, y);
            // Darker now than the golden: ink (or off-paper) the golden has not.
            const int nowShade = now == kAbsent ? 255 : now, wasShade = was == kAbsent ? 255 : was;
            std::copy_n(nowShade < wasShade ? kDiffNew : kDiffMissing, 3, dot);
        }
    if (d.differing == 0)
        d.left = d.top = 0;
    return d;
}

void writeColourPng(const std::filesystem::path& path, const ColourImage& image) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] =
            const_cast<png_bytep>(image.rgb.data() + y * static_cast<std::size_t>(image.width) * 3);
    Writer w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    w.info = w.png ? png_create_info_struct(w.png) : nullptr;
    if (!w.info || !encode(w, file.get(), image, rows) || std::fflush(file.get()) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace vq371::emu
