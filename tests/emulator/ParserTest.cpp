// The parser and the transcript: every command the console builds, unknown sequences with their
// offsets, and the same result in every slicing of the input.
#include <ostream>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ConsoleJobs.h"
#include "Support.h"
#include "emulator/protocol/Parser.h"
#include "printer/CodePage.h"
#include "printer/VQ371.h"

namespace vq371::emu::test {
namespace {

using T = TVQ371;
using samples::str;

struct StreamCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
};

// Test names and messages show the row's name, not its bytes.
void PrintTo(const StreamCase& row, std::ostream* os) {
    *os << row.name;
}

// n times CR LF, and its transcript: a line holds 32 runs of CR or LF at most.
std::string breaks(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i)
        bytes += "\r\n";
    return bytes;
}

std::vector<std::string> breakLines(std::size_t n) {
    std::vector<std::string> lines;
    for (std::size_t first = 0; first < 2 * n; first += 32) {
        std::string text;
        for (std::size_t i = first; i < std::min(2 * n, first + 32); ++i)
            text += std::string(i == first ? "" : " ") + (i % 2 ? "LF" : "CR");
        lines.push_back(at(first, text));
    }
    return lines;
}

std::vector<StreamCase> streamCases() {
    const std::string sat = samples::satPayload();
    return {
        {"justify_digit_centre", str(T::justify(49)), {at(0, "ESC a 1 — centre")}},
        {"justify_byte_right", str(T::justify(2)), {at(0, "ESC a 2 — right")}},
        {"justify_out_of_range",
         str(T::justify(7)),
         {at(0, "ESC a 7 — no such alignment, ignored")}},
        {"bold_text",
         T::textoNegrito(u"Exemplo texto negrito"),
         {at(0, "ESC ! 0 — normal"), at(3, "ESC G 255 — double-strike on"),
          at(6, "TEXT 'Exemplo texto negrito' [double-strike]"),
          at(27, "ESC G 0 — double-strike off")}},
        {"condensed_text",
         narrow(T::textoCondensado(u"Exemplo texto condensado")),
         {at(0, "ESC ! 0 — normal"), at(3, "ESC M 1 — font B"),
          at(6, "TEXT 'Exemplo texto condensado' [font B]"), at(30, "ESC M 0 — font A")}},
        {"print_mode_digit_one",
         T::printMode("TOTAL R$                 2000,00", "1"),
         {at(0, "ESC ! 49 — font B, double height, double width"),
          at(3, "TEXT 'TOTAL R$                 2000,00' [font B, double height, double width]")}},
        {"print_mode_emphasis_and_underline_bits",
         "\x1b!\x88x",
         {at(0, "ESC ! 136 — emphasised, underline 1 dot"),
          at(3, "TEXT 'x' [emphasised, underline 1 dot]")}},
        {"underline_on_off",
         T::modoSublinhado(49) + "Sub" + T::modoSublinhado(48) + "x",
         {at(0, "ESC - 1 — underline 1 dot"), at(3, "TEXT 'Sub' [underline 1 dot]"),
          at(6, "ESC - 0 — underline off"), at(9, "TEXT 'x'")}},
        {"initialise_clears_style",
         std::string("\x1bG\x01\x1b@x"),
         {at(0, "ESC G 1 — double-strike on"), at(3, "ESC @ — initialise"), at(5, "TEXT 'x'")}},
        {"line_spacing", T::espacamentoCustom(200), {at(0, "ESC 3 200 — line spacing 200 dots")}},
        {"cuts",
         str(T::cortePapel()) + "\x1bi",
         {at(0, "ESC m — partial cut"), at(2, "ESC i — full cut")}},
        {"drawer_pulses",
         T::abreGaveta(0, 4) + T::abreGaveta(1, 8),
         {at(0, "DLE DC4 — drawer pulse pin 2, 400 ms"),
          at(5, "DLE DC4 — drawer pulse pin 5, 800 ms")}},
        {"stored_logo", T::logoNV(1), {at(0, "FS p 1 0 — print stored logo 1, normal size")}},
        {"page_mode",
         str(T::printMemory()) + str(T::desligaModoPagina()),
         {at(0, "ESC FF — print page data"), at(2, "ESC S — standard mode")}},
        {"barcode_size",
         str(T::setHeightCode(50)) + str(T::setWidthCode(2)),
         {at(0, "GS h 50 — barcode height 50 dots"), at(3, "GS w 2 — barcode module width 2")}},
        {"retail_barcodes",
         T::codEAN13("123456789012") + T::codEAN8("1234567") + T::codUPCA(""),
         {at(0, "GS k 2 — EAN13, 12 data bytes: 123456789012"),
          at(16, "GS k 3 — EAN8, 7 data bytes: 1234567"), at(27, "GS k 0 — UPC-A, 0 data bytes")}},
        {"code128_set_b",
         T::cod128B("0123456789"),
         {at(0, "GS k 73 — CODE128 set B, 10 data bytes: 0123456789")}},
        {"code128_set_b_split_in_two",
         T::cod128B("02019000000000000000099000000000000000020190"),
         {at(0, "GS k 73 — CODE128 set B, 22 data bytes: 0201900000000000000009"),
          at(28, "GS k 73 — CODE128 set B, 22 data bytes: 9000000000000000020190")}},
        {"code128_set_c",
         str(T::cod128C("01234567890123456789012345678901234567891234")),
         {at(0, "GS k 73 — CODE128 set C, 22 data bytes: "
                "01234567890123456789012345678901234567891234")}},
        {"qr_code",
         T::qrcode(4, sat),
         {at(0, "GS ( k fn 65 — QR model 2"), at(9, "GS ( k fn 67 — QR module size 4"),
          at(17, "GS ( k fn 69 — QR error correction H"),
          at(25, "GS ( k fn 80 — QR store 412 bytes"), at(445, "GS ( k fn 81 — QR print")}},
        {"qr_error_correction_levels",
         std::string("\x1d(k\x03\x00"
                     "1E0\x1d(k\x03\x00"
                     "1E\x07",
                     16),
         {at(0, "GS ( k fn 69 — QR error correction L"),
          at(8, "GS ( k fn 69 — QR error correction 7: no such level, ignored")}},
        {"status_queries_without_a_printer",
         T::getStatusDrawer() + T::getStatusTampa() + T::getStatusPapel(),
         {at(0, "DLE EOT 1 → not answered"), at(3, "DLE EOT 2 → not answered"),
          at(6, "DLE EOT 4 → not answered")}},
        {"line_ends_share_a_line",
         "A\r\n" + samples::feed() + "\r\n",
         {at(0, "TEXT 'A'"), at(1, "CR 14×LF CR LF")}},
        {"code_page_1252", "Sele\xE7\xE3o \x80 5", {at(0, "TEXT 'Seleção € 5'")}},
        {"utf8_and_kanji_text",
         std::string("\x1c(C\x02\x00\x30\x02\xc3\xa9\xe2\x82\xac\x1c(C\x02\x00\x30\x01"
                     "\x1c"
                     "C\x01\x1c&\x93\xfa\x1b"
                     "4\x1br\x01",
                     31),
         {at(0, "FS ( C fn 48 2 — characters in UTF-8"), at(7, "TEXT 'é€' [UTF-8]"),
          at(12, "FS ( C fn 48 1 — characters of the code tables, one byte each"),
          at(19, "FS C 1 — Kanji code system Shift-JIS"), at(22, "FS & — Kanji mode on"),
          at(24, "TEXT '日' [Shift-JIS]"), at(26, "ESC 4 — italic on"),
          at(28, "ESC r 1 — print in red")}},
        // Commands of the set that draw nothing here: taken by their length, named, listed.
        {"kanji_style_and_code_system_of_a_generator",
         std::string("\x1c(A\x02\x00\x30\x00\x1c"
                     "C\x00"
                     "A",
                     11),
         {at(0, "FS ( A — 2 bytes of data — Kanji character style — taken, not drawn"),
          at(7, "FS C 0 — Kanji code system JIS"), at(10, "TEXT 'A'")}},
        {"dialect_and_obsolete_commands",
         std::string("\x1b"
                     "4\x1b"
                     "c5\x00\x10\x14\x02\x01\x08\x1b"
                     "Z\x00\x02\x07\x02\x00"
                     "ABx",
                     21),
         {at(0, "ESC 4 — italic on"),
          at(2, "ESC c 53 0 — enable or disable the panel buttons: parsed, not drawn"),
          at(6, "DLE DC4 2 1 8 — power-off sequence: parsed, not drawn"),
          at(11, "ESC Z 0 2 7 2 0 — 2 bytes of data — draw the symbol GS Z selected"),
          at(20, "TEXT 'x' [italic]")}},
        // The ESC/P forms of condensed and double width; the same bytes as parameters of other
        // commands, and after DLE, stay parameters.
        {"escp_condensed_and_double_width",
         std::string("\x1b\x0f"
                     "A\x0e"
                     "B\x14\x12\x0f\x1b\x0e\n"
                     "C\x1b\x14\x1b\x33\x14\x1d!\x12\x10\x14\x01\x00\x01"
                     "D",
                     26),
         {at(0, "ESC SI — condensed on: the smaller font"), at(2, "TEXT 'A' [condensed]"),
          at(3, "SO — double width to the end of the line"),
          at(4, "TEXT 'B' [condensed, double width to the line's end]"),
          at(5, "DC4 — double width off"), at(6, "DC2 — condensed off"),
          at(7, "SI — condensed on: the smaller font"),
          at(8, "ESC SO — double width to the end of the line"), at(10, "LF"),
          at(11, "TEXT 'C' [condensed]"), at(12, "ESC DC4 — double width off"),
          at(14, "ESC 3 20 — line spacing 20 dots"), at(17, "GS ! 18"),
          at(20, "DLE DC4 — drawer pulse pin 2, 100 ms"),
          at(25, "TEXT 'D' [condensed, size 2x3]")}},
        // ESC 4 takes 0 or 1 as its parameter; any other byte after it is parsed afresh, and
        // the end of the job ends it too.
        {"italic_with_and_without_parameter",
         std::string("\x1b"
                     "4\x01"
                     "A\x1b"
                     "4\x00"
                     "B\x1b"
                     "41\x1b"
                     "4",
                     13),
         {at(0, "ESC 4 1 — italic on"), at(3, "TEXT 'A' [italic]"), at(4, "ESC 4 0 — italic off"),
          at(7, "TEXT 'B'"), at(8, "ESC 4 — italic on"), at(10, "TEXT '1' [italic]"),
          at(11, "ESC 4 — italic on")}},
        {"nv_bit_images_of_two_pictures",
         std::string("\x1cq\x02\x01\x00\x01\x00", 7) + std::string(8, '\n') +
             std::string("\x01\x00\x02\x00", 4) + std::string(16, '\x1b') + "A",
         {at(0, "FS q 2 — 32 bytes of data — define NV bit images (obsolete): parsed, not drawn"),
          at(35, "TEXT 'A'")}},
        // Unknown sequences: reported once, at their offset, and parsing goes on after them.
        {"unknown_escape",
         "\x1b\x7f"
         "A",
         {at(0, "UNKNOWN 1B 7F"), at(2, "TEXT 'A'")}},
        {"stray_control_byte",
         "A\x07"
         "B",
         {at(0, "TEXT 'A'"), at(1, "UNKNOWN 07"), at(2, "TEXT 'B'")}},
        {"delete_and_undefined_code_page_byte",
         "\x7f\x81",
         {at(0, "UNKNOWN 7F"), at(1, "UNKNOWN 81")}},
        {"unknown_status_query",
         "\x10\x04\x05"
         "A",
         {at(0, "UNKNOWN 10 04 05"), at(3, "TEXT 'A'")}},
        {"unknown_drawer_function",
         "\x10\x14\x09\x01\x08",
         {at(0, "UNKNOWN 10 14 09"), at(3, "UNKNOWN 01"), at(4, "UNKNOWN 08")}},
        {"unknown_symbology",
         "\x1dk\x09"
         "A",
         {at(0, "UNKNOWN 1D 6B 09"), at(3, "TEXT 'A'")}},
        {"barcode_data_broken_by_a_line_feed",
         "\x1dk\x02"
         "12\n",
         {at(0, "UNKNOWN 1D 6B 02 31 32"), at(5, "LF")}},
        {"other_two_d_function_taken_whole",
         std::string("\x1d(k\x05\x00"
                     "1c\x01\x02\x03"
                     "A",
                     11),
         {at(0, "GS ( k — 5 bytes of data — symbol not drawn"), at(10, "TEXT 'A'")}},
        {"other_counted_gs_paren_command",
         std::string("\x1d(A\x02\x00\x00\x00", 7),
         {at(0, "GS ( A — 2 bytes of data — test print: parsed, not drawn")}},
        {"qr_function_of_the_wrong_length",
         std::string("\x1d(k\x04\x00"
                     "1C\x04\x04",
                     9),
         {at(0, "GS ( k — 4 bytes of data — symbol not drawn")}},
        {"long_unknown_abbreviated",
         std::string("\x1d(X\x14\x00"
                     "1c",
                     7) +
             std::string(18, '\0'),
         {at(0, "UNKNOWN 1D 28 58 14 00 31 63 00 00 00 00 00 00 00 00 00 … (25 bytes)")}},
        {"counted_barcode_carries_any_byte",
         std::string("\x1dkI\x04{C\x00\x0a", 8),
         {at(0, "GS k 73 — CODE128 set C, 2 data bytes: 0010")}},
        {"escape_escape", "\x1b\x1b@", {at(0, "UNKNOWN 1B 1B"), at(2, "TEXT '@'")}},
        {"text_longer_than_a_run_comes_in_pieces",
         std::string(Parser::kMaxTextRun + 4, 'a'),
         {at(0, "TEXT '" + std::string(Parser::kMaxTextRun, 'a') + "'"),
          at(Parser::kMaxTextRun, "TEXT 'aaaa'")}},
        {"long_row_of_line_ends_split", breaks(20), breakLines(20)},
        // Image data that looks like commands is taken as data: the next line is 'A'.
        {"raster_image_data_is_not_parsed",
         std::string("\x1dv0\x00\x02\x00\x02\x00\x1b@\n\x1d", 12) + "A",
         {at(0, "GS v 0 0 2 0 2 0 — 4 bytes of data"), at(12, "TEXT 'A'")}},
        {"column_image_24_dots",
         std::string("\x1b*\x21\x02\x00\x0a\x0a\x0a\x1b\x1b\x1b", 11) + "A",
         {at(0, "ESC * 33 2 0 — 6 bytes of data"), at(11, "TEXT 'A'")}},
        {"column_image_8_dots",
         std::string("\x1b*\x01\x03\x00\x0a\x0a\x0a", 8) + "A",
         {at(0, "ESC * 1 3 0 — 3 bytes of data"), at(8, "TEXT 'A'")}},
        {"downloaded_image",
         std::string("\x1d*\x01\x01", 4) + std::string(8, '\n') + "A",
         {at(0, "GS * 1 1 — 8 bytes of data"), at(12, "TEXT 'A'")}},
        {"large_graphics_count",
         std::string("\x1d"
                     "8L\x05\x00\x00\x00"
                     "0p\n\n\n",
                     12) +
             "A",
         {at(0, "GS 8 76 5 0 0 0 — 5 bytes of data"), at(12, "TEXT 'A'")}},
        {"tab_stops_end_at_nul",
         std::string("\x1b"
                     "D\x08\x10\x00\t",
                     6),
         {at(0, "ESC D — 2 bytes of data"), at(5, "HT")}},
        {"tab_stops_past_32_values_end_the_command",
         "\x1b"
         "D" +
             std::string(33, 'A'),
         {at(0, "ESC D — 32 bytes of data"), at(34, "TEXT 'A'")}},
        {"user_defined_characters",
         std::string("\x1b&\x01"
                     "AB\x02\x0a\x0a\x01\x1b",
                     10) +
             "A",
         {at(0, "ESC & 1 65 66 — 5 bytes of data — define user-defined characters 'A' to 'B' "
                "of font A: refused, y is 1, the printer takes 3"),
          at(10, "TEXT 'A'")}},
        {"user_defined_characters_in_use",
         std::string("\x1b!\x01\x1b&\x03!\"") + "\x09" + std::string(27, '\xff') +
             "\x02\x01\x02\x03\x04\x05\x06\x1b%\x01!\x1b?\"\x1b?\x7f",
         {at(0, "ESC ! 1 — font B"),
          at(3, "ESC & 3 33 34 — 35 bytes of data — define user-defined characters '!' to '\"' "
                "of font B, 24 dots high, 2 to 9 dots wide"),
          at(43, "ESC % 1 — user-defined characters on"),
          at(46, "TEXT '!' [font B, user-defined characters]"),
          at(47, "ESC ? 34 — delete the user-defined character '\"' of font B"),
          at(50, "ESC ? 127 — no code a user-defined character takes, ignored")}},
        {"cut_with_feed_and_kanji_off",
         std::string("\x1dVB\x10\x1c.\x1dP\xcb\xcb", 10),
         {at(0, "GS V 66 16 — feed 16 dots, partial cut"), at(4, "FS . — Kanji mode off"),
          at(6, "GS P 203 203")}},
        {"cuts_of_each_form",
         std::string("\x1dV\x00\x1dV1\x1dVg\x05", 10),
         {at(0, "GS V 0 — full cut"), at(3, "GS V 49 — partial cut"),
          at(6, "GS V 103 5 — feed 5 dots, full cut")}},
        // PC860 prints 8F (undefined in code page 1252) and shows its text in that table.
        {"text_in_a_dos_code_table",
         "\x1bt\x03P\x84o \x8f\x1b@\x8f",
         {at(0, "ESC t 3"), at(3, "TEXT 'Pão Â'"), at(8, "ESC @ — initialise"),
          at(10, "UNKNOWN 8F")}},
        {"cut_short_by_the_end_of_the_job",
         std::string("AB\x1d(k\x05\x00"
                     "1",
                     8),
         {at(0, "TEXT 'AB'"),
          at(2, "UNKNOWN 1D 28 6B 05 00 31 — cut short by the end of the job")}},
    };
}

class ParserStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ParserStream, TranscribesEachCommandAtItsOffset) {
    EXPECT_EQ(transcribe(GetParam().bytes), GetParam().lines);
}

TEST_P(ParserStream, ParsesTheSameInEverySlicing) {
    const std::string& bytes = GetParam().bytes;
    for (std::size_t split = 1; split < bytes.size(); ++split) {
        std::vector<std::string> lines;
        Transcript transcript([&lines](std::size_t offset, const std::string& text) {
            lines.push_back(formatLine(offset, text));
        });
        Parser parser(transcript);
        parser.feed(std::string_view(bytes).substr(0, split));
        parser.feed(std::string_view(bytes).substr(split));
        parser.finish();
        transcript.flush();
        ASSERT_EQ(lines, GetParam().lines) << "split at " << split;
    }
    EXPECT_EQ(transcribe(bytes, 1), GetParam().lines) << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Commands, ParserStream, ::testing::ValuesIn(streamCases()),
                         [](const auto& row) { return row.param.name; });

// Every byte belongs to exactly one event, in order: nothing is dropped or reported twice.
class Coverage : public EventSink {
public:
    void onEvent(const Event& e) override {
        EXPECT_EQ(e.offset, next) << "gap or overlap before event " << kinds.size();
        EXPECT_GT(e.length, 0u);
        next = e.offset + e.length;
        kinds.insert(e.cmd);
        unknown += e.cmd == Cmd::Unknown;
    }
    std::size_t next = 0;
    std::set<Cmd> kinds;
    std::size_t unknown = 0;
};

