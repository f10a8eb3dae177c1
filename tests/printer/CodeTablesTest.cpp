// The ESC t code tables: the number each table answers to, letters from the published charts,
// and every byte of every table standing for a character of its own.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printer/CodeTables.h"

namespace vq371::test {
namespace {

struct Letter {
    std::uint8_t number; // ESC t n
    const char* table;
    std::uint8_t byte;
    char16_t unit;
};

void PrintTo(const Letter& l, std::ostream* os) {
    *os << l.table << " byte " << int(l.byte);
}

class CodeTableLetters : public ::testing::TestWithParam<Letter> {};

TEST_P(CodeTableLetters, DecodeAsTheChartShows) {
    const Letter& l = GetParam();
    const std::optional<CodeTable> table = codeTableByNumber(l.number);
    ASSERT_TRUE(table);
    EXPECT_EQ(codeTableName(*table), l.table);
    EXPECT_EQ(int(decodeByte(*table, l.byte)), int(l.unit));
}

const Letter kLetters[] = {
    {0, "PC437", 0xC4, u'\u2500'}, // box drawing
    {0, "PC437", 0xB3, u'\u2502'},
    {0, "PC437", 0xDB, u'\u2588'},
    {0, "PC437", 0x87, u'ç'},
    {0, "PC437", 0xE1, u'ß'},
    {2, "PC850", 0x87, u'ç'},
    {2, "PC850", 0xC6, u'ã'},
    {2, "PC850", 0xE4, u'õ'},
    {2, "PC850", 0xC7, u'Ã'},
    {2, "PC850", 0xD5, u'\u0131'}, // dotless i, where PC858 has the euro
    {3, "PC860", 0x84, u'ã'},
    {3, "PC860", 0x94, u'õ'},
    {3, "PC860", 0x8E, u'Ã'},
    {3, "PC860", 0x99, u'Õ'},
    {3, "PC860", 0x80, u'Ç'},
    {3, "PC860", 0x87, u'ç'},
    {3, "PC860", 0x91, u'À'},
    {3, "PC860", 0x8C, u'Ô'},
    {4, "PC863", 0x84, u'Â'},
    {5, "PC865", 0x9B, u'ø'},
    {5, "PC865", 0xAF, u'¤'},
    {16, "WPC1252", 0x80, u'€'},
    {16, "WPC1252", 0xE7, u'ç'},
    {16, "WPC1252", 0xE3, u'ã'},
    {17, "PC866", 0x80, u'А'},
    {17, "PC866", 0xA0, u'а'},
    {17, "PC866", 0xE0, u'р'},
    {17, "PC866", 0xF0, u'Ё'},
    {18, "PC852", 0xA4, u'Ą'},
    {18, "PC852", 0x88, u'ł'},
    {18, "PC852", 0x9F, u'č'},
    {19, "PC858", 0xD5, u'€'},
    {19, "PC858", 0xC6, u'ã'},
    // Katakana, written from the published chart: the rules and boxes generators draw with,
    // the blocks, and the half-width letters.
    {1, "Katakana", 0x95, u'\u2500'},
    {1, "Katakana", 0x96, u'\u2502'},
    {1, "Katakana", 0x98, u'\u250C'},
    {1, "Katakana", 0x9B, u'\u2518'},
    {1, "Katakana", 0x8F, u'\u253C'},
    {1, "Katakana", 0xE0, u'\u2550'},
    {1, "Katakana", 0x87, u'\u2588'},
    // The user-defined page as the printers come: blanks above 7F.
    {255, "user-defined page", 0x80, u' '},
    {255, "user-defined page", 0xFF, u' '},
    {1, "Katakana", 0xB1, u'\uFF71'},
    {1, "Katakana", 0xF9, u'\u5E02'},
    {30, "TCVN-3", 0xB5, u'\u00E0'},
    {31, "TCVN-3 capitals", 0xB5, u'\u00C0'},
    // PC853 as the IBM chart shows it: Turkish, Maltese and Esperanto letters, and the middle
    // dot at EE that the library the table comes from leaves out.
    {12, "PC853", 0x98, u'İ'},
    {12, "PC853", 0xA6, u'Ğ'},
    {12, "PC853", 0xAD, u'ş'},
    {12, "PC853", 0xD5, u'ı'},
    {12, "PC853", 0xE7, u'Ħ'},
    {12, "PC853", 0x86, u'ĉ'},
    {12, "PC853", 0xEC, u'Ŭ'},
    {12, "PC853", 0xEE, u'·'},
    {12, "PC853", 0xF2, u'ℓ'},
    // PC1098 as IBM maps it: the isolated forms and the Persian digits.
    {41, "PC1098", 0x92, u'\uFE8F'}, // beh, isolated
    {41, "PC1098", 0x94, u'\uFB56'}, // peh, isolated
    {41, "PC1098", 0xF4, u'\u06F0'},
    {41, "PC1098", 0x82, u'\u060C'},
    // The Thai character codes: box drawing and Thai letters, tone marks and digits.
    {20, "Thai 42", 0x80, u'\u250C'},
    {20, "Thai 42", 0x90, u'\u0E50'},
    {20, "Thai 42", 0xA1, u'\u0E01'},
    {20, "Thai 42", 0xE0, u'\u0E48'},
    {21, "Thai 11", 0xA1, u'\u0E01'},
    {21, "Thai 11", 0x99, u'\u250C'},
    {21, "Thai 11", 0xE8, u'\u0E48'},
    {22, "Thai 13", 0xFC, u'\u2190'},
    {23, "Thai 14", 0x8B, u'\u2588'},
    {24, "Thai 16", 0x90, u'\u0E42'},
    {26, "Thai 18", 0x8C, u'\u2190'},
};

INSTANTIATE_TEST_SUITE_P(Charts, CodeTableLetters, ::testing::ValuesIn(kLetters),
                         [](const auto& p) {
                             return std::to_string(p.param.number) + "_" +
                                    std::to_string(p.param.byte);
                         });

// ESC t numbers with a table, and the codec Python (or glibc's iconv, or ICU's uconv, marked
// so) knows it by: the test asks them afresh, so a table that drifted from its source or moved
// to another number fails here.
enum class Library : std::uint8_t { Python, Iconv, Icu };
struct Source {
    std::uint8_t number;
    const char* codec;
    Library library = Library::Python;
};
const Source kSources[] = {
    {0, "cp437"},
    {2, "cp850"},
    {3, "cp860"},
    {4, "cp863"},
    {5, "cp865"},
    {11, "CP851", Library::Iconv},
    {13, "cp857"},
    {14, "cp737"},
    {15, "iso8859_7"},
    {17, "cp866"},
    {18, "cp852"},
    {19, "cp858"},
    {32, "cp720"},
    {33, "cp775"},
    {34, "cp855"},
    {35, "cp861"},
    {36, "cp862"},
    {37, "cp864"},
    {38, "cp869"},
    {39, "iso8859_2"},
    {40, "iso8859_15"},
    {41, "ibm-1098", Library::Icu},
    {42, "CP774", Library::Iconv},
    {43, "CP772", Library::Iconv},
    {44, "cp1125"},
    {45, "cp1250"},
    {46, "cp1251"},
    {47, "cp1253"},
    {48, "cp1254"},
    {49, "cp1255"},
    {50, "cp1256"},
    {51, "cp1257"},
    {52, "cp1258"},
    {53, "kz1048"},
};
// Tables from a published chart, or from an npm library the tests do not run: checked
// against a second source below; 255 is the user-defined page.
constexpr std::uint8_t kChartTables[] = {1, 12, 20, 21, 22, 23, 24, 26, 30, 31, 255};

struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};

std::string run(const std::string& command) {
    const std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    if (!pipe)
        return {};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;)
        out.append(buf, n);
    return out;
}

