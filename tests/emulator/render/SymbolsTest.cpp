// Barcodes and QR codes as printed, read back by ZXing-C++: exactly the data sent, with the
// check digits the printer adds, at every size the console can ask for.
#include <gtest/gtest.h>

#include <map>

#include "ButtonCases.h"
#include "RenderSupport.h"
#include "console/Samples.h"
#include "emulator/protocol/Parser.h"
#include "emulator/record/Transcript.h"
#include "printer/Symbologies.h"

namespace vq371::test {
namespace {

using emu::Image;
using namespace std::string_literals;

std::vector<Symbol> sorted(std::vector<Symbol> symbols) {
    std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) {
        return std::tie(a.format, a.bytes) < std::tie(b.format, b.bytes);
    });
    return symbols;
}

// Each symbol is read on its own, cut out of the page and laid on white paper: a receipt may
// print one symbol right under another, where a reader needs a quiet zone.
std::vector<Symbol> readAll(const emu::RenderedJob& job) {
    std::vector<Symbol> all;
    for (const emu::Page& page : job.pages) {
        for (const emu::Placement& p : page.placements) {
            const std::vector<Symbol> read =
                readSymbols(page.image.crop(p.x, p.y, p.width, p.height));
            EXPECT_EQ(read.size(), 1u) << p.what << " at " << p.x << "," << p.y;
            all.insert(all.end(), read.begin(), read.end());
        }
    }
    return sorted(all);
}

// What each button's paper must carry, written from the console's data, not from the renderer.
const std::map<std::string, std::vector<Symbol>>& expectedSymbols() {
    static const std::map<std::string, std::vector<Symbol>> table = {
        {"EAN13", {{"EAN-13", "1234567890128"}}},
        {"EAN8", {{"EAN-8", "12345670"}}},
        {"UPCA", {{"UPC-A", "123456789012"}}},
        {"CODE128", sorted({{"Code128", samples::kCode128Simple},
                            {"Code128", "0201900000000000000009"},
                            {"Code128", "9000000000000000020190"},
                            {"Code128", samples::kCode128C}})},
        {"NFCe", {{"QRCode", samples::nfcePayload(), "H"}}},
        {"SAT", {{"QRCode", samples::satPayload(), "H"}}},
        {"Cupom Fiscal",
         {{"Code128", samples::kCouponAccessKey}, {"QRCode", samples::satPayload(), "H"}}},
        {"Outros", {{"QRCode", samples::satPayload(), "H"}}},
    };
    return table;
}

// Module width 3 takes the 44-digit CODE128 symbols (and the 22-character ones in set B) to 277
// modules of 3 dots: 831 dots, wider than the 576-dot printing area. The printers leave them
// out and only feed; so does the emulator, and its note says why.
const std::map<std::string, std::vector<Symbol>>& leftOutAtWidth3() {
    static const std::map<std::string, std::vector<Symbol>> table = {
        {"Cupom Fiscal", {{"Code128", samples::kCouponAccessKey}}},
        {"CODE128",
         {{"Code128", samples::kCode128C},
          {"Code128", "0201900000000000000009"},
          {"Code128", "9000000000000000020190"}}},
    };
    return table;
}

constexpr char kTooWideAtWidth3[] = "warning: CODE128 not printed: 831 dots wide, wider than the "
                                    "576-dot printing area; only its height is fed";

void expectSymbolsAtWidth(const emu::RenderedJob& job, const std::string& button, int width) {
    std::vector<Symbol> expected = expectedSymbols().at(button);
    long leftOut = 0;
    if (width == 3 && leftOutAtWidth3().contains(button))
        for (const Symbol& wide : leftOutAtWidth3().at(button)) {
            const auto at = std::find(expected.begin(), expected.end(), wide);
            ASSERT_NE(at, expected.end());
            expected.erase(at);
            ++leftOut;
        }
    EXPECT_EQ(readAll(job), expected);
    EXPECT_EQ(std::count_if(job.notes.begin(), job.notes.end(),
                            [](const emu::Note& n) { return n.text == kTooWideAtWidth3; }),
              leftOut);
}

// The jobs of a press as the printer receives them: the COM stream, or one job per document.
std::vector<std::string> jobsOf(const ButtonCase& c) {
    if (c.channel == Channel::Com)
        return {c.com.bytes()};
    std::vector<std::string> jobs;
    for (const ExpectedStream& doc : c.documents)
        jobs.push_back(doc.bytes());
    return jobs;
}

