// Golden pages: made once with VQ371_UPDATE_GOLDEN=1 and looked at before they are committed;
// a missing golden fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "RenderSupport.h"
#include "emulator/render/Png.h"

namespace vq371::test {

inline const std::filesystem::path kGoldenDir = VQ371_GOLDEN_DIR;

// FreeType releases may move a few dots of a character; a style or size gone wrong moves far
// more than this share of the golden's ink.
inline constexpr double kGoldenTolerance = 0.01;

// Compares printed lines with the golden image of that name, or writes it when asked to.
inline void expectGolden(const emu::Image& lines, const std::string& file) {
    const std::filesystem::path golden = kGoldenDir / (file + ".png");
    if (const char* update = std::getenv("VQ371_UPDATE_GOLDEN"); update && *update == '1') {
        emu::writePng(golden, lines);
        GTEST_SKIP() << "wrote " << golden;
    }
    ASSERT_TRUE(std::filesystem::exists(golden))
        << golden << " is missing: make it with VQ371_UPDATE_GOLDEN=1 and look at it";
    const emu::Image expected = emu::readPng(golden);
    ASSERT_EQ(lines.width, expected.width);
    ASSERT_EQ(lines.height, expected.height);
    int differing = 0;
    for (std::size_t i = 0; i < lines.pixels.size(); ++i)
        differing += (lines.pixels[i] == emu::kInk) != (expected.pixels[i] == emu::kInk);
    EXPECT_LE(differing, kGoldenTolerance * countInk(expected))
        << differing << " dots differ from " << golden;
}

} // namespace vq371::test
