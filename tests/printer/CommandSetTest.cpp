// The command set's bytes, case by case: every builder, its parameters' edge cases and the status
// byte tests.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "printer/Bytes.h"
#include "printer/Conversion.h"
#include "printer/VQ371.h"

namespace vq371::test {
namespace {

using T = TVQ371;

// Each row pairs a builder, called lazily through build, with the exact bytes it must give; name
// doubles as the test's suffix, so it may hold only letters, digits and underscores.
struct ByteCase {
    std::string name;
    std::function<Bytes()> build;
    Bytes expected;
};

// GoogleTest prints a failing parameter through this overload, so a failure shows the row's name
// instead of a dump of the lambda and byte buffer.
void PrintTo(const ByteCase& c, std::ostream* os) {
    *os << c.name;
}

// Concatenates unit n times; n of zero gives an empty string.
std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += unit;
    return s;
}

// n printable characters "ABC...": distinct, so a wrong split point shows.
std::string letters(std::size_t n) {
    // Position i gets 'A' + i % 26, so after Z the run starts again at A: letters(31) ends in
    // ABCDE.
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>('A' + i % 26);
    return s;
}

// Expected bytes of one set-B barcode command: three fixed bytes, the count byte, two more fixed
// bytes, then data as ASCII. Callers pass data length plus 2, as in cod128B_10, where ten digits
// give 0C.
Bytes code128B(std::string_view data, std::uint8_t count) {
    return concat({hex("1D 6B 49"), {count}, hex("7B 42"), ascii(data)});
}

// Forty-four characters: cod128B splits it 22 and 22, each half with count 22 + 2 = 0x18.
const std::string k44B = "02019000000000000000099000000000000000020190";
// Forty-four digits make 22 pairs, so cod128C gives count 22 + 2 = 0x18 and 6 + 22 = 28 bytes.
const std::string k44C = "01234567890123456789012345678901234567891234";
const std::string kTotal = "TOTAL R$                 2000,00";

std::vector<ByteCase> cases() {
    // Lengths 30 to 37 straddle the split: 30 stays one command, and from 31 up the text goes into
    // two commands.
    const std::string l30 = letters(30), l31 = letters(31), l32 = letters(32), l33 = letters(33),
                      l35 = letters(35), l37 = letters(37);
    // Numbers that do not fit the byte show what narrowing gives: justify(306) keeps 306 - 256 =
    // 50 = 0x32, and -1 becomes FF.
    std::vector<ByteCase> v = {
        // text and layout
        {"justify_48", [] { return bytesOf(T::justify(48)); }, hex("1B 61 30")},
        {"justify_49", [] { return bytesOf(T::justify(49)); }, hex("1B 61 31")},
        {"justify_0", [] { return bytesOf(T::justify(0)); }, hex("1B 61 00")},
        {"justify_306_low_bits", [] { return bytesOf(T::justify(306)); }, hex("1B 61 32")},
        {"justify_minus1", [] { return bytesOf(T::justify(-1)); }, hex("1B 61 FF")},
        {"printMode_empty", [] { return bytesOf(T::printMode("", "")); }, hex("1B 21")},
        {"printMode_total", [] { return bytesOf(T::printMode(kTotal, "1")); },
         concat({hex("1B 21 31"), ascii(kTotal)})},
        {"printMode_bit_before_text", [] { return bytesOf(T::printMode("x", "ab")); },
         hex("1B 21 61 62 78")},
        {"printMode_copies_nul_and_high",
         [] { return bytesOf(T::printMode(std::string("\0\xE7", 2), std::string("\x80\0", 2))); },
         hex("1B 21 80 00 00 E7")},
        {"textoNegrito_empty", [] { return bytesOf(T::textoNegrito(u"")); },
         hex("1B 21 00 1B 47 FF 1B 47 00")},
        {"textoNegrito_text", [] { return bytesOf(T::textoNegrito(u"Ação")); },
         hex("1B 21 00 1B 47 FF 41 E7 E3 6F 1B 47 00")},
        {"textoNegrito_unrepresentable_only_that_unit",
         [] { return bytesOf(T::textoNegrito(u"a\u0100\u20AC\u2603\u0142b")); },
         hex("1B 21 00 1B 47 FF 61 41 80 3F 6C 62 1B 47 00")},
        {"textoNegrito_surrogate_pair", [] { return bytesOf(T::textoNegrito(u"\U0001F600")); },
         hex("1B 21 00 1B 47 FF 3F 3F 1B 47 00")},
        {"modoSublinhado_49", [] { return bytesOf(T::modoSublinhado(49)); }, hex("1B 2D 31")},
        {"modoSublinhado_48", [] { return bytesOf(T::modoSublinhado(48)); }, hex("1B 2D 30")},
        {"espacamentoCustom_200", [] { return bytesOf(T::espacamentoCustom(200)); },
         hex("1B 33 C8")},
        {"espacamentoCustom_65", [] { return bytesOf(T::espacamentoCustom(65)); }, hex("1B 33 41")},
        {"espacamentoCustom_0", [] { return bytesOf(T::espacamentoCustom(0)); }, hex("1B 33 00")},
        // A number placed as a 16-bit character beyond 0-127 and 160-255: whatever narrowing gives
        // for the low 16 bits.
        {"unit_128_is_not_1252", [] { return bytesOf(T::espacamentoCustom(128)); },
         hex("1B 33 3F")},
        {"unit_159_is_not_1252", [] { return bytesOf(T::espacamentoCustom(159)); },
         hex("1B 33 3F")},
        {"unit_0x81_undefined_byte_kept", [] { return bytesOf(T::espacamentoCustom(0x81)); },
         hex("1B 33 81")},
        {"unit_euro_sign", [] { return bytesOf(T::espacamentoCustom(0x20AC)); }, hex("1B 33 80")},
        {"unit_A_macron", [] { return bytesOf(T::espacamentoCustom(0x100)); }, hex("1B 33 41")},
        {"unit_low_16_bits", [] { return bytesOf(T::espacamentoCustom(0x10041)); },
         hex("1B 33 41")},
        {"unit_minus1", [] { return bytesOf(T::modoSublinhado(-1)); }, hex("1B 2D 3F")},
        // paper, drawer, logo, page mode
        {"cortePapel", [] { return bytesOf(T::cortePapel()); }, hex("1B 6D")},
        {"abreGaveta_0_4", [] { return bytesOf(T::abreGaveta(0, 4)); }, hex("10 14 01 00 04")},
        {"abreGaveta_1_8", [] { return bytesOf(T::abreGaveta(1, 8)); }, hex("10 14 01 01 08")},
        {"abreGaveta_0_200", [] { return bytesOf(T::abreGaveta(0, 200)); }, hex("10 14 01 00 C8")},
        {"logoNV_1", [] { return bytesOf(T::logoNV(1)); }, hex("1C 70 01 00")},
        {"logoNV_0", [] { return bytesOf(T::logoNV(0)); }, hex("1C 70 00 00")},
        {"logoNV_257", [] { return bytesOf(T::logoNV(257)); }, hex("1C 70 01 00")},
        {"logoNV_200", [] { return bytesOf(T::logoNV(200)); }, hex("1C 70 C8 00")},
        {"logoNV_128", [] { return bytesOf(T::logoNV(128)); }, hex("1C 70 80 00")},
        {"logoNV_minus1", [] { return bytesOf(T::logoNV(-1)); }, hex("1C 70 FF 00")},
        {"printMemory", [] { return bytesOf(T::printMemory()); }, hex("1B 0C")},
        {"desligaModoPagina", [] { return bytesOf(T::desligaModoPagina()); }, hex("1B 53")},
        // barcodes
        {"setHeightCode_50", [] { return bytesOf(T::setHeightCode(50)); }, hex("1D 68 32")},
        {"setHeightCode_300", [] { return bytesOf(T::setHeightCode(300)); }, hex("1D 68 2C")},
        {"setWidthCode_2", [] { return bytesOf(T::setWidthCode(2)); }, hex("1D 77 02")},
        {"setWidthCode_minus1", [] { return bytesOf(T::setWidthCode(-1)); }, hex("1D 77 FF")},
        {"codEAN13", [] { return bytesOf(T::codEAN13("123456789012")); },
         hex("1D 6B 02 31 32 33 34 35 36 37 38 39 30 31 32 00")},
        {"codUPCA", [] { return bytesOf(T::codUPCA("12345678901")); },
         hex("1D 6B 00 31 32 33 34 35 36 37 38 39 30 31 00")},
        {"codUPCA_empty", [] { return bytesOf(T::codUPCA("")); }, hex("1D 6B 00 00")},
        {"codEAN8", [] { return bytesOf(T::codEAN8("1234567")); },
         hex("1D 6B 03 31 32 33 34 35 36 37 00")},
        {"codEAN8_bytes_unchanged", [] { return bytesOf(T::codEAN8(std::string("\0\xFF", 2))); },
         hex("1D 6B 03 00 FF 00")},
        {"cod128B_10", [] { return bytesOf(T::cod128B("0123456789")); },
         hex("1D 6B 49 0C 7B 42 30 31 32 33 34 35 36 37 38 39")},
        {"cod128B_empty", [] { return bytesOf(T::cod128B("")); }, hex("1D 6B 49 02 7B 42")},
        {"cod128B_30_one_command", [l30] { return bytesOf(T::cod128B(l30)); }, code128B(l30, 0x20)},
        {"cod128B_31_splits_16_15", [l31] { return bytesOf(T::cod128B(l31)); },
         concat({code128B(l31.substr(0, 16), 0x12), code128B(l31.substr(16), 0x11)})},
        {"cod128B_32_splits_16_16", [l32] { return bytesOf(T::cod128B(l32)); },
         concat({code128B(l32.substr(0, 16), 0x12), code128B(l32.substr(16), 0x12)})},
        {"cod128B_33_splits_16_17", [l33] { return bytesOf(T::cod128B(l33)); },
         concat({code128B(l33.substr(0, 16), 0x12), code128B(l33.substr(16), 0x13)})},
        {"cod128B_35_splits_18_17", [l35] { return bytesOf(T::cod128B(l35)); },
         concat({code128B(l35.substr(0, 18), 0x14), code128B(l35.substr(18), 0x13)})},
        {"cod128B_37_splits_18_19", [l37] { return bytesOf(T::cod128B(l37)); },
         concat({code128B(l37.substr(0, 18), 0x14), code128B(l37.substr(18), 0x15)})},
        {"cod128B_44_sample", [] { return bytesOf(T::cod128B(k44B)); },
         concat({code128B(k44B.substr(0, 22), 0x18), code128B(k44B.substr(22), 0x18)})},
        {"cod128B_high_bytes_unchanged",
         [] { return bytesOf(T::cod128B(std::string("\0\x80\x81\x8D\x9F\xA0\xE7\xFF", 8))); },
         hex("1D 6B 49 0A 7B 42 00 80 81 8D 9F A0 E7 FF")},
        {"cod128C_12345", [] { return bytesOf(T::cod128C("12345")); },
         hex("1D 6B 49 05 7B 43 01 17 2D")},
        {"cod128C_44_sample", [] { return bytesOf(T::cod128C(k44C)); },
         hex("1D 6B 49 18 7B 43 01 17 2D 43 59 01 17 2D 43 59 01 17 2D 43 59 01 17 2D 43 59 0C "
             "22")},
        {"cod128C_empty", [] { return bytesOf(T::cod128C("")); }, Bytes{}},
        {"cod128C_one_digit_padded", [] { return bytesOf(T::cod128C("7")); },
         hex("1D 6B 49 03 7B 43 07")},
        {"cod128C_00_and_99", [] { return bytesOf(T::cod128C("0099")); },
         hex("1D 6B 49 04 7B 43 00 63")},
        {"cod128C_blank_pair_accepted", [] { return bytesOf(T::cod128C(" 7")); },
         hex("1D 6B 49 03 7B 43 07")},
        {"cod128C_signed_pairs_low_bits", [] { return bytesOf(T::cod128C("+7-1")); },
         hex("1D 6B 49 04 7B 43 07 FF")},
        // QR code
        {"qrcode_4_empty", [] { return bytesOf(T::qrcode(4, "")); },
         hex("1D 28 6B 04 00 31 41 32 00  1D 28 6B 03 00 31 43 04  1D 28 6B 03 00 31 45 03  "
             "1D 28 6B 03 00 31 50 30  1D 28 6B 03 00 31 51 30")},
        {"qrcode_data_unchanged",
         [] { return bytesOf(T::qrcode(4, std::string("A\0\x80\xFF", 4))); },
         hex("1D 28 6B 04 00 31 41 32 00  1D 28 6B 03 00 31 43 04  1D 28 6B 03 00 31 45 03  "
             "1D 28 6B 07 00 31 50 30  41 00 80 FF  1D 28 6B 03 00 31 51 30")},
        // status
        {"getStatusDrawer", [] { return bytesOf(T::getStatusDrawer()); }, hex("10 04 01")},
        {"getStatusBotaoFeed", [] { return bytesOf(T::getStatusBotaoFeed()); }, hex("10 04 02")},
        {"getStatusTampa", [] { return bytesOf(T::getStatusTampa()); }, hex("10 04 02")},
        {"getStatusPapel", [] { return bytesOf(T::getStatusPapel()); }, hex("10 04 04")},
    };
    // The table is built once, when INSTANTIATE_TEST_SUITE_P below registers the cases.
    return v;
}

// One test instance per ByteCase row from cases().
class CommandBytesTest : public ::testing::TestWithParam<ByteCase> {};

// Compares show() renderings rather than raw Bytes, so a mismatch prints as two readable hex
// lines.
TEST_P(CommandBytesTest, GivesTheTableBytes) {
    // GetParam() gives the current row of the cases() table.
    const ByteCase& c = GetParam();
    // The first of two builds; the second, below, must equal this one.
    const Bytes got = c.build();
    EXPECT_EQ(show(got), show(c.expected));
    // A second call gives the same bytes: nothing is kept between calls.
    EXPECT_EQ(c.build(), got);
}

// The lambda names each instance after its row, so rows must keep distinct names.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandBytesTest, ::testing::ValuesIn(cases()),
                         [](const auto& test) { return test.param.name; });

