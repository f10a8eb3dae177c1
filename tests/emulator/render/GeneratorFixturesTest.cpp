// Streams from generator libraries printed whole and checked against what each library was
// given: no unknown sequence, every symbol read back, every image dot for dot against the 1-bit
// picture it was made from, every text line as given after the code table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "RenderSupport.h"
#include "SymbolReader.h"
#include "emulator/protocol/Parser.h"
#include "emulator/render/Png.h"
#include "printer/CodePage.h"
#include "printer/CodeTables.h"

namespace vq371::test {
namespace {

const std::string kFixtures = VQ371_FIXTURES;

// ColumnImages holds back only the ESC * images of a fixture; Images all of them.
enum class Check { NoUnknown, Symbols, Images, ColumnImages, Text };

// Why a check of a fixture cannot pass yet: a feature the printer is still waiting for, a
// maker's own commands, or a fault of the library itself (see the fixtures' README). Each row
// goes once its cause does.
constexpr std::string_view kMakerCodeTableNumbers =
    "the library numbers ESC t code tables as this maker does, not as ESC/POS does";
constexpr std::string_view kMakerCommands =
    "the library speaks this maker's own command set here (ESC/Bema, Daruma, Elgin, Brother "
    "ESC/P), not ESC/POS";
constexpr std::string_view kMakerCommandsLeaveText =
    "the maker's own QR command is no ESC/POS command: its data prints as text, and the first "
    "image band joins that line beside it";
constexpr std::string_view kLibraryLineSpacing36 =
    "library fault: ESC 3 0x24 (36 dots) where 24 was meant: column bands print 12 dots apart";

struct KnownGap {
    std::string_view fixture;
    Check check;
    std::string_view why;
};
constexpr std::array kKnownGaps{
    KnownGap{"ebuf-elgin", Check::Text, kMakerCodeTableNumbers},
    KnownGap{"ebuf-generic", Check::NoUnknown, kMakerCodeTableNumbers},
    KnownGap{"ebuf-generic", Check::Text, kMakerCodeTableNumbers},
    KnownGap{"ebuf-bematech", Check::NoUnknown, kMakerCommands},
    KnownGap{"ebuf-bematech", Check::Symbols, kMakerCommands},
    KnownGap{"ebuf-bematech", Check::Text, kMakerCommands},
    KnownGap{"ebuf-daruma", Check::NoUnknown, kMakerCommands},
    KnownGap{"ebuf-daruma", Check::Symbols, kMakerCommands},
    KnownGap{"ebuf-daruma", Check::Images, kMakerCommands},
    KnownGap{"ebuf-daruma", Check::Text, kMakerCommands},
    KnownGap{"ebuf-diebold", Check::NoUnknown, kMakerCommands},
    KnownGap{"ebuf-diebold", Check::Symbols, kMakerCommands},
    KnownGap{"ebuf-diebold", Check::Text, kMakerCommands},
    KnownGap{"ebuf-diebold", Check::Images, kMakerCommandsLeaveText},
    KnownGap{"ebuf-sweda", Check::NoUnknown, kMakerCommands},
    KnownGap{"ebuf-sweda", Check::Symbols, kMakerCommands},
    KnownGap{"ebuf-sweda", Check::Text, kMakerCommands},
    KnownGap{"ebuf-sweda", Check::Images, kMakerCommandsLeaveText},
    KnownGap{"ebuf-dataregis", Check::NoUnknown, kMakerCommands},
    KnownGap{"ebuf-dataregis", Check::Symbols, kMakerCommands},
    KnownGap{"ebuf-dataregis", Check::Text, kMakerCommands},
    KnownGap{"ebuf-dataregis", Check::Images, kMakerCommandsLeaveText},
    KnownGap{"ebuf-perto", Check::NoUnknown, kMakerCommands},
    KnownGap{"ebuf-perto", Check::Symbols, kMakerCommands},
    KnownGap{"ebuf-perto", Check::Text, kMakerCommands},
    KnownGap{"ebuf-perto", Check::Images, kMakerCommandsLeaveText},
    KnownGap{"epe3-receipt", Check::ColumnImages, kLibraryLineSpacing36},
    KnownGap{"tpe3-receipt", Check::NoUnknown, kMakerCodeTableNumbers},
    KnownGap{"tpe3-receipt", Check::Text, kMakerCodeTableNumbers},
    KnownGap{"tpe3-receipt", Check::ColumnImages, kLibraryLineSpacing36},
    KnownGap{"ntp-daruma", Check::NoUnknown, kMakerCommands},
    KnownGap{"ntp-daruma", Check::Text, kMakerCommands},
    KnownGap{"ntp-brother", Check::NoUnknown, kMakerCommands},
    KnownGap{"ntp-brother", Check::Symbols, kMakerCommands},
    KnownGap{"ntp-brother", Check::Images, kMakerCommands},
    KnownGap{"ntp-brother", Check::Text, kMakerCommands},
};

// The manifest writes symbol data one byte a character: its UTF-8 back to those bytes.
std::string latin1(const std::string& utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80 || i + 1 == utf8.size()) {
            bytes += static_cast<char>(c);
        } else {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            bytes += static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F));
        }
    }
    return bytes;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Everything the page reports as laid, in stream order.
