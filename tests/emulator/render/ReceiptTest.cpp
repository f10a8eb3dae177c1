// Paper handling: pages per cut and per job, the cut marks, logos, settings kept from job to
// job, what the observer hears, notes in the transcript, and the PNG files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "ButtonCases.h"
#include "RenderSupport.h"
#include "emulator/record/JobTranscript.h"
#include "emulator/render/Png.h"

namespace vq371::test {
namespace {

using emu::Cut;
using emu::Image;
using namespace std::string_literals;

// Images ----------------------------------------------------------------------------------------

// Each image command with all dots set: drawn once, at its printed size, solid ink.
struct ImageCase {
    std::string name;
    std::string bytes;
    int width, height;
};

std::string counted16(const std::string& body) {
    return std::string(1, static_cast<char>(body.size() & 0xFF)) +
           static_cast<char>(body.size() >> 8) + body;
}

std::vector<ImageCase> imageCases() {
    const std::string six(6, '\xff');
    const std::string graphics = "0p0\x01\x01"
                                 "1\x10\x00\x02\x00"s +
                                 std::string(4, '\xff');
    const std::string nvDefine = "0C0A1\x01\x10\x00\x02\x00"
                                 "1"s +
                                 std::string(4, '\xff');
    return {
        {"nv_graphics_by_key",
         "\x1d(L"s + counted16(nvDefine) +
             "\x1d(L\x06\x00"
             "0EA1\x02\x01"s,
         32, 2},
        {"raster_normal", "\x1dv0\x00\x02\x00\x03\x00"s + six, 16, 3},
        {"raster_double_width", "\x1dv0\x01\x02\x00\x03\x00"s + six, 32, 3},
        {"raster_double_height", "\x1dv0\x32\x02\x00\x03\x00"s + six, 16, 6},
        {"raster_quadruple", "\x1dv0\x03\x02\x00\x03\x00"s + six, 32, 6},
        {"column_24_dots", "\x1b*\x21\x04\x00"s + std::string(12, '\xff') + "\n", 4, 24},
        {"downloaded", "\x1d*\x01\x01"s + std::string(8, '\xff') + "\x1d/\x00"s, 8, 8},
        {"graphics_stored_then_printed",
         "\x1d(L"s + counted16(graphics) +
             "\x1d(L\x02\x00"
             "02"s,
         16, 2},
        {"large_graphics",
         "\x1d"
         "8L"s +
             static_cast<char>(graphics.size()) + "\x00\x00\x00"s + graphics +
             "\x1d(L\x02\x00"
             "02"s,
         16, 2},
    };
}

class Images : public ::testing::TestWithParam<ImageCase> {};

TEST_P(Images, DrawnOnceAtTheirPrintedSize) {
    const emu::RenderedJob out = renderJob(GetParam().bytes);
    ASSERT_EQ(out.pages.size(), 1u);
    const emu::Page& page = out.pages[0];
    ASSERT_EQ(page.placements.size(), 1u);
    const emu::Placement& p = page.placements[0];
    EXPECT_EQ(p.width, GetParam().width);
    EXPECT_EQ(p.height, GetParam().height);
    EXPECT_EQ(count(page.image, emu::kInk, p.x, p.y, p.width, p.height), p.width * p.height);
    EXPECT_EQ(countInk(page.image), p.width * p.height);
    EXPECT_TRUE(out.notes.empty()) << out.notes.front().text;
}

INSTANTIATE_TEST_SUITE_P(Commands, Images, ::testing::ValuesIn(imageCases()),
                         [](const auto& row) { return row.param.name; });

// GS ( L fn 113 is told from fn 112 by its function byte: taken whole, stored not.
TEST(Images, GraphicsOfFunction113AreTakenButNotStored) {
    const std::string fn113 = "0q0\x01\x01"
                              "1\x10\x00\x02\x00"s +
                              std::string(4, '\xff');
    const emu::RenderedJob out = renderJob("\x1d(L"s + counted16(fn113) +
                                           "\x1d(L\x02\x00"
                                           "02"s);
    ASSERT_EQ(out.pages.size(), 0u);
    ASSERT_EQ(out.notes.size(), 2u);
    EXPECT_EQ(out.notes[0].text, "warning: graphics function 113 is taken but not drawn");
    EXPECT_EQ(out.notes[1].text, "warning: no graphics stored to print");
}

// NV graphics belong to a printer: kept from job to job, shared by the ports made from its
// settings, never seen by another printer; deleted on one port, gone on all.
TEST(NvGraphics, BelongToOnePrinter) {
    const std::string define = "\x1d(L"s + counted16("0C0A1\x01\x10\x00\x02\x00"
                                                     "1"s +
                                                     std::string(4, '\xff'));
    const std::string print = "\x1d(L\x06\x00"
                              "0EA1\x01\x01"s;
    const std::string remove = "\x1d(L\x04\x00"
                               "0BA1"s;
    const auto printed = [](const emu::RenderedJob& job) {
        return !job.pages.empty() && job.pages[0].placements.size() == 1 &&
               job.pages[0].placements[0].what == "NV graphics";
    };
    emu::RenderSettings printer;
    EXPECT_TRUE(printed(renderJobs({define, print}, printer)));

    emu::JobRenderer otherPort(glyphs(), printer);
    otherPort.feed(print);
    EXPECT_TRUE(printed(otherPort.endJob()));

    const emu::RenderedJob elsewhere = renderJob(print);
    EXPECT_FALSE(printed(elsewhere));
    ASSERT_EQ(elsewhere.notes.size(), 1u);
    EXPECT_EQ(elsewhere.notes[0].text, "warning: no NV graphics stored under that key");

    renderJob(remove, printer);
    otherPort.feed(print);
    EXPECT_FALSE(printed(otherPort.endJob()));
}

TEST(Images, LargerThanTheCapAreRefusedAndTheStreamStaysInStep) {
    // 72 bytes x 4800 rows: twice the height cap; the text after it still prints.
    const std::string bytes =
        "\x1dv0\x00\x48\x00\xc0\x12"s + std::string(std::size_t{72} * 4800, '\xff') + "AB\n";
    const emu::RenderedJob out = renderJob(bytes);
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_TRUE(out.pages[0].placements.empty());
    ASSERT_FALSE(out.notes.empty());
    EXPECT_NE(out.notes[0].text.find("GS v 0 not printed"), std::string::npos) << out.notes[0].text;
    EXPECT_GT(countInk(out.pages[0].image), 0); // AB
}

// GS V: every mode's cut, and the feed before it.
// Commands the printer takes but draws nothing for (a generator's Kanji style and code system
// first of all) leave no characters on the line, so the margin, area and alignment sent after
// them still apply at its start.
TEST(ListedCommands, LeaveTheLineEmptyForTheLayoutAfterThem) {
    const std::string layout = std::string("\x1dL\x28\x00\x1dW\xc8\x00\x1b"
                                           "a\x01"
                                           "TOTAL\n",
                                           17);
    const std::string head = std::string("\x1c(A\x02\x00\x30\x00\x1c"
                                         "C\x00\x1b"
                                         "5\x1b=\x01\x1br\x00",
                                         18);
    const emu::RenderedJob plain = renderJob(layout);
    const emu::RenderedJob led = renderJob(head + layout);
    EXPECT_TRUE(led.notes.empty());
    ASSERT_EQ(led.pages.size(), 1u);
    EXPECT_EQ(led.pages[0].image, plain.pages.at(0).image);
}

TEST(Cuts, EveryModeOfGsVCutsAsItSays) {
    const std::vector<std::pair<std::string, Cut>> modes = {
        {"\x1dV\x00"s, Cut::Full},    {"\x1dV\x01"s, Cut::Partial},  {"\x1dV0"s, Cut::Full},
        {"\x1dV1"s, Cut::Partial},    {"\x1dVA\x00"s, Cut::Full},    {"\x1dVB\x00"s, Cut::Partial},
        {"\x1dVa\x00"s, Cut::Full},   {"\x1dVb\x00"s, Cut::Partial}, {"\x1dVg\x00"s, Cut::Full},
        {"\x1dVh\x00"s, Cut::Partial}};
    for (const auto& [command, kind] : modes) {
        const emu::RenderedJob out = renderJob("A\n" + command);
        ASSERT_EQ(out.pages.size(), 1u) << ::testing::PrintToString(command);
        EXPECT_EQ(out.pages[0].cut, kind) << ::testing::PrintToString(command);
    }
    const int plain = renderJob("A\n\x1dVA\x00"s).pages.at(0).image.height;
    EXPECT_EQ(renderJob("A\n\x1dVA\x50"s).pages.at(0).image.height, plain + 0x50);
}

// Cuts ------------------------------------------------------------------------------------------

// Dots of the dashed cut line, two rows above the page's end, in the middle 24 dots.
int cutMarkInMiddle(const Image& page) {
    return count(page, emu::kInk, page.width / 2 - 12, page.height - 2, 24, 1);
}

TEST(Cuts, EveryCutEndsAPageWithItsMark) {
    // Ticket and report, each ending in ESC m: two pages and nothing after them.
    const emu::RenderedJob out = renderJob(comStream("Outros"));
    ASSERT_EQ(out.pages.size(), 2u);
    for (const emu::Page& page : out.pages) {
        EXPECT_EQ(page.cut, Cut::Partial);
        EXPECT_GT(count(page.image, emu::kInk, 0, page.image.height - 2, page.image.width, 2), 0);
        EXPECT_EQ(cutMarkInMiddle(page.image), 0); // the point the partial cut leaves standing
    }
    EXPECT_EQ(readSymbols(out.pages[0].image).size(), 1u); // the ticket's QR code
}

TEST(Cuts, FullCutCutsAcrossAndPrintingAfterItIsANewPage) {
    const emu::RenderedJob out = renderJob("AB\n\x1bi\nC\n");
    ASSERT_EQ(out.pages.size(), 2u);
    EXPECT_EQ(out.pages[0].cut, Cut::Full);
    EXPECT_GT(cutMarkInMiddle(out.pages[0].image), 0);
    EXPECT_EQ(out.pages[1].cut, Cut::None);
    EXPECT_EQ(out.pages[1].image.height, 60);
    EXPECT_GT(countInk(out.pages[1].image), 0);
}

// Blank paper fed after the job's last cut stays under the cutter: no page of its own. Paper
// fed by a job that never cuts is still that job's page.
TEST(Cuts, BlankFeedAfterTheLastCutIsNoPage) {
    const std::vector<std::pair<std::string, std::size_t>> jobs = {
        {"AB\n\x1bi\r\n", 1},    {"AB\n\x1bm\n\n\n", 1}, {"AB\n\x1dV\x00\r\n"s, 1},
        {"AB\n\x1bi\nC\r\n", 2}, {"\r\n\r\n", 1},        {"AB\n\x1bi\x1b@\n", 1}};
    for (const auto& [job, pages] : jobs) {
        const emu::RenderedJob out = renderJob(job);
        EXPECT_EQ(out.pages.size(), pages) << ::testing::PrintToString(job);
    }
}

TEST(Cuts, CutPrintsTheLineWaitingInTheBuffer) {
    const emu::RenderedJob out = renderJob("AB\x1bm");
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_GT(countInk(out.pages[0].image.crop(0, 0, 576, 24)), 0);
}

// Jobs ------------------------------------------------------------------------------------------

TEST(Jobs, EachJobEndsItsPageAndStatusQueriesPrintNothing) {
    const emu::RenderedJob out =
        renderJobs({"one\n", "\x10\x04\x01\x10\x04\x02", "two\nthree\n", ""});
    ASSERT_EQ(out.pages.size(), 2u);
    EXPECT_EQ(out.pages[0].image.height, 30);
    EXPECT_EQ(out.pages[1].image.height, 60);
    EXPECT_TRUE(out.notes.empty());
}

// The printer keeps its settings, and its line buffer, until told otherwise.
TEST(Jobs, SettingsAndUnprintedTextCarryOverToTheNextJob) {
    emu::JobRenderer renderer(glyphs(), {});
    renderer.feed("\x1d"
                  "h\x28\x1b\x61\x32"
                  "AB");
    const emu::RenderedJob first = renderer.endJob();
    EXPECT_TRUE(first.pages.empty());
    ASSERT_EQ(first.notes.size(), 1u);
    EXPECT_EQ(first.notes[0].offset, 8u); // after the last byte
    EXPECT_EQ(first.notes[0].text, "2 characters wait in the line buffer for a line feed");

    renderer.feed("CD\n\x1dk\x03"
                  "1234567"s +
                  '\0');
    const emu::RenderedJob second = renderer.endJob();
    ASSERT_EQ(second.pages.size(), 1u);
    const Image& page = second.pages[0].image;
    EXPECT_EQ(page.height, 30 + 40);                              // a line, bars 40 high
    EXPECT_GE(inkBox(page.crop(0, 0, 576, 30)).left, 576 - 48);   // ABCD on the right
    EXPECT_EQ(inkBox(page.crop(0, 30, 576, 40)).right, 576);      // and the bars too
    EXPECT_EQ(inkBox(page.crop(0, 30, 576, 40)).width(), 67 * 3); // default module width 3
    ASSERT_EQ(second.pages[0].placements.size(), 1u);
    EXPECT_EQ(second.pages[0].placements[0].what, "EAN-8");
}

// Logos -----------------------------------------------------------------------------------------

TEST(Logos, WithoutAPictureAFramedPlaceholderNamesTheLogo) {
    const emu::RenderedJob out = renderJob(comStream("Imprimir Logo"));
    ASSERT_EQ(out.pages.size(), 1u);
    const emu::Page& page = out.pages[0];
    ASSERT_EQ(page.placements.size(), 1u);
    const emu::Placement& p = page.placements[0];
    EXPECT_EQ(p.what, "logo");
    EXPECT_EQ(p.width, 192);
    EXPECT_EQ(p.height, 96);
    EXPECT_EQ(p.x, (576 - 192) / 2); // the console centres it
    // The frame all round, and "LOGO 1" inside it.
    EXPECT_EQ(count(page.image, emu::kInk, p.x, p.y, p.width, 1), p.width);
    EXPECT_EQ(count(page.image, emu::kInk, p.x, p.y, 1, p.height), p.height);
    EXPECT_EQ(count(page.image, emu::kInk, p.x + p.width - 1, p.y, 1, p.height), p.height);
    EXPECT_GT(count(page.image, emu::kInk, p.x + 40, p.y + 30, p.width - 80, p.height - 60), 100);
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_EQ(out.notes[0].text,
              "logo 1 has no picture (--logo 1=FILE.png): a placeholder is drawn");
}

struct LogoSize {
    const char* name;
    char m;
    int sx;
    int sy;
};

class Logos : public ::testing::TestWithParam<LogoSize> {};

// A 4 x 2 picture, dark in its first and last columns, drawn at the FS p size.
TEST_P(Logos, PictureDrawnAtItsSize) {
    const LogoSize& s = GetParam();
    Image picture(4, 2);
    for (int y = 0; y < 2; ++y) {
        picture.at(0, y) = 20;
        picture.at(3, y) = 100;
        picture.at(1, y) = 200; // too light to burn
    }
    emu::RenderSettings settings;
    settings.logos[7] = picture;
    const emu::RenderedJob out = renderJob("\x1cp\x07"s + s.m, settings);
    ASSERT_EQ(out.pages.size(), 1u);
    const Image& page = out.pages[0].image;
    EXPECT_EQ(page.height, 2 * s.sy);
    EXPECT_EQ(countInk(page), 2 * 2 * s.sx * s.sy);
    EXPECT_EQ(page.at(0, 0), emu::kInk);
    EXPECT_EQ(page.at(3 * s.sx, 2 * s.sy - 1), emu::kInk);
    EXPECT_EQ(page.at(s.sx, 0), emu::kPaper);
    EXPECT_TRUE(out.notes.empty());
}

const LogoSize kLogoSizes[] = {
    {"Normal", '\0', 1, 1}, {"DoubleWidth", 1, 2, 1},        {"DoubleHeight", 2, 1, 2},
    {"Quadruple", 3, 2, 2}, {"QuadrupleAsDigit", '3', 2, 2},
};

INSTANTIATE_TEST_SUITE_P(Sizes, Logos, ::testing::ValuesIn(kLogoSizes),
                         [](const auto& row) { return std::string(row.param.name); });

// The observer ----------------------------------------------------------------------------------

class Recorder : public emu::PaperObserver {
public:
    std::vector<std::string> heard;
    void paperFed(const Image& page) override {
        heard.push_back("fed " + std::to_string(page.height));
    }
    void pageFinished(const emu::Page& page) override {
        heard.push_back("page " + std::to_string(page.image.height) +
                        (page.cut == Cut::None ? "" : " cut"));
    }
    void drawerPulsed(int pin, int ms) override {
        heard.push_back("drawer pin " + std::to_string(pin) + " " + std::to_string(ms) + " ms");
    }
};

TEST(Observer, HearsThePaperGrowTheCutsAndTheDrawer) {
    Recorder r;
    emu::JobRenderer renderer(glyphs(), {}, &r);
    renderer.feed("A\n");
    renderer.feed("\x10\x14\x01\x00\x04"s);           // paper unchanged: only the drawer
    renderer.feed("B\n\x1bmC\n");                     // a cut inside the read
    renderer.feed("\x10\x14\x01\x01\x08"s + "\x1bm"); // pin 5; the read ends on a cut
    renderer.endJob();
    renderer.feed("D\n");
    renderer.endJob();
    EXPECT_EQ(r.heard, (std::vector<std::string>{"fed 30", "drawer pin 2 400 ms", "page 64 cut",
                                                 "fed 30", "drawer pin 5 800 ms", "page 34 cut",
                                                 "fed 0", "fed 30", "page 30"}));
}

TEST(Observer, HearsTheDrawerKickOfEscP) {
    Recorder r;
    emu::JobRenderer renderer(glyphs(), {}, &r);
    renderer.feed("\x1bp\x00\x32\xfa\x1bp1\x64\xfa"s);
    EXPECT_EQ(r.heard, (std::vector<std::string>{"drawer pin 2 100 ms", "drawer pin 5 200 ms"}));
}

// Notes in the transcript -----------------------------------------------------------------------

TEST(Notes, GoAfterTheLineOfTheirCommand) {
    const std::vector<emu::Line> transcript = {{0, "ESC a 1 — centre"},
                                               {3, "GS w 9 — barcode module width 9"},
                                               {6, "GS k 73 — CODE128 set B"},
                                               {40, "LF"}};
    const std::vector<emu::Note> notes = {
        {3, "warning: module width 9 is outside 1 to 6 and was ignored"},
        {6, "warning: CODE128 is 831 dots wide"},
        {41, "2 characters wait"}};
    EXPECT_EQ(emu::withNotes(transcript, notes),
              (std::vector<std::string>{
                  "     0  ESC a 1 — centre", "     3  GS w 9 — barcode module width 9",
                  "     3  warning: module width 9 is outside 1 to 6 and was ignored",
                  "     6  GS k 73 — CODE128 set B", "     6  warning: CODE128 is 831 dots wide",
                  "    40  LF", "    41  2 characters wait"}));
}

TEST(Notes, OffsetsCountFromTheJobsFirstByte) {
    emu::JobRenderer renderer(glyphs(), {});
    renderer.feed("first\n");
    renderer.endJob();
    renderer.feed("\n\x1dw\x09");
    const emu::RenderedJob job = renderer.endJob();
    ASSERT_EQ(job.notes.size(), 1u);
    EXPECT_EQ(job.notes[0].offset, 1u);
}

// Files -----------------------------------------------------------------------------------------

TEST(Files, PagesAreNamedByJobAndSequence) {
    EXPECT_EQ(emu::pageFileName(3, 2), "job-0003-02.png");
    EXPECT_EQ(emu::pageFileName(12345, 100), "job-12345-100.png");
}

class PngFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() / ("vq371-render-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(PngFiles, ReceiptRoundTripsThroughAFile) {
    emu::RenderSettings narrow;
    narrow.paperDots = emu::kPaper58Dots;
    const Image page = renderJob(comStream("Cupom Fiscal"), narrow).pages.at(0).image;
    emu::writePng(dir / "coupon.png", page);
    EXPECT_EQ(emu::readPng(dir / "coupon.png"), page);
    // Any other shade, as a logo read from a file may have, keeps all eight bits.
    Image shades(3, 2, 100);
    shades.at(2, 1) = 7;
    emu::writePng(dir / "shades.png", shades);
    EXPECT_EQ(emu::readPng(dir / "shades.png"), shades);
}

// A printout of ink and paper only is written at one bit a dot, with off-paper at two, any
// other shade at eight; every one reads back dot for dot, rows of any width.
TEST_F(PngFiles, EachImageAtTheFewestBitsThatHoldItsShades) {
    Image inkAndPaper(13, 5);
    for (int y = 0; y < inkAndPaper.height; ++y)
        for (int x = 0; x < inkAndPaper.width; ++x)
            if ((x * 7 + y * 3) % 5 < 2)
                inkAndPaper.at(x, y) = emu::kInk;
    Image offPaper = inkAndPaper;
    offPaper.at(12, 4) = emu::kOffPaper;
    Image grey = inkAndPaper;
    grey.at(9, 0) = 128;
    // Blank rows are packed apart: their last byte's spare bits, and a stray shade at a row's end.
    Image blankRows = inkAndPaper;
    blankRows.fill(0, 1, blankRows.width, 1, emu::kPaper);
    blankRows.fill(0, 4, blankRows.width, 1, emu::kPaper);
    Image greyInBlankRow = blankRows;
    greyInBlankRow.at(12, 4) = 128;
    const Image coupon = renderJob(comStream("Cupom Fiscal")).pages.at(0).image;
    const std::vector<std::tuple<std::string, Image, int>> cases = {
        {"ink_and_paper", inkAndPaper, 1},
        {"off_paper", offPaper, 2},
        {"grey", grey, 8},
        {"blank_rows", blankRows, 1},
        {"grey_in_a_blank_row", greyInBlankRow, 8},
        {"coupon", coupon, 1}};
    for (const auto& [name, image, depth] : cases) {
        const std::string png = emu::encodePng(image);
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(static_cast<int>(png[24]), depth) << name; // the header's bit depth
        emu::writePng(dir / (name + ".png"), image);
        EXPECT_EQ(emu::readPng(dir / (name + ".png")), image) << name;
    }
}

TEST_F(PngFiles, TransparencyReadsAsPaper) {
    // A 2 x 1 grey-and-alpha PNG: an opaque black dot and a transparent black one.
    static const unsigned char kPng[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x04, 0x00, 0x00,
        0x00, 0x5e, 0x2b, 0xb7, 0x01, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0x60, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00, 0x99, 0x9b,
        0x3b, 0x94, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::ofstream(dir / "alpha.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    const Image image = emu::readPng(dir / "alpha.png");
    ASSERT_EQ(image.width, 2);
    EXPECT_EQ(image.at(0, 0), 0);
    EXPECT_EQ(image.at(1, 0), 255);
}

TEST_F(PngFiles, MissingOrBrokenFileNamesItself) {
    std::ofstream(dir / "broken.png") << "not a PNG";
    for (const char* name : {"absent.png", "broken.png"}) {
        try {
            emu::readPng(dir / name);
            ADD_FAILURE() << name << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace vq371::test