// Bytes 80-FF of every source's table as it decodes them, one hexadecimal code point a line
// ("-" for a byte it leaves undefined), 128 lines a table in kSources' order: one interpreter
// for them all, since starting one is slow on a busy machine.
std::vector<std::string> sourceUpperHalves() {
    std::string script = "import subprocess\n"
                         "def py(codec):\n"
                         " for b in range(128, 256):\n"
                         "  try: print('%04X' % ord(bytes([b]).decode(codec)))\n"
                         "  except UnicodeDecodeError: print('-')\n"
                         // iconv -c drops a byte it cannot convert, which leaves its line empty.
                         "def ic(name):\n"
                         " r = subprocess.run(['iconv', '-c', '-f', name, '-t', 'UTF-8'], "
                         "input=b'\\n'.join(bytes([b]) for b in range(128, 256)), "
                         "capture_output=True)\n"
                         " for c in r.stdout.decode().split('\\n'): "
                         "print('%04X' % ord(c) if len(c) == 1 else '-')\n"
                         // uconv stops at the first byte it cannot convert: one byte a run.
                         "def icu(name):\n"
                         " for b in range(128, 256):\n"
                         "  r = subprocess.run(['uconv', '-f', name, '-t', 'UTF-8', "
                         "'--to-callback', 'stop'], input=bytes([b]), capture_output=True)\n"
                         "  c = r.stdout.decode() if r.returncode == 0 else ''\n"
                         "  print('%04X' % ord(c) if len(c) == 1 else '-')\n";
    for (const Source& s : kSources) {
        const char* call = s.library == Library::Iconv ? "ic('"
                           : s.library == Library::Icu ? "icu('"
                                                       : "py('";
        script += std::string(call) + s.codec + "')\n";
    }
    std::istringstream in(run("python3 -c \"" + script + "\""));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CodeTables, EveryByteAsTheLibraryDecodesIt) {
    const std::vector<std::string> expected = sourceUpperHalves();
    ASSERT_EQ(expected.size(), 128 * std::size(kSources));
    for (std::size_t i = 0; i < std::size(kSources); ++i) {
        const Source& s = kSources[i];
        const std::optional<CodeTable> table = codeTableByNumber(s.number);
        ASSERT_TRUE(table) << s.codec;
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const std::string& want = expected[i * 128 + b - 0x80];
            const char16_t got = decodeByte(*table, static_cast<std::uint8_t>(b));
            const bool control = want != "-" && std::stoi(want, nullptr, 16) >= 0x80 &&
                                 std::stoi(want, nullptr, 16) < 0xA0;
            if (want == "-" || control) {
                EXPECT_FALSE(characterBytes(*table)[b]) << s.codec << " byte " << b;
            } else {
                EXPECT_EQ(int(got), std::stoi(want, nullptr, 16)) << s.codec << " byte " << b;
                EXPECT_TRUE(characterBytes(*table)[b]) << s.codec << " byte " << b;
            }
        }
        for (unsigned b = 0x20; b < 0x7F; ++b)
            EXPECT_EQ(int(decodeByte(*table, static_cast<std::uint8_t>(b))), int(b)) << s.codec;
    }
}