// Parses a whole stream in one piece; every byte must belong to an event.
Coverage parseWhole(const std::string& stream) {
    Coverage coverage;
    Parser parser(coverage);
    parser.feed(stream);
    parser.finish();
    EXPECT_EQ(coverage.next, stream.size());
    return coverage;
}

std::string allConsoleJobs() {
    std::string all;
    for (const auto& job : samples::consoleJobs())
        all += job.bytes;
    return all;
}

TEST(ParserConsoleJobs, KnowsEveryCommandTheButtonsSend) {
    const std::string stream = allConsoleJobs();
    const Coverage coverage = parseWhole(stream);
    EXPECT_EQ(coverage.unknown, 0u);
    const std::set<Cmd> expected = {Cmd::Text,
                                    Cmd::CarriageReturn,
                                    Cmd::LineFeed,
                                    Cmd::Justify,
                                    Cmd::PrintMode,
                                    Cmd::DoubleStrike,
                                    Cmd::Font,
                                    Cmd::Underline,
                                    Cmd::PartialCut,
                                    Cmd::DrawerPulse,
                                    Cmd::NvLogo,
                                    Cmd::BarcodeHeight,
                                    Cmd::BarcodeWidth,
                                    Cmd::Barcode,
                                    Cmd::QrModel,
                                    Cmd::QrModuleSize,
                                    Cmd::QrErrorCorrection,
                                    Cmd::QrStore,
                                    Cmd::QrPrint,
                                    Cmd::StatusQuery};
    EXPECT_EQ(coverage.kinds, expected);
}