// ---- text and layout ---------------------------------------------------------------------

TEST(TextoCondensado, EmptyGivesNineUnits) {
    // Nine 16-bit units around empty text: six before the text, three after.
    const Text16 expected = {0x1B, 0x21, 0x00, 0x1B, 0x4D, 0x01, 0x1B, 0x4D, 0x00};
    EXPECT_EQ(T::textoCondensado(u""), expected);
}

// Text stays as 16-bit units: characters that code page 1252 lacks pass unchanged.
TEST(TextoCondensado, StaysSixteenBit) {
    // One 16-bit unit beyond Latin-1 and one beyond it too, so any narrowing would show.
    const Text16 got = T::textoCondensado(u"\u0142\u20AC");
    // Eleven units are the nine of the empty case plus the two text units.
    ASSERT_EQ(got.size(), 11u);
    // The text sits right after the six leading units, at positions 6 and 7.
    EXPECT_EQ(got.substr(6, 2), u"\u0142\u20AC");
}

// Numbers 128 to 159 are skipped: the table shows 128 and 159 becoming 3F while 0x81 stays 81, so
// no single value-for-value rule holds there.
TEST(NumberAsUnit, ValuesThatPassUnchangedOnCodePage1252) {
    for (int n = 0; n <= 255; ++n) {
        if (n >= 128 && n < 160)
            continue;
        // Every number checked stands at index 2 of a three-byte command.
        const CommandString s = T::espacamentoCustom(n);
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(static_cast<std::uint8_t>(s[2]), n) << n;
        EXPECT_EQ(static_cast<std::uint8_t>(T::modoSublinhado(n)[2]), n) << n;
        // Index 3 of abreGaveta holds its first argument, as in "10 14 01 00 04" for (0, 4).
        EXPECT_EQ(static_cast<std::uint8_t>(T::abreGaveta(n, n)[3]), n) << n;
    }
}