TEST(CodeTables, NumbersWithoutATableSelectNothing) {
    for (unsigned n = 0; n < 256; ++n) {
        const bool known = n == 16 ||
                           std::any_of(std::begin(kSources), std::end(kSources),
                                       [n](const Source& s) { return s.number == n; }) ||
                           std::find(std::begin(kChartTables), std::end(kChartTables), n) !=
                               std::end(kChartTables);
        EXPECT_EQ(codeTableByNumber(static_cast<std::uint8_t>(n)).has_value(), known) << n;
    }
}

// What Python's codec decodes each byte from..FF to, "-" for a byte it leaves undefined.
std::vector<std::string> pythonDecodes(const char* codec, unsigned from) {
    std::istringstream in(run("python3 -c \"import sys\nfor b in range(" + std::to_string(from) +
                              ", 256):\n try: print('%04X' % ord(bytes([b]).decode('" + codec +
                              "')))\n except UnicodeDecodeError: print('-')\""));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Code page 853 was made to hold ISO 8859-3: every character of it is somewhere in table 12.
TEST(CodeTables, Pc853HoldsEveryCharacterOfIso8859_3) {
    const std::vector<std::string> latin3 = pythonDecodes("iso8859_3", 0xA0);
    ASSERT_EQ(latin3.size(), 0x60u);
    const std::optional<CodeTable> table = codeTableByNumber(12);
    ASSERT_TRUE(table);
    std::vector<char16_t> pc853;
    for (unsigned b = 0x80; b < 0x100; ++b)
        pc853.push_back(decodeByte(*table, static_cast<std::uint8_t>(b)));
    int held = 0;
    for (const std::string& unit : latin3) {
        if (unit == "-")
            continue;
        const auto u = static_cast<char16_t>(std::stoi(unit, nullptr, 16));
        EXPECT_NE(std::find(pc853.begin(), pc853.end(), u), pc853.end()) << "U+" << unit;
        ++held;
    }
    EXPECT_EQ(held, 96 - 7); // ISO 8859-3 leaves seven bytes free
}

// The Thai character codes 11, 13, 14, 16 and 18 keep TIS-620's letters, vowels and tone
// marks where TIS-620 has them, but for the cells where the printer keeps another shape.
struct ThaiLayout {
    std::uint8_t number;
    std::vector<std::uint8_t> otherShapes;
};
const ThaiLayout kThaiLayouts[] = {
    {21, {0xFB}}, {22, {}}, {23, {0xFA, 0xFB}}, {24, {0xEE, 0xFA, 0xFB}}, {26, {0xEE, 0xFA, 0xFB}},
};

TEST(CodeTables, ThaiTablesKeepTis620Letters) {
    const std::vector<std::string> tis = pythonDecodes("tis_620", 0xA1);
    ASSERT_EQ(tis.size(), 0x5Fu);
    for (const ThaiLayout& t : kThaiLayouts) {
        const std::optional<CodeTable> table = codeTableByNumber(t.number);
        ASSERT_TRUE(table) << int(t.number);
        for (unsigned b = 0xA1; b <= 0xFB; ++b) {
            const std::string& want = tis[b - 0xA1];
            if (want == "-" || std::count(t.otherShapes.begin(), t.otherShapes.end(), b))
                continue;
            EXPECT_EQ(int(decodeByte(*table, static_cast<std::uint8_t>(b))),
                      std::stoi(want, nullptr, 16))
                << codeTableName(*table) << " byte " << b;
        }
    }
}

TEST(CodeTables, DecodesAPortugueseLineInPc860) {
    EXPECT_EQ(decode(CodeTable::Pc860, "Cora\x87\x84o, p\x84o e a\x87\x94"
                                       "es"),
              u"Coração, pão e açõ"
              u"es");
}

// A table prints as characters exactly the bytes it decodes to a character (no control, no
// U+FFFD); the parser reads the others as commands, so the two may never disagree.
TEST(CodeTableCharacters, AreTheBytesThatDecodeToNoControl) {
    for (unsigned n = 0; n < 256; ++n) {
        const std::optional<CodeTable> table = codeTableByNumber(static_cast<std::uint8_t>(n));
        if (!table)
            continue;
        const std::array<bool, 256>& characters = characterBytes(*table);
        for (unsigned b = 0; b < 256; ++b) {
            const char16_t u = decodeByte(*table, static_cast<std::uint8_t>(b));
            const bool control = u < 0x20 || (u >= 0x7F && u < 0xA0) || u == u'\uFFFD';
            EXPECT_EQ(characters[b], !control) << codeTableName(*table) << " byte " << b;
        }
    }
}

} // namespace
} // namespace vq371::test