TEST(ParserConsoleJobs, ParsesTheSameInEverySlicing) {
    const std::string stream = allConsoleJobs();
    const auto whole = transcribe(stream);
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 64u, 4095u})
        EXPECT_EQ(transcribe(stream, chunk), whole) << "reads of " << chunk << " bytes";
}

// The generators' streams: every byte is a command the printer knows, in any slicing.
class FixtureStream : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureStream, ParsesWithNoUnknownSequenceInEverySlicing) {
    std::ifstream file(std::string(VQ371_FIXTURES) + "/" + GetParam() + ".bin", std::ios::binary);
    ASSERT_TRUE(file) << GetParam();
    const std::string stream((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(parseWhole(stream).unknown, 0u);
    const auto whole = transcribe(stream);
    for (std::size_t chunk : {1u, 3u, 7u, 64u})
        EXPECT_EQ(transcribe(stream, chunk), whole) << "reads of " << chunk << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Generators, FixtureStream,
                         ::testing::Values("rpe-receipt", "rpe-symbols", "ntp-receipt",
                                           "ntp-symbols", "ebuf-epson", "ebuf-controlid",
                                           "ebuf-tectoy", "ebuf-elgin"),
                         [](const auto& row) {
                             std::string name = row.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// What a renderer needs beyond the transcript: the data itself.
class Keep : public EventSink {
public:
    struct Seen {
        Cmd cmd;
        std::uint8_t n, m, t;
        std::string data;
    };
    void onEvent(const Event& e) override {
        seen.push_back({e.cmd, e.n, e.m, e.t, std::string(e.data)});
    }
    std::vector<Seen> seen;
};

TEST(ParserEvents, KeepDataUpToTheCapAndStayInStep) {
    const std::size_t size = kMaxCommandData + 5000;
    const std::size_t body = size + 3;
    std::string bytes = std::string("\x1d(k") + static_cast<char>(body & 0xFF) +
                        static_cast<char>(body >> 8) + "1P0" + std::string(size, '7') + "\x1bi";
    struct Sizes : EventSink {
        void onEvent(const Event& e) override {
            seen.emplace_back(e.cmd, e.offset, e.data.size(), e.declared);
        }
        std::vector<std::tuple<Cmd, std::size_t, std::size_t, std::size_t>> seen;
    } sizes;
    Parser parser(sizes);
    parser.feed(bytes);
    parser.finish();
    EXPECT_EQ(sizes.seen,
              (std::vector<std::tuple<Cmd, std::size_t, std::size_t, std::size_t>>{
                  {Cmd::QrStore, 0, kMaxCommandData - 8, size}, {Cmd::FullCut, 5 + body, 0, 0}}));
    EXPECT_EQ(transcribe(bytes).front(),
              at(0, "GS ( k fn 80 — QR store " + std::to_string(size) + " bytes"));
}

TEST(ParserEvents, CarryParametersAndData) {
    const std::string sat = samples::satPayload();
    const std::string key = samples::kAccessKey;
    Keep keep;
    Parser parser(keep);
    parser.feed(T::abreGaveta(1, 8) + T::logoNV(200) + str(T::cod128C(key)) + T::qrcode(4, sat));
    parser.finish();

    ASSERT_EQ(keep.seen.size(), 8u);
    EXPECT_EQ(keep.seen[0].cmd, Cmd::DrawerPulse);
    EXPECT_EQ(keep.seen[0].m, 1);
    EXPECT_EQ(keep.seen[0].t, 8);
    EXPECT_EQ(keep.seen[1].cmd, Cmd::NvLogo);
    EXPECT_EQ(keep.seen[1].n, 200);
    EXPECT_EQ(keep.seen[2].cmd, Cmd::Barcode);
    EXPECT_EQ(keep.seen[2].m, 73);
    EXPECT_EQ(keep.seen[2].data.substr(0, 2), "{C");
    EXPECT_EQ(keep.seen[2].data.size(), 2 + key.size() / 2);
    EXPECT_EQ(keep.seen[3].cmd, Cmd::QrModel);
    EXPECT_EQ(keep.seen[3].n, '2');
    EXPECT_EQ(keep.seen[4].n, 4); // module size
    EXPECT_EQ(keep.seen[5].n, 3); // error correction as the console sends it
    EXPECT_EQ(keep.seen[6].cmd, Cmd::QrStore);
    EXPECT_EQ(keep.seen[6].data, sat);
    EXPECT_EQ(keep.seen[7].cmd, Cmd::QrPrint);
}

TEST(ParserOffsets, CountAcrossJobs) {
    std::vector<std::size_t> unknown;
    class Sink : public EventSink {
    public:
        explicit Sink(std::vector<std::size_t>& u) : u_(u) {}
        void onEvent(const Event& e) override {
            if (e.cmd == Cmd::Unknown)
                u_.push_back(e.offset);
        }
        std::vector<std::size_t>& u_;
    } sink(unknown);
    Parser parser(sink);
    parser.feed("abc\x1b");
    parser.finish(); // the job ends inside ESC
    parser.feed("de\x07");
    parser.finish();

    EXPECT_EQ(unknown, (std::vector<std::size_t>{3, 6}));
    EXPECT_EQ(parser.offset(), 7u);
}

} // namespace
} // namespace vq371::emu::test
