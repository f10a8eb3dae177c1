// StrToInt's accept and reject table, and the conversion error's text.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "printer/Conversion.h"

namespace vq371::test {
namespace {

// One StrToInt input with the value it must give, or no value when it must throw.
struct IntCase {
    std::string name;
    // Text16 holds 16-bit units, so digits and blanks beyond ASCII can be tried.
    Text16 text;
    std::optional<std::int32_t> value; // nullopt: rejected
};

// Makes failures print the row name instead of the 16-bit text.
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << c.name;
}

// Parameterised over the IntCase rows below.
class StrToIntTable : public ::testing::TestWithParam<IntCase> {};

// Rows with a value must parse to exactly that value; rows without one must throw ConversionError
// and nothing else.
TEST_P(StrToIntTable, AcceptsOrRejects) {
    // The current IntCase row.
    const IntCase& c = GetParam();
    if (c.value) {
        // Exact equality, so a wrong sign or lost digits fail.
        EXPECT_EQ(StrToInt(c.text), *c.value);
    } else {
        // The void cast drops the result; only the exception type matters.
        EXPECT_THROW((void)StrToInt(c.text), ConversionError);
    }
}

// Leading spaces and one sign are accepted, then only ASCII digits up to the end, within int32.
// Tabs, trailing or inner blanks, hex prefixes, a decimal point and digits of other scripts are
// refused. nul_after is brace-built because a literal would end at its NUL.
INSTANTIATE_TEST_SUITE_P(Cases, StrToIntTable,
                         ::testing::ValuesIn(std::vector<IntCase>{
                             {"zero", u"0", 0},
                             {"fifty", u"50", 50},
                             {"leading_zeros", u"0000000000000000000042", 42},
                             {"leading_blanks", u"   7", 7},
                             {"plus", u"+12", 12},
                             {"minus", u"-12", -12},
                             {"blanks_then_sign", u"  -3", -3},
                             {"max", u"2147483647", 2147483647},
                             {"min", u"-2147483648", INT32_MIN},
                             {"minus_zero", u"-0", 0},
                             {"empty", u"", std::nullopt},
                             {"blanks_only", u"   ", std::nullopt},
                             {"sign_only", u"-", std::nullopt},
                             {"plus_only", u"+", std::nullopt},
                             {"double_sign", u"--1", std::nullopt},
                             {"blank_after_sign", u"- 1", std::nullopt},
                             {"trailing_blank", u"1 ", std::nullopt},
                             {"trailing_letter", u"12a", std::nullopt},
                             {"inner_blank", u"1 2", std::nullopt},
                             {"overflow", u"2147483648", std::nullopt},
                             {"underflow", u"-2147483649", std::nullopt},
                             {"huge", u"99999999999999999999999", std::nullopt},
                             {"hex_prefix", u"0x10", std::nullopt},
                             {"dollar_hex", u"$10", std::nullopt},
                             {"decimal_point", u"1.0", std::nullopt},
                             {"tab", u"\t1", std::nullopt},
                             {"nul_after", Text16{u'1', u'\0'}, std::nullopt},
                             {"fullwidth_digit", u"\uFF11", std::nullopt},
                             {"arabic_indic_digit", u"\u0661", std::nullopt},
                         }),
                         [](const auto& test) { return test.param.name; });

// The message quotes the whole input, with its outer blanks, re-encoded from 16-bit units to
// UTF-8.
TEST(StrToInt, ErrorTextQuotesTheOriginalTextInUtf8) {
    try {
        (void)StrToInt(u" a\u00E7\u20AC ");
        // Reached only when StrToInt accepted the text.
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "' a\xC3\xA7\xE2\x82\xAC ' is not a valid integer value");
    }
}

// A CommandString is read as code page 1252 before parsing, so its byte 0x80 appears in the
// message as three UTF-8 bytes.
TEST(StrToInt, CommandStringIsReadInCodePage1252) {
    // Leading blanks and a sign work in the byte overload too.
    EXPECT_EQ(StrToInt(CommandString(" -45")), -45);
    try {
        (void)StrToInt(CommandString("\x80"
                                     "1"));
        // Reached only when the 0x80 byte was accepted.
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'\xE2\x82\xAC"
                               "1' is not a valid integer value");
    }
}

// The constructor takes the bad text alone and builds the quoted message from it.
TEST(ConversionError, IsARuntimeError) {
    const ConversionError e("x");
    const std::runtime_error& base = e;
    // The what() reached through the std::runtime_error base gives the full message.
    EXPECT_STREQ(base.what(), "'x' is not a valid integer value");
}

} // namespace
} // namespace vq371::test
