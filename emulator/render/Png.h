// PNG files of rendered receipts, and PNG logos and reference images read back as grey dots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "emulator/render/Image.h"

namespace vq371::emu {

// A grey PNG of the image: one bit a dot when it holds only ink and paper, two with off-paper
// too, eight for any other shade. Throws std::runtime_error.
std::string encodePng(const Image& image);
void writePng(const std::filesystem::path& path, const Image& image);

// Any PNG as grey dots, transparent parts over white paper. Throws std::runtime_error naming
// the file, also for an image of more than kMaxPngPixels dots (its header is checked first).
inline constexpr std::uint64_t kMaxPngPixels = 64u << 20;
Image readPng(const std::filesystem::path& path);

} // namespace vq371::emu
