// The generators' streams printed whole: every symbol they send is read back from the pages,
// in stream order, as the manifest beside each stream says it must read; one wider than the
// 576-dot printing area is left out, as the printers leave it, with a note that says why.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "RenderSupport.h"
#include "SymbolReader.h"

namespace vq371::test {
namespace {

// The manifest writes one byte a character: its UTF-8 back to those bytes.
std::string latin1(const std::string& utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            bytes += static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F));
        }
    }
    return bytes;
}

emu::Image crop(const emu::Image& page, const emu::Placement& p) {
    emu::Image out(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                       static_cast<std::size_t>(x)] =
                page.pixels[static_cast<std::size_t>(p.y + y) *
                                static_cast<std::size_t>(page.width) +
                            static_cast<std::size_t>(p.x + x)];
    return out;
}

// The data given and the note, for each symbol a fixture sends too wide.
const std::map<std::string, std::vector<std::pair<std::string, std::string>>> kLeftOut = {
    {"rpe-symbols",
     {{"Code 93 test", "warning: CODE93 not printed: 624 dots wide, wider than the 576-dot "
                       "printing area; only its height is fed"},
      {"Nota 123 / Caixa 7", "warning: CODE128 not printed: 699 dots wide, wider than the "
                             "576-dot printing area; only its height is fed"}}},
};

class FixtureSymbols : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureSymbols, ReadBackAsTheManifestSays) {
    const std::string base = std::string(VQ371_FIXTURES) + "/" + GetParam();
    const std::string stream = fileBytes(base + ".bin");
    const std::string manifestText = fileBytes(base + ".json");
    ASSERT_FALSE(stream.empty());
    ASSERT_FALSE(manifestText.empty());
    const auto manifest = nlohmann::json::parse(manifestText);

    const auto leftOut = kLeftOut.contains(GetParam())
                             ? kLeftOut.at(GetParam())
                             : std::vector<std::pair<std::string, std::string>>{};
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& symbol : manifest.at("symbols"))
        if (std::none_of(leftOut.begin(), leftOut.end(), [&symbol](const auto& wide) {
                return symbol.at("given").get<std::string>() == wide.first;
            }))
            expected.emplace_back(symbol.at("reads").at("format").get<std::string>(),
                                  latin1(symbol.at("reads").at("bytes").get<std::string>()));
    ASSERT_FALSE(expected.empty());

    const emu::RenderedJob job = renderJob(stream);
    std::vector<std::string> notes;
    for (const emu::Note& note : job.notes)
        notes.push_back(note.text);
    for (const auto& [given, note] : leftOut)
        EXPECT_NE(std::find(notes.begin(), notes.end(), note), notes.end()) << given;
    std::vector<std::pair<std::string, std::string>> read;
    for (const emu::Page& page : job.pages)
        for (const emu::Placement& placement : page.placements)
            for (const ReadBack& r : readEverySymbol(crop(page.image, placement)))
                read.emplace_back(r.format, r.bytes);
    EXPECT_EQ(read, expected) << ::testing::PrintToString(notes);
}

INSTANTIATE_TEST_SUITE_P(Generators, FixtureSymbols,
                         ::testing::Values("rpe-symbols", "ntp-symbols"), [](const auto& row) {
                             std::string name = row.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace vq371::test
