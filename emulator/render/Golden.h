// A printed page against its golden page: the dots that differ, where, and a picture of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/render/Image.h"

namespace vq371::emu {

// Three bytes a dot, red, green, blue.
struct ColourImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

struct PageDifference {
    std::size_t differing = 0; // dots whose shade differs; outside one of the two, all differ
    // The smallest rectangle holding them (inclusive); meaningful when differing > 0.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // As large as the larger of the two: the golden page in grey, its ink the page lacks in
    // red, the page's ink the golden lacks in blue.
    ColourImage picture;
};

inline constexpr std::uint8_t kDiffMissing[3] = {220, 0, 0};
inline constexpr std::uint8_t kDiffNew[3] = {0, 0, 220};

PageDifference comparePages(const Image& printed, const Image& golden);

// An RGB PNG. Throws std::runtime_error.
void writeColourPng(const std::filesystem::path& path, const ColourImage& image);

} // namespace vq371::emu