// ---- paper, drawer, logo and page mode -----------------------------------------------------

TEST(NumberAsChar8, LogoNVGivesEveryByteBack) {
    // The range spans four wraps of a byte, so narrowing is checked for negatives and values above
    // 255: -1 gives FF, 257 gives 01.
    for (int n = -512; n < 512; ++n) {
        const CommandString s = T::logoNV(n);
        ASSERT_EQ(s.size(), 4u);
        EXPECT_EQ(static_cast<std::uint8_t>(s[2]), static_cast<std::uint8_t>(n)) << n;
        // The fourth byte does not depend on n.
        EXPECT_EQ(s[3], '\0');
    }
}

// ---- barcodes ------------------------------------------------------------------------------

TEST(Cod128B, EveryByteOfCodPassesUnchanged) {
    // Chunks of at most 30 bytes stay under the split, so each is one command; starts run 0, 30,
    // ..., 240, and the last chunk holds 240 to 255, 16 bytes.
    for (int start = 0; start < 256; start += 30) {
        std::string cod;
        // Includes NUL and bytes at and above 0x80, all of which must pass as they are.
        for (int b = start; b < start + 30 && b < 256; ++b)
            cod += static_cast<char>(b);
        const Bytes got = bytesOf(T::cod128B(cod));
        // Expected count is chunk size plus 2, e.g. 0x20 for a full 30-byte chunk.
        EXPECT_EQ(show(got), show(code128B(cod, static_cast<std::uint8_t>(cod.size() + 2))));
    }
}