std::vector<ButtonCase> casesWithSymbols() {
    std::vector<ButtonCase> out;
    for (ButtonCase& c : buttonCases())
        if (expectedSymbols().contains(c.name))
            out.push_back(std::move(c));
    return out;
}

std::string caseName(const ::testing::TestParamInfo<ButtonCase>& info) {
    std::string name = info.param.label();
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

class ConsoleButtonSymbols : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ConsoleButtonSymbols, ReadBackExactlyAsSent) {
    const ButtonCase& c = GetParam();
    const emu::RenderedJob job = renderJobs(jobsOf(c));
    ASSERT_FALSE(job.pages.empty());
    expectSymbolsAtWidth(job, c.name, c.comp == u"3" ? 3 : 2);
}

INSTANTIATE_TEST_SUITE_P(EveryButtonBothChannels, ConsoleButtonSymbols,
                         ::testing::ValuesIn(casesWithSymbols()), caseName);

// The barcode buttons with the other heights and module widths the operator can type.
struct SizedButton {
    std::string button;
    int height;
    int width;
};

void PrintTo(const SizedButton& b, std::ostream* os) {
    *os << b.button << " " << b.height << "/" << b.width;
}

std::vector<SizedButton> sizedButtons() {
    std::vector<SizedButton> out;
    for (const char* b : {"EAN13", "EAN8", "UPCA", "CODE128"})
        for (int h : {50, 120})
            for (int w : {2, 3})
                out.push_back({b, h, w});
    return out;
}

class SizedBarcodes : public ::testing::TestWithParam<SizedButton> {};

TEST_P(SizedBarcodes, ReadBackAtEveryHeightAndWidth) {
    const SizedButton& p = GetParam();
    std::string stream;
    for (const ButtonCase& c : buttonCases())
        if (c.name == p.button && c.channel == Channel::Com && c.opJustify == 49)
            stream = c.com.bytes();
    ASSERT_FALSE(stream.empty());
    // What the console sends when the operator types these numbers.
    const auto replace = [&stream](const std::string& from, const std::string& to) {
        const auto at = stream.find(from);
        ASSERT_NE(at, std::string::npos) << "no " << from;
        stream.replace(at, from.size(), to);
    };
    replace("\x1dh\x32", std::string("\x1dh") + static_cast<char>(p.height));
    replace("\x1dw\x02", std::string("\x1dw") + static_cast<char>(p.width));
    expectSymbolsAtWidth(renderJob(stream), p.button, p.width);
}

INSTANTIATE_TEST_SUITE_P(HeightsAndWidths, SizedBarcodes, ::testing::ValuesIn(sizedButtons()),
                         [](const auto& row) {
                             return row.param.button + "_h" + std::to_string(row.param.height) +
                                    "_w" + std::to_string(row.param.width);
                         });

// One barcode alone on the paper: its bars are exactly the height asked for and its modules
// exactly the width, counted from the symbology's own module total.
struct Geometry {
    const char* name;
    std::string command; // GS k ...
    int modules;         // from the first bar to the last
    int firstBar;        // modules
};

class BarcodeGeometry : public ::testing::TestWithParam<std::tuple<Geometry, int, int>> {};

TEST_P(BarcodeGeometry, BarsAreAsHighAndModulesAsWideAsSet) {
    const auto& [g, height, width] = GetParam();
    const std::string job = std::string("\x1dh") + static_cast<char>(height) + "\x1dw" +
                            static_cast<char>(width) + g.command;
    const emu::RenderedJob out = renderJob(job);
    ASSERT_EQ(out.pages.size(), 1u);
    const Image& page = out.pages[0].image;
    EXPECT_EQ(page.height, height);
    const Box box = inkBox(page);
    EXPECT_EQ(box.height(), height);
    EXPECT_EQ(box.width(), g.modules * width);
    EXPECT_EQ(count(page, emu::kInk, box.left, 0, g.firstBar * width + 1, 1), g.firstBar * width);
}

const Geometry kGeometries[] = {
    {"EAN13", std::string("\x1dk\x02") + "123456789012" + '\0', 95, 1},
    {"EAN8", std::string("\x1dk\x03") + "1234567" + '\0', 67, 1},
    {"UPCA", std::string("\x1dk\x00", 3) + "12345678901" + '\0', 95, 1},
    // Start B (211214), ten characters, the check character and the stop (2331112).
    {"CODE128B", "\x1dkI\x0c{B0123456789", 11 * 12 + 13, 2},
};