struct Laid : emu::LayoutListener {
    struct Run {
        emu::Box box;
        std::string utf8;
    };
    struct Picture {
        std::string command;
        emu::Box box;
    };
    std::vector<Run> runs;
    std::vector<Picture> pictures;
    void text(const emu::LaidText& run) override {
        runs.push_back({run.box, toUtf8(decode(run.table, run.bytes))});
    }
    void symbol(const emu::LaidSymbol&) override {}
    void image(const emu::LaidImage& i) override {
        pictures.push_back({std::string(i.command), i.box});
    }
    void cut(emu::Cut, std::size_t) override {}
};

struct CountUnknown : emu::EventSink {
    std::size_t unknown = 0;
    void onEvent(const emu::Event& e) override { unknown += e.cmd == emu::Cmd::Unknown; }
};

// How a mode prints the picture: each dot sx wide and sy high, in bands of bandRows rows as sent.
struct ImageMode {
    std::string command; // as the page reports it
    int sx = 1, sy = 1;
    int bandRows = 0; // 0: the whole picture at once
};

// "ESC * 33", "GS v 0 3": as the manifest names the command and its mode.
std::optional<ImageMode> imageMode(const std::string& named) {
    const auto number = [&](std::size_t from) { return std::stoi(named.substr(from)); };
    if (named.starts_with("GS v 0 ")) {
        const int m = number(7) % 48;
        return ImageMode{"GS v 0", m & 1 ? 2 : 1, m & 2 ? 2 : 1, 0};
    }
    if (named.starts_with("ESC * ")) {
        switch (number(6)) {
        case 0:
            return ImageMode{"ESC *", 2, 3, 8};
        case 1:
            return ImageMode{"ESC *", 1, 3, 8};
        case 32:
            return ImageMode{"ESC *", 2, 1, 24};
        case 33:
            return ImageMode{"ESC *", 1, 1, 24};
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

class GeneratorFixture : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        stream_ = fileBytes(kFixtures + "/" + GetParam() + ".bin");
        const std::string manifestText = fileBytes(kFixtures + "/" + GetParam() + ".json");
        ASSERT_FALSE(stream_.empty()) << GetParam();
        ASSERT_FALSE(manifestText.empty()) << GetParam();
        manifest_ = nlohmann::json::parse(manifestText);
    }

    // Why a known gap keeps the check from passing; empty when none does.
    static std::string_view gapOf(Check check) {
        for (const KnownGap& gap : kKnownGaps)
            if (gap.fixture == GetParam() && gap.check == check)
                return gap.why;
        return {};
    }

    emu::RenderedJob render(Laid& laid) const {
        emu::JobRenderer renderer(glyphs(), {});
        renderer.setLayoutListener(&laid);
        renderer.feed(stream_);
        return renderer.endJob();
    }

    std::string stream_;
    nlohmann::json manifest_;
};

TEST_P(GeneratorFixture, HasNoUnknownSequence) {
    if (const auto gap = gapOf(Check::NoUnknown); !gap.empty())
        GTEST_SKIP() << gap;
    CountUnknown sink;
    emu::Parser parser(sink);
    parser.feed(stream_);
    parser.finish();
    EXPECT_EQ(sink.unknown, 0u);
}

TEST_P(GeneratorFixture, ReadsBackEverySymbolAsGiven) {
    if (const auto gap = gapOf(Check::Symbols); !gap.empty())
        GTEST_SKIP() << gap;
    std::vector<std::pair<std::string, std::string>> expected, read;
    for (const auto& symbol : manifest_.at("symbols"))
        expected.emplace_back(symbol.at("reads").at("format").get<std::string>(),
                              latin1(symbol.at("reads").at("bytes").get<std::string>()));
    const emu::RenderedJob job = renderJob(stream_);
    for (const emu::Page& page : job.pages)
        for (const emu::Placement& p : page.placements) {
            emu::Image symbol(p.width, p.height);
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    symbol.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                  static_cast<std::size_t>(x)] = page.image.at(p.x + x, p.y + y);
            for (const ReadBack& r : readEverySymbol(symbol))
                read.emplace_back(r.format, r.bytes);
        }
    EXPECT_EQ(read, expected);
}