TEST(Cod128B, SampleIs56Bytes) {
    // Two commands of 6 fixed bytes plus 22 data bytes each: 2 × 28 = 56.
    EXPECT_EQ(T::cod128B(k44B).size(), 56u);
}

TEST(Cod128B, SplitsLongTextWhereItsHalfRoundsToEven) {
    // {length, length of the first barcode}: an odd length's half goes to its even neighbour.
    const std::vector<std::pair<std::size_t, std::size_t>> splits = {
        {34, 17}, {36, 18},  {39, 20},  {41, 20},  {43, 22},   {45, 22},
        {99, 50}, {101, 50}, {120, 60}, {121, 60}, {249, 124}, {250, 125},
    };
    // For odd lengths the half is rounded to even: 33 gives 16.5, so 16, while 35 gives 17.5, so
    // 18. Even lengths split exactly: 250 gives 125.
    for (const auto& [len, first] : splits) {
        const std::string cod = letters(len);
        // Each half's count is its own length plus 2, e.g. 99 gives 50 and 49, counts 0x34 and
        // 0x33.
        const Bytes expected =
            concat({code128B(cod.substr(0, first), static_cast<std::uint8_t>(first + 2)),
                    code128B(cod.substr(first), static_cast<std::uint8_t>(len - first + 2))});
        // Streaming len names the failing length, since every row uses the same letter pattern.
        EXPECT_EQ(show(bytesOf(T::cod128B(cod))), show(expected)) << len;
    }
}