INSTANTIATE_TEST_SUITE_P(Sizes, BarcodeGeometry,
                         ::testing::Combine(::testing::ValuesIn(kGeometries),
                                            ::testing::Values(50, 120), ::testing::Values(2, 3)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_h" +
                                    std::to_string(std::get<1>(row.param)) + "_w" +
                                    std::to_string(std::get<2>(row.param));
                         });

// The renderer and the transcript read one symbology table: every GS k m the paper shows (or
// refuses for its data) the transcript names, each by its own name for that symbology, and
// the numbers neither knows both leave unnamed.
TEST(SymbologyNames, TheTranscriptNamesEveryBarcodeThePaperKnows) {
    for (int m = 0; m <= 79; ++m) {
        if (m > 6 && m < 65)
            continue; // no GS k form of the parser's
        const std::string data = "0123456";
        const std::string command = m <= 6
                                        ? std::string("\x1dk") + static_cast<char>(m) + data + '\0'
                                        : std::string("\x1dk") + static_cast<char>(m) +
                                              static_cast<char>(data.size()) + data;
        std::vector<std::string> lines;
        emu::Transcript transcript(
            [&lines](std::size_t, std::string text) { lines.push_back(std::move(text)); });
        emu::Parser parser(transcript);
        parser.feed(command);
        parser.finish();
        transcript.flush();
        ASSERT_EQ(lines.size(), 1u) << m;
        const emu::RenderedJob out = renderJob(command);
        std::string paper; // the placement's name, or the note that refuses the symbol
        if (!out.pages.empty() && !out.pages[0].placements.empty())
            paper = out.pages[0].placements[0].what;
        else if (!out.notes.empty())
            paper = out.notes[0].text;
        const bool drawn = paper.find("does not draw") == std::string::npos;
        const bool named = lines[0].find(" — ?,") == std::string::npos;
        EXPECT_EQ(drawn, named) << m << ": " << lines[0] << " / " << paper;
        if (const auto symbology = symbologyByNumber(static_cast<std::uint8_t>(m))) {
            const SymbologyInfo& info = symbologyInfo(*symbology);
            EXPECT_NE(lines[0].find("— " + std::string(info.mnemonic)), std::string::npos)
                << lines[0];
            EXPECT_NE(paper.find(info.label), std::string::npos) << m << ": " << paper;
        }
    }
}

// Retail data with or without the check digit; a wrong one is refused, not printed.
struct RetailCase {
    const char* name;
    std::string command;
    std::vector<Symbol> symbols;
    std::string note; // part of the warning, when the printer refuses the data
};

class RetailData : public ::testing::TestWithParam<RetailCase> {};

TEST_P(RetailData, CheckDigitIsComputedOrVerified) {
    const RetailCase& c = GetParam();
    const emu::RenderedJob out = renderJob("\x1dw\x02" + c.command + "\n");
    EXPECT_EQ(readAll(out), c.symbols);
    if (c.note.empty()) {
        EXPECT_TRUE(out.notes.empty());
    } else {
        ASSERT_EQ(out.notes.size(), 1u);
        EXPECT_NE(out.notes[0].text.find(c.note), std::string::npos) << out.notes[0].text;
        EXPECT_EQ(out.notes[0].offset, 3u);
        EXPECT_EQ(countInk(out.pages[0].image), 0);
    }
}

std::string terminated(char m, const std::string& data) {
    return std::string("\x1dk") + m + data + '\0';
}

