// libpng behind three calls: errors come back as exceptions, never as a long jump through C++.
#include "emulator/render/Png.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vq371::emu {

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

// Holds what the long jump may skip; nothing else with a destructor lives in encode().
struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Writer() { png_destroy_write_struct(&png, &info); }
};

// Dots packed into PNG rows of one bit (ink and paper only, as most printouts are), two bits
// (with off-paper too: all three shades are multiples of 85) or, for any other shade, eight.
struct Packed {
    int depth = 8;
    std::size_t stride = 0;      // bytes a row
    std::vector<png_byte> bytes; // rows one after the other; empty at eight bits a dot
    const png_byte* row(const Image& image, int y) const {
        return bytes.empty() ? image.row(y) : bytes.data() + static_cast<std::size_t>(y) * stride;
    }
};

// Eight dots as a word with the first dot in its top byte.
std::uint64_t eightDots(const std::uint8_t* dots) {
    std::uint64_t word = 0;
    std::memcpy(&word, dots, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

constexpr std::uint64_t kTopBits = 0x8080808080808080u;

// Packs a row of width dots eight at a time: a byte is 00 or FF when it equals its top bit
// spread over the byte; the top bits gathered make the packed byte. Returns the bits of dots that
// are neither ink nor paper.
std::uint64_t packRow(const std::uint8_t* dots, std::size_t width, png_byte* row) {
    std::uint64_t stray = 0;
    const std::size_t whole = width / 8;
    for (std::size_t i = 0; i < whole; ++i) {
        const std::uint64_t word = eightDots(dots + 8 * i);
        const std::uint64_t top = word & kTopBits;
        stray |= word ^ (top >> 7) * 0xFF;
        // The multiply moves byte i's top bit to bit 56 + i: the first dot lands highest.
        row[i] = static_cast<png_byte>((top * 0x0002040810204081u) >> 56);
    }
    for (std::size_t x = whole * 8; x < width; ++x) {
        stray |= dots[x] != kInk && dots[x] != kPaper;
        if (dots[x] == kPaper)
            row[x / 8] = static_cast<png_byte>(row[x / 8] | 0x80u >> (x % 8));
    }
    return stray;
}

// False when a dot is neither ink nor paper. A blank row (much of a receipt: the gaps between
// lines, feeds) is found by one compare and copied packed.
bool packOneBit(const Image& image, Packed& out) {
    out.depth = 1;
    out.stride = (static_cast<std::size_t>(image.width) + 7) / 8;
    out.bytes.assign(out.stride * static_cast<std::size_t>(image.height), 0);
    const auto width = static_cast<std::size_t>(image.width);
    const std::vector<std::uint8_t> blank(width, kPaper);
    std::vector<png_byte> blankPacked(out.stride, 0);
    packRow(blank.data(), width, blankPacked.data());
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* dots = image.row(y);
        png_byte* row = out.bytes.data() + static_cast<std::size_t>(y) * out.stride;
        if (std::memcmp(dots, blank.data(), width) == 0)
            std::memcpy(row, blankPacked.data(), out.stride);
        else if (packRow(dots, width, row) != 0)
            return false;
    }
    return true;
}

// Ink, off-paper and paper (0, 170, 255) as their two-bit levels; any other shade as 0xFF.
constexpr std::array<std::uint8_t, 256> kTwoBits = [] {
    std::array<std::uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[static_cast<std::size_t>(v)] = v % 85 == 0 ? static_cast<std::uint8_t>(v / 85) : 0xFF;
    return t;
}();

bool packTwoBits(const Image& image, Packed& out) {
    out.depth = 2;
    out.stride = (static_cast<std::size_t>(image.width) + 3) / 4;
    out.bytes.assign(out.stride * static_cast<std::size_t>(image.height), 0);
    const auto width = static_cast<std::size_t>(image.width);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* dots = image.row(y);
        png_byte* row = out.bytes.data() + static_cast<std::size_t>(y) * out.stride;
        unsigned seen = 0;
        for (std::size_t x = 0; x < width; x += 4) {
            unsigned packed = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const unsigned level = x + i < width ? kTwoBits[dots[x + i]] : 0;
                seen |= level;
                packed = packed << 2 | (level & 3u);
            }
            row[x / 4] = static_cast<png_byte>(packed);
        }
        if (seen > 3)
            return false;
    }
    return true;
}

Packed pack(const Image& image) {
    Packed packed;
    if (packOneBit(image, packed) || packTwoBits(image, packed))
        return packed;
    packed.depth = 8;
    packed.stride = static_cast<std::size_t>(image.width);
    packed.bytes.clear();
    return packed;
}

// Returns false when libpng failed; its message then went to stderr. Rows are built before
// the long jump can happen, so that it skips no destructor.
bool encode(Writer& w, const Image& image, const Packed& packed, std::string& out) {
    if (setjmp(png_jmpbuf(w.png)))
        return false;
    png_set_write_fn(w.png, &out, append, noFlush);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), packed.depth, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Rows of a printout are blank or repeat much of the row above: the Up filter turns both
    // into runs of zeros, which run-length matching takes faster than the fastest level's hash
    // search (about a tenth less time, files a twentieth larger: 1-bit pages stay a few KB).
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(w.png, Z_BEST_SPEED);
    png_set_compression_strategy(w.png, Z_RLE);
    png_write_info(w.png, w.info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(w.png, packed.row(image, y));
    png_write_end(w.png, w.info);
    return true;
}

} // namespace

std::string encodePng(const Image& image) {
    if (image.width <= 0 || image.height <= 0)
        throw std::runtime_error("a PNG needs at least one dot");
    Writer w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (w.png)
        w.info = png_create_info_struct(w.png);
    if (!w.info)
        throw std::runtime_error("libpng: out of memory");
    const Packed packed = pack(image);
    std::string out;
    if (!encode(w, image, packed, out))
        throw std::runtime_error("libpng could not encode the image");
    return out;
}

void writePng(const std::filesystem::path& path, const Image& image) {
    const std::string bytes = encodePng(image);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush())
        throw std::runtime_error("cannot write " + path.string());
}

Image readPng(const std::filesystem::path& path) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    const auto release = [](png_image* p) { png_image_free(p); };
    std::unique_ptr<png_image, decltype(release)> guard(&header, release);
    if (!png_image_begin_read_from_file(&header, path.c_str()))
        throw std::runtime_error(path.string() + ": " + header.message);
    // Checked before anything is allocated: the header may claim any size.
    if (std::uint64_t{header.width} * header.height > kMaxPngPixels)
        throw std::runtime_error(path.string() + ": " + std::to_string(header.width) + "x" +
                                 std::to_string(header.height) + " dots is more than an image " +
                                 "may have here");
    header.format = PNG_FORMAT_GRAY;
    Image image(static_cast<int>(header.width), static_cast<int>(header.height));
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&header, &white, image.pixels.data(), 0, nullptr))
        throw std::runtime_error(path.string() + ": " + header.message);
    return image;
}

} // namespace vq371::emu