TEST(Cod128C, SampleIs28Bytes) {
    // Six fixed bytes and one byte for each of the 22 digit pairs.
    EXPECT_EQ(T::cod128C(k44C).size(), 28u);
}

// Builds pairs "00" to "99"; for n = 7 the pair is "07", which must become the value byte 7.
TEST(Cod128C, EveryDigitPairGivesItsValue) {
    for (int n = 0; n <= 99; ++n) {
        // Tens digit, then ones digit.
        const std::string pair = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
        const CommandBytes got = T::cod128C(pair);
        // One pair gives 6 fixed bytes and one value byte, read at index 6.
        ASSERT_EQ(got.size(), 7u);
        EXPECT_EQ(got[6], n) << pair;
    }
}

TEST(Cod128C, CountByteKeepsLowEightBits) {
    // 254 repeats of "12" make 508 digits.
    const CommandBytes got = T::cod128C(repeat("12", 254)); // 254 pairs: count 256 -> 00
    // Six fixed bytes plus 254 value bytes.
    ASSERT_EQ(got.size(), 260u);
    EXPECT_EQ(got[3], 0x00);
}

// One input that cod128C must refuse, with the exact what() text it must raise.
struct BadPair {
    std::string name;
    std::string cod;
    std::string what;
};

// Lets failure output name the row rather than dump its strings.
void PrintTo(const BadPair& c, std::ostream* os) {
    *os << c.name;
}

// Parameterised over the BadPair rows given below.
class Cod128CRejects : public ::testing::TestWithParam<BadPair> {};

// Catches only ConversionError; any other exception escapes the body and GoogleTest counts it as a
// failure.
TEST_P(Cod128CRejects, RaisesTheConversionErrorOfThePair) {
    // The current BadPair row.
    const BadPair& c = GetParam();
    try {
        (void)T::cod128C(c.cod);
        // Reached only when cod128C returned without throwing.
        FAIL() << "no ConversionError for " << c.cod;
    } catch (const ConversionError& e) {
        // Compares text, not pointers, so the message must match byte for byte.
        EXPECT_STREQ(e.what(), c.what.c_str());
    }
}