const RetailCase kRetail[] = {
    {"Ean13Computed", terminated(2, "400638133393"), {{"EAN-13", "4006381333931"}}, ""},
    {"Ean13Given", terminated(2, "1234567890128"), {{"EAN-13", "1234567890128"}}, ""},
    {"Ean13CountedForm",
     "\x1dkC\x0c"
     "123456789012",
     {{"EAN-13", "1234567890128"}},
     ""},
    {"Ean13WrongCheckDigit", terminated(2, "1234567890123"), {}, "check digit 3 is wrong: it is 8"},
    {"Ean13TooShort", terminated(2, "12345"), {}, "EAN-13 takes 12 digits, or 13"},
    {"Ean13Letters", terminated(2, "12345678901A"), {}, "digits only"},
    {"Ean8Given", terminated(3, "96385074"), {{"EAN-8", "96385074"}}, ""},
    {"Ean8WrongCheckDigit", terminated(3, "96385075"), {}, "check digit 5 is wrong: it is 4"},
    {"UpcAComputed", terminated(0, "03600029145"), {{"UPC-A", "036000291452"}}, ""},
    {"UpcAGiven", terminated(0, "123456789012"), {{"UPC-A", "123456789012"}}, ""},
    {"UpcAWrongCheckDigit", terminated(0, "123456789010"), {}, "check digit 0 is wrong: it is 2"},
    {"Code128WithoutCodeSet",
     "\x1dkI\x04"
     "ABCD",
     {},
     "must start with {A, {B or {C"},
    {"Code128SetCAbove99", "\x1dkI\x03{C\x64", {}, "set C takes digit pairs 0 to 99"},
    {"Code128LowercaseInSetA", "\x1dkI\x03{Aa", {}, "not in code set A"},
};

INSTANTIATE_TEST_SUITE_P(Retail, RetailData, ::testing::ValuesIn(kRetail),
                         [](const auto& row) { return std::string(row.param.name); });

// CODE128 data in every code set, with switches, a shift and an escaped brace.
struct Code128Case {
    const char* name;
    std::string data; // after GS k I n
    std::string read;
};

class Code128Sets : public ::testing::TestWithParam<Code128Case> {};

// At module width 1, so that the longest case stays inside the printing area.
TEST_P(Code128Sets, ReadBackAsTheCharactersSelected) {
    const Code128Case& c = GetParam();
    const std::string job =
        "\x1dw\x01\x1dkI" + std::string(1, static_cast<char>(c.data.size())) + c.data;
    EXPECT_EQ(readAll(renderJob(job)), (std::vector<Symbol>{{"Code128", c.read}}));
}

std::string allOfSetB() {
    std::string s;
    for (int b = 0x20; b < 0x80; ++b)
        s += b == '{' ? "{{" : std::string(1, static_cast<char>(b));
    return s;
}
std::string allOfSetBRead() {
    std::string s;
    for (int b = 0x20; b < 0x80; ++b)
        s += static_cast<char>(b);
    return s;
}

const Code128Case kCode128[] = {
    {"SetAControls", std::string("{AAB\x01\x1f", 6), std::string("AB\x01\x1f", 4)},
    // Split in three symbols, the last from before the brace, which the data spells {{.
    {"SetBEveryCharacter", "{B" + allOfSetB().substr(0, 30), allOfSetBRead().substr(0, 30)},
    {"SetBEveryCharacterMore", "{B" + allOfSetB().substr(30, 30), allOfSetBRead().substr(30, 30)},
    {"SetBEveryCharacterRest", "{B" + allOfSetB().substr(60), allOfSetBRead().substr(60)},
    {"SetCPairs", std::string("{C\x00\x01\x2a\x63", 6), "00014299"},
    {"SwitchesBetweenSets", std::string("{Bab{C\x0c\x22{ACD\x05", 13),
     std::string("ab1234CD\x05", 9)},
    {"ShiftOneCharacter", "{AAB{SxCD", "ABxCD"},
    {"BackToSetB", "{CAB{Bcd", "6566cd"},
    {"Fnc1AfterData", "{Bab{1cd",
     "ab\x1d"
     "cd"},
    {"Fnc2", "{Bab{2cd", "abcd"},
    {"Fnc3", "{Bab{3cd", "abcd"},
    {"Fnc4", "{Bab{4cd",
     "ab\xe3"
     "d"},
};

INSTANTIATE_TEST_SUITE_P(CodeSets, Code128Sets, ::testing::ValuesIn(kCode128),
                         [](const auto& row) { return std::string(row.param.name); });

// QR codes: the error correction the console's byte asks for, in both spellings; module size.
struct QrCase {
    const char* name;
    std::uint8_t level;
    std::uint8_t module;
    const char* expectedLevel;
};

std::string qrJob(std::uint8_t level, std::uint8_t module, const std::string& data) {
    const std::string store = data.size() + 3 < 256
                                  ? std::string(1, static_cast<char>(data.size() + 3)) + '\0'
                                  : std::string{static_cast<char>((data.size() + 3) & 0xff),
                                                static_cast<char>((data.size() + 3) >> 8)};
    return std::string("\x1d(k\x04\x00"
                       "1A2\x00",
                       9) +
           std::string("\x1d(k\x03\x00"
                       "1C",
                       7) +
           static_cast<char>(module) +
           std::string("\x1d(k\x03\x00"
                       "1E",
                       7) +
           static_cast<char>(level) + "\x1d(k" + store + "1P0" + data +
           std::string("\x1d(k\x03\x00"
                       "1Q0",
                       8) +
           "\n";
}