TEST_P(GeneratorFixture, PrintsEveryImageDotForDotAsGiven) {
    if (const auto gap = gapOf(Check::Images); !gap.empty())
        GTEST_SKIP() << gap;
    const std::string_view columnGap = gapOf(Check::ColumnImages);
    Laid laid;
    const emu::RenderedJob job = render(laid);
    std::size_t next = 0; // the next picture the page reports
    for (const auto& given : manifest_.at("images")) {
        const std::string named = given.at("command").get<std::string>();
        SCOPED_TRACE(named);
        const auto mode = imageMode(named);
        ASSERT_TRUE(mode) << "no printed scale known for " << named;
        const emu::Image picture =
            emu::readPng(kFixtures + "/" + given.at("png").get<std::string>());
        ASSERT_EQ(picture.width, given.at("width").get<int>());
        ASSERT_EQ(picture.height, given.at("height").get<int>());
        const std::size_t bands =
            mode->bandRows == 0
                ? 1
                : static_cast<std::size_t>((picture.height + mode->bandRows - 1) / mode->bandRows);
        ASSERT_LE(next + bands, laid.pictures.size()) << "fewer images printed than given";
        const Laid::Picture& first = laid.pictures[next];
        next += bands;
        EXPECT_EQ(first.command, mode->command);
        if (mode->command == "ESC *" && !columnGap.empty())
            continue;
        // The picture's top left corner where the page put its first band, at the mode's scale.
        const emu::Image& page = job.pages.at(first.box.page).image;
        const int width = picture.width * mode->sx, height = picture.height * mode->sy;
        ASSERT_LE(first.box.x + width, page.width);
        ASSERT_LE(first.box.y + height, page.height);
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inked = page.at(first.box.x + x, first.box.y + y) < 128;
                const bool givenInk = picture.at(x / mode->sx, y / mode->sy) < 128;
                differing += inked != givenInk;
            }
        EXPECT_EQ(differing, 0) << "dots differing from the picture, at " << first.box.x << ","
                                << first.box.y;
    }
    EXPECT_EQ(next, laid.pictures.size()) << "more images printed than given";
    if (!columnGap.empty())
        GTEST_SKIP() << "column images not compared: " << columnGap;
}

TEST_P(GeneratorFixture, PrintsEveryTextLineAsGiven) {
    if (const auto gap = gapOf(Check::Text); !gap.empty())
        GTEST_SKIP() << gap;
    Laid laid;
    render(laid);
    // Runs of one line share their page and bottom edge.
    std::vector<std::string> lines;
    std::pair<std::size_t, int> last{~std::size_t{0}, 0};
    for (const Laid::Run& run : laid.runs) {
        const std::pair<std::size_t, int> key{run.box.page, run.box.y + run.box.height};
        if (key == last && !lines.empty())
            lines.back() += run.utf8;
        else
            lines.push_back(run.utf8);
        last = key;
    }
    for (std::string& line : lines)
        line = trimmed(line);
    for (const auto& text : manifest_.at("text")) {
        const std::string given = text.get<std::string>();
        EXPECT_NE(std::find(lines.begin(), lines.end(), given), lines.end())
            << "'" << given << "' not printed as a line";
    }
}

std::vector<std::string> generatorFixtures() {
    return {"ebuf-epson",   "ebuf-bematech", "ebuf-elgin",     "ebuf-daruma", "ebuf-controlid",
            "ebuf-diebold", "ebuf-sweda",    "ebuf-dataregis", "ebuf-perto",  "ebuf-tectoy",
            "ebuf-generic", "epe3-receipt",  "tpe3-receipt",   "ntp-tanca",   "ntp-daruma",
            "ntp-brother",  "ntp-custom"};
}

INSTANTIATE_TEST_SUITE_P(Libraries, GeneratorFixture, ::testing::ValuesIn(generatorFixtures()),
                         [](const auto& row) {
                             std::string name = row.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace vq371::test
