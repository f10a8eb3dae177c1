// The layout the receipt reports against the ink it burnt: every dot of a printed page lies in
// a reported text run, symbol or image (or in the cut's mark), and every reported box holds ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "emulator/render/JobRenderer.h"

namespace vq371::emu {
namespace {

struct Collected : LayoutListener {
    std::vector<Box> textBoxes, symbolBoxes, imageBoxes;
    std::vector<Cut> cuts;
    std::vector<std::string> runs;
    void text(const LaidText& run) override {
        textBoxes.push_back(run.box);
        runs.emplace_back(run.bytes);
    }
    void symbol(const LaidSymbol& s) override { symbolBoxes.push_back(s.box); }
    void image(const LaidImage& i) override { imageBoxes.push_back(i.box); }
    void cut(Cut kind, std::size_t) override { cuts.push_back(kind); }
};

std::string fixture(const char* name) {
    std::ifstream in(std::string(VQ371_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool inside(const Box& b, int x, int y) {
    return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

class LayoutReport : public ::testing::TestWithParam<const char*> {};

TEST_P(LayoutReport, AccountsForEveryDotOfThePage) {
    static const Glyphs glyphs;
    Collected layout;
    JobRenderer renderer(glyphs, {});
    renderer.setLayoutListener(&layout);
    renderer.feed(fixture(GetParam()));
    const RenderedJob job = renderer.endJob();
    // One library feeds a line after its cut: a second, blank page.
    ASSERT_GE(job.pages.size(), 1u);
    ASSERT_EQ(layout.cuts.size(), 1u);
    const Image& page = job.pages[0].image;

    std::vector<Box> all = layout.textBoxes;
    all.insert(all.end(), layout.symbolBoxes.begin(), layout.symbolBoxes.end());
    all.insert(all.end(), layout.imageBoxes.begin(), layout.imageBoxes.end());
    std::size_t unaccounted = 0;
    for (int y = 0; y < page.height - 4; ++y) // the last rows hold the cut's mark
        for (int x = 0; x < page.width; ++x)
            if (page.at(x, y) == kInk && std::none_of(all.begin(), all.end(), [&](const Box& b) {
                    return b.page == 0 && inside(b, x, y);
                }))
                ++unaccounted;
    EXPECT_EQ(unaccounted, 0u);

    for (std::size_t i = 0; i < all.size(); ++i) {
        const Box& b = all[i];
        if (i < layout.runs.size() && layout.runs[i].find_first_not_of(' ') == std::string::npos)
            continue;
        std::size_t ink = 0;
        for (int y = b.y; y < b.y + b.height; ++y)
            for (int x = std::max(b.x, 0); x < std::min(b.x + b.width, page.width); ++x)
                ink += page.at(x, y) == kInk;
        EXPECT_GT(ink, 0u) << "box " << i << " at " << b.x << "," << b.y
                           << (i < layout.runs.size() ? " '" + layout.runs[i] + "'" : "");
    }
}

// Text in every style the generators use, upside down and reversed among them; images; every
// symbology.
INSTANTIATE_TEST_SUITE_P(Fixtures, LayoutReport,
                         ::testing::Values("ntp-receipt.bin", "rpe-receipt.bin", "rpe-symbols.bin",
                                           "ntp-symbols.bin"),
                         [](const auto& row) {
                             std::string name = row.param;
                             return name.replace(name.find('-'), 1, "_").substr(0, name.find('.'));
                         });

} // namespace
} // namespace vq371::emu