class QrCodes : public ::testing::TestWithParam<QrCase> {};

TEST_P(QrCodes, LevelAndModuleSizeAsAsked) {
    const QrCase& c = GetParam();
    const std::string data =
        "https://example.com/consulta?chave=" + std::string(samples::kCouponAccessKey);
    const emu::RenderedJob out = renderJob(qrJob(c.level, c.module, data));
    EXPECT_EQ(readAll(out), (std::vector<Symbol>{{"QRCode", data, c.expectedLevel}}));
    const Box box = inkBox(out.pages.at(0).image);
    EXPECT_EQ(box.width(), box.height());
    ASSERT_EQ(box.width() % c.module, 0);
    const int modules = box.width() / c.module;
    EXPECT_EQ((modules - 17) % 4, 0) << modules << " modules is no QR version";
}

const QrCase kQr[] = {
    {"Level0IsL", 0, 3, "L"},   {"Level1IsM", 1, 3, "M"},   {"Level2IsQ", 2, 3, "Q"},
    {"Level3IsH", 3, 3, "H"},   {"Level48IsL", 48, 3, "L"}, {"Level49IsM", 49, 3, "M"},
    {"Level50IsQ", 50, 3, "Q"}, {"Level51IsH", 51, 3, "H"}, {"Module2", 49, 2, "M"},
    {"Module4", 49, 4, "M"},    {"Module8", 49, 8, "M"},
};

INSTANTIATE_TEST_SUITE_P(Settings, QrCodes, ::testing::ValuesIn(kQr),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(QrData, BytesAboveAsciiAndNulPassWhole) {
    const std::string data("R\xe9sum\xe9\x00\xff\x80 fim", 12);
    EXPECT_EQ(readAll(renderJob(qrJob(0, 4, data))), (std::vector<Symbol>{{"QRCode", data, "L"}}));
}

TEST(QrData, PrintWithNothingStoredLeavesANote) {
    const emu::RenderedJob out = renderJob(std::string("\x1d(k\x03\x00"
                                                       "1Q0",
                                                       8));
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_EQ(out.notes[0].text, "warning: QR code not printed: no QR data is stored");
    EXPECT_TRUE(out.pages.empty());
}

// The two-step QR code of compatible printers: GS Z 2 selects it, ESC Z m n k dL dH draws it.
TEST(DialectQr, GsZThenEscZPrintsTheDataAtItsLevel) {
    const std::string data = "https://example.com/nfce?p=35260112345678000195650010000012341";
    const auto escZ = [&data](char level) {
        return std::string("\x1bZ\x00", 3) + level + '\x04' + static_cast<char>(data.size()) +
               '\0' + data;
    };
    EXPECT_EQ(readAll(renderJob("\x1dZ\x02" + escZ('Q'))),
              (std::vector<Symbol>{{"QRCode", data, "Q"}}));
    EXPECT_EQ(readAll(renderJob("\x1dZ\x02" + escZ('\x03'))),
              (std::vector<Symbol>{{"QRCode", data, "H"}}));
    const emu::RenderedJob unselected = renderJob(escZ('L'));
    EXPECT_TRUE(unselected.pages.empty());
    ASSERT_EQ(unselected.notes.size(), 1u);
    EXPECT_EQ(unselected.notes[0].text,
              "warning: ESC Z not printed: only a QR code (GS Z 2) is drawn");
}

// Symbols wider than the printing area are not printed, as the printers leave them: a note gives
// their width and the area's, a bar code only feeds its height, and the page keeps its width.
TEST(WideSymbols, CouponOnNarrowPaperLeavesOutWhatPassesTheArea) {
    std::string coupon;
    for (const ButtonCase& c : buttonCases())
        if (c.name == "Cupom Fiscal" && c.channel == Channel::Com && c.altura == u"50")
            coupon = c.com.bytes();
    emu::RenderSettings narrow;
    narrow.paperDots = emu::kPaper58Dots;
    const emu::RenderedJob out = renderJob(coupon, narrow);
    EXPECT_TRUE(readAll(out).empty());
    // 277 modules of 2 dots; the SAT QR code at level H is 101 modules of 4 dots.
    std::vector<std::string> notes;
    for (const emu::Note& n : out.notes)
        notes.push_back(n.text);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "warning: CODE128 not printed: 554 dots wide, wider than the 384-dot "
                         "printing area; only its height is fed",
                         "warning: QR code not printed: 404 dots wide, wider than the 384-dot "
                         "printing area"}));
    EXPECT_EQ(out.pages.at(0).image.width, emu::kPaper58Dots);
    // The same coupon on 80 mm paper prints both.
    EXPECT_EQ(readAll(renderJob(coupon)), expectedSymbols().at("Cupom Fiscal"));
}