// The message quotes only the offending pair, not the whole input: "12341a56" reports "1a". An
// odd-length input is checked after a leading 0 is added: "a" reports "0a". The byte E7 is read as
// code page 1252 and quoted in UTF-8.
INSTANTIATE_TEST_SUITE_P(Pairs, Cod128CRejects,
                         ::testing::ValuesIn(std::vector<BadPair>{
                             {"letter", "1a", "'1a' is not a valid integer value"},
                             {"later_pair", "12341a56", "'1a' is not a valid integer value"},
                             {"padded_odd_length", "a", "'0a' is not a valid integer value"},
                             {"trailing_blank", "1 ", "'1 ' is not a valid integer value"},
                             {"sign_alone", "0-", "'0-' is not a valid integer value"},
                             {"two_blanks", "  ", "'  ' is not a valid integer value"},
                             {"cedilla_in_utf8",
                              "\xE7"
                              "1",
                              "'\xC3\xA7"
                              "1' is not a valid integer value"},
                         }),
                         [](const auto& test) { return test.param.name; });

// ---- QR code -------------------------------------------------------------------------------

std::uint8_t moduleSize(std::int8_t tamanho) {
    // Index 16 is the last byte of the second block: the first block takes indices 0 to 8 and the
    // second 9 to 16, as in qrcode_4_empty, where it is 04.
    return static_cast<std::uint8_t>(T::qrcode(tamanho, "")[16]);
}

TEST(Qrcode, ModuleSizeIsRemainderBy17) {
    // The value stands as given while it is below 17.
    EXPECT_EQ(moduleSize(4), 0x04);
    EXPECT_EQ(moduleSize(0), 0x00);
    EXPECT_EQ(moduleSize(16), 0x10);
    // Here 17 % 17 = 0.
    EXPECT_EQ(moduleSize(17), 0x00);
    EXPECT_EQ(moduleSize(20), 0x03);
    // Here 127 = 7 × 17 + 8.
    EXPECT_EQ(moduleSize(127), 0x08);
    // Truncating division: a negative size gives a negative remainder, placed as a 16-bit
    // character FFF0-FFFF, which code page 1252 lacks; zero stays zero.
    EXPECT_EQ(moduleSize(-17), 0x00);
    EXPECT_EQ(moduleSize(-1), 0x3F);
    // Here -128 % 17 = -9, as a 16-bit unit FFF7, which code page 1252 lacks as well.
    EXPECT_EQ(moduleSize(-128), 0x3F);
}

// Every signed 8-bit size is tried; three text bytes give 41 + 3 = 44.
TEST(Qrcode, EveryCallIs41BytesPlusTextWithErrorLevel03) {
    for (int t = -128; t <= 127; ++t) {
        const CommandString q = T::qrcode(static_cast<std::int8_t>(t), "abc");
        ASSERT_EQ(q.size(), 44u);
        // Index 24 is the last byte of the third block, 17 to 24, and no size changes it.
        EXPECT_EQ(q[24], '\x03') << t;
    }
}

// Text length, then the two length bytes the fourth block must carry for it.
struct StoreLength {
    std::size_t textLength;
    std::uint8_t pL, pH;
};

// The fourth block starts at index 25, with its length at 28 and 29 and the text from 33. The
// value is text length plus 3, low byte first: 253 + 3 = 256 gives 00 01, 65533 + 3 = 65536 wraps
// to 00 00, and 65800 + 3 = 0x1010B keeps 0B 01.
TEST(Qrcode, StoreLengthIsTextPlusThreeLittleEndian) {
    for (const StoreLength& c : std::vector<StoreLength>{{0, 0x03, 0x00},
                                                         {252, 0xFF, 0x00},
                                                         {253, 0x00, 0x01},
                                                         {300, 0x2F, 0x01},
                                                         {343, 0x5A, 0x01},
                                                         {412, 0x9F, 0x01},
                                                         {65532, 0xFF, 0xFF},
                                                         {65533, 0x00, 0x00},
                                                         {65800, 0x0B, 0x01}}) {
        const std::string texto(c.textLength, 'x');
        const CommandString q = T::qrcode(4, texto);
        // Only the text adds bytes to the 41 fixed ones, however long it is.
        ASSERT_EQ(q.size(), 41 + c.textLength);
        EXPECT_EQ(static_cast<std::uint8_t>(q[28]), c.pL) << c.textLength;
        EXPECT_EQ(static_cast<std::uint8_t>(q[29]), c.pH) << c.textLength;
        // The text must stand right after the fourth block's eight bytes, untouched.
        EXPECT_EQ(q.compare(33, c.textLength, texto), 0);
    }
}

