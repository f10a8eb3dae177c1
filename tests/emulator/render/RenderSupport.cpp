// Rendering helpers and the ZXing-C++ reader behind readSymbols().
#define ZX_USE_UTF8
#include "RenderSupport.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ButtonCases.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <ostream>

namespace vq371::test {

// Two passes over the cases: the first prefers a COM case of that name whose opJustify is nonzero,
// and the second falls back to any COM case of that name.
std::string comStream(const std::string& button) {
    for (const ButtonCase& c : buttonCases())
        if (c.name == button && c.channel == Channel::Com && c.opJustify != 0)
            return c.com.bytes();
    for (const ButtonCase& c : buttonCases())
        if (c.name == button && c.channel == Channel::Com)
            return c.com.bytes();
    // ADD_FAILURE does not stop the test, so the caller gets an empty stream and its own checks
    // then fail.
    ADD_FAILURE() << "no button " << button;
    return {};
}

const emu::Glyphs& glyphs() {
    // A function-local static is built on the first call and shared by every renderer afterwards.
    static const emu::Glyphs g;
    return g;
}

// One renderer handles every job, and each endJob result has its pages and notes appended in job
// order.
emu::RenderedJob renderJobs(const std::vector<std::string>& jobs, emu::RenderSettings settings) {
    emu::JobRenderer renderer(glyphs(), std::move(settings));
    emu::RenderedJob all;
    for (const std::string& bytes : jobs) {
        renderer.feed(bytes);
        emu::RenderedJob job = renderer.endJob();
        for (emu::Page& p : job.pages)
            all.pages.push_back(std::move(p));
        for (emu::Note& n : job.notes)
            all.notes.push_back(std::move(n));
    }
    return all;
}

emu::RenderedJob renderJob(const std::string& job, emu::RenderSettings settings) {
    return renderJobs({job}, std::move(settings));
}

// The listener is set before feed, so it hears everything the renderer lays out for this job.
emu::RenderedJob renderLaidOut(const std::string& job, emu::LayoutListener& laid) {
    emu::JobRenderer renderer(glyphs(), {});
    renderer.setLayoutListener(&laid);
    renderer.feed(job);
    return renderer.endJob();
}

std::string fileBytes(const std::string& path) {
    // If the file cannot be opened, the iterator range is empty and the result is an empty string.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void PrintTo(const Symbol& s, std::ostream* os) {
    *os << s.format << " '" << s.bytes << "'";
    // Only QR results carry a level, so the level is left out when printing other formats.
    if (!s.ecLevel.empty())
        *os << " level " << s.ecLevel;
}

std::vector<Symbol> readSymbols(const emu::Image& image) {
    constexpr int kMargin = 160; // 10 modules of 16 dots, the largest QR module
    // The margin is added on both sides, so a 576-dot-wide image becomes 896 dots wide.
    emu::Image paper(image.width + 2 * kMargin, image.height + 2 * kMargin);
    paper.paste(image, kMargin, kMargin);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::EAN8 |
                     ZXing::BarcodeFormat::UPCA | ZXing::BarcodeFormat::Code128 |
                     ZXing::BarcodeFormat::QRCode);
    // Symbols are read only upright.
    hints.setTryRotate(false);
    // Lum means one byte per dot, with rows of paper.width bytes.
    const ZXing::ImageView view(paper.pixels.data(), paper.width, paper.height,
                                ZXing::ImageFormat::Lum);
    std::vector<Symbol> found;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        const auto& bytes = r.bytes();
        // Non-QR formats get an empty level, so they compare equal to a Symbol built from a format
        // and bytes alone.
        found.emplace_back(ZXing::ToString(r.format()), std::string(bytes.begin(), bytes.end()),
                           r.format() == ZXing::BarcodeFormat::QRCode ? r.ecLevel() : "");
    }
    // Sorting by format and then bytes makes the result independent of where each symbol sits on
    // the page.
    std::sort(found.begin(), found.end(), [](const Symbol& a, const Symbol& b) {
        return std::tie(a.format, a.bytes) < std::tie(b.format, b.bytes);
    });
    return found;
}

// Counts the dots in columns [x, x+w) and rows [y, y+h); a zero or negative width or height gives
// 0.
int count(const emu::Image& image, std::uint8_t shade, int x, int y, int w, int h) {
    int n = 0;
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col)
            n += image.at(col, row) == shade;
    return n;
}

int countInk(const emu::Image& image) {
    return static_cast<int>(std::count(image.pixels.begin(), image.pixels.end(), emu::kInk));
}

Box inkBox(const emu::Image& image) {
    // The box starts inverted, so the first ink dot sets all four edges.
    Box b{image.width, image.height, 0, 0};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) == emu::kInk) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                // Right and bottom are exclusive: ink only at x = 5 gives left 5, right 6 and
                // width 1.
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    // Any ink dot sets right to at least 1, so right == 0 means no ink was found and an all-zero
    // box is returned.
    return b.right == 0 ? Box{} : b;
}

} // namespace vq371::test