// Each kind of symbol wider than the area: left out with its note; only a bar code feeds. The
// same symbol a size smaller prints.
struct WideCase {
    std::string name;
    std::string tooWide;
    std::string fits;
    std::string note;
    int fed; // rows the too wide symbol leaves
};

std::vector<WideCase> wideCases() {
    // CODE128 set B: 11 modules a character, with start, check and stop 35 more.
    const auto code128 = [](int module) {
        return "\x1dh\x28\x1dw"s + static_cast<char>(module) + "\x1dkI\x11{B" +
               std::string(15, 'A');
    };
    // 40 bytes: a QR code of version 3 (29 modules); PDF417 of 10 columns, 239 modules of 3.
    const std::string data(40, 'a');
    const auto qr = [&data](int module) {
        return "\x1d(k\x03\x00\x31\x43"s + static_cast<char>(module) +
               "\x1d(k\x2b\x00\x31\x50\x30"s + data + "\x1d(k\x03\x00\x31\x51\x30"s;
    };
    const auto pdf417 = [&data](int columns) {
        return "\x1d(k\x03\x00\x30\x41"s + static_cast<char>(columns) +
               "\x1d(k\x2b\x00\x30\x50\x30"s + data + "\x1d(k\x03\x00\x30\x51\x30"s;
    };
    // Data Matrix packs lower case three to two codewords: 60 of them make 26 by 26.
    const auto dataMatrix = [](int module) {
        return "\x1d(k\x05\x00\x36\x41\x30\x00\x00"s + "\x1d(k\x03\x00\x36\x43"s +
               static_cast<char>(module) + "\x1d(k\x3f\x00\x36\x50\x30"s + std::string(60, 'a') +
               "\x1d(k\x03\x00\x36\x51\x30"s;
    };
    const std::string area = " dots wide, wider than the 384-dot printing area";
    return {
        {"code128", code128(2), code128(1),
         "warning: CODE128 not printed: 400" + area + "; only its height is fed", 40},
        {"qr_code", qr(16), qr(13), "warning: QR code not printed: 464" + area, 0},
        {"pdf417", pdf417(10), pdf417(3), "warning: PDF417 not printed: 717" + area, 0},
        {"data_matrix", dataMatrix(16), dataMatrix(14),
         "warning: Data Matrix not printed: 416" + area, 0},
    };
}

class WideSymbolKinds : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideSymbolKinds, AreLeftOutWithTheirWidth) {
    emu::RenderSettings narrow;
    narrow.paperDots = emu::kPaper58Dots;
    const WideCase& c = GetParam();
    const emu::RenderedJob wide = renderJob(c.tooWide, narrow);
    std::vector<std::string> notes;
    for (const emu::Note& n : wide.notes)
        notes.push_back(n.text);
    EXPECT_EQ(notes, std::vector<std::string>{c.note});
    const int fed = wide.pages.empty() ? 0 : wide.pages[0].image.height;
    EXPECT_EQ(fed, c.fed);
    for (const emu::Page& page : wide.pages) {
        EXPECT_EQ(page.image.width, emu::kPaper58Dots);
        EXPECT_EQ(countInk(page.image), 0);
    }
    const emu::RenderedJob fits = renderJob(c.fits, narrow);
    EXPECT_EQ(fits.notes.size(), 0u) << fits.notes.front().text;
    ASSERT_EQ(fits.pages.size(), 1u);
    ASSERT_EQ(fits.pages[0].placements.size(), 1u);
    EXPECT_LE(fits.pages[0].placements[0].width, emu::kPaper58Dots);
    EXPECT_GT(countInk(fits.pages[0].image), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WideSymbolKinds, ::testing::ValuesIn(wideCases()),
                         [](const auto& row) { return row.param.name; });

} // namespace
} // namespace vq371::test