TEST(Qrcode, EveryByteOfTextStandsUnchanged) {
    std::string texto;
    for (int b = 0; b < 256; ++b)
        texto += static_cast<char>(b);
    const CommandString q = T::qrcode(4, texto);
    // Fixed part plus 256 text bytes.
    ASSERT_EQ(q.size(), 41u + 256u);
    EXPECT_EQ(q.substr(33, 256), texto);
    // Here 256 + 3 = 259 = 0x103, so the length bytes read 03 01.
    EXPECT_EQ(show(bytesOf(q.substr(25, 8))), "1D 28 6B 03 01 31 50 30");
    // Index 289 = 33 + 256 starts the last block, unchanged by the text before it.
    EXPECT_EQ(show(bytesOf(q.substr(289))), "1D 28 6B 03 00 31 51 30");
}

// ---- status --------------------------------------------------------------------------------

struct StatusCase {
    // The row's name, used for the instance name and the failure output.
    std::string name;
    // One of the status checks, taken as a plain function pointer.
    bool (*test)(std::int32_t);
    // The status value handed to the check.
    std::int32_t status;
    // What the check must return for status.
    bool expected;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusTest : public ::testing::TestWithParam<StatusCase> {};

// Each row runs its own check on its own status value.
TEST_P(StatusTest, Decides) {
    const StatusCase& c = GetParam();
    EXPECT_EQ(c.test(c.status), c.expected);
}

// Rows in pairs show which bits count: drawer 278 = 22 + 256 is false while 22 is true, so the
// check looks at the whole integer; lid 310 = 54 + 256 is true while 54 is false; feed 58 and 250
// stay true like 26.
INSTANTIATE_TEST_SUITE_P(StatusBits, StatusTest,
                         ::testing::ValuesIn(std::vector<StatusCase>{
                             {"drawer_22", T::statusDrawerOn, 22, true},
                             {"drawer_23", T::statusDrawerOn, 23, false},
                             {"drawer_278_whole_integer", T::statusDrawerOn, 278, false},
                             {"drawer_0", T::statusDrawerOn, 0, false},
                             {"feed_26", T::statusBotaoFeedPressed, 26, true},
                             {"feed_58_bit5_masked", T::statusBotaoFeedPressed, 58, true},
                             {"feed_250_high_bits_masked", T::statusBotaoFeedPressed, 0xFA, true},
                             {"feed_30_lid_bit_set", T::statusBotaoFeedPressed, 30, false},
                             {"feed_0", T::statusBotaoFeedPressed, 0, false},
                             {"lid_54", T::statusTampa, 54, false},
                             {"lid_22", T::statusTampa, 22, true},
                             {"lid_0", T::statusTampa, 0, true},
                             {"lid_310_whole_integer", T::statusTampa, 54 + 256, true},
                             {"paper_114", T::statusPapel, 114, false},
                             {"paper_126_near_end_bits", T::statusPapel, 126, false},
                             {"paper_242_bit7", T::statusPapel, 242, false},
                             {"paper_18", T::statusPapel, 18, true},
                             {"paper_0", T::statusPapel, 0, true},
                             {"paper_115_bit0", T::statusPapel, 115, true},
                         }),
                         [](const auto& test) { return test.param.name; });

// Status queries carry no state between calls, so repeated calls compare equal.
TEST(StatusQueries, EqualOnEveryCall) {
    EXPECT_EQ(T::getStatusDrawer(), T::getStatusDrawer());
    EXPECT_EQ(T::getStatusPapel(), T::getStatusPapel());
    // The feed and lid queries give the same bytes, 10 04 02 in the table.
    EXPECT_EQ(T::getStatusBotaoFeed(), T::getStatusTampa());
    for (const CommandString& q :
         {T::getStatusDrawer(), T::getStatusBotaoFeed(), T::getStatusTampa(), T::getStatusPapel()})
        EXPECT_EQ(q.size(), 3u);
}

} // namespace
} // namespace vq371::test
