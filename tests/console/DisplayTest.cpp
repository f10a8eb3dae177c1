// Reading Qt's own options before Qt does: a display named by -platform, a style by -style.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/Display.h"

namespace vq371 {
namespace {

// One row of the table: label names the generated test, args is the command line without a program
// name, name is the option without dashes, joinedForm says whether "name=value" is also accepted,
// and value is the expected result, nullopt when the option is absent or has no value after it.
struct OptionCase {
    const char* label;
    std::vector<std::string> args;
    const char* name;
    bool joinedForm;
    std::optional<std::string> value;
};

// Lets gtest print a failing row by its label instead of the struct's raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.label;
}

class QtOption : public testing::TestWithParam<OptionCase> {};

TEST_P(QtOption, IsReadAsQtReadsIt) {
    const OptionCase& c = GetParam();
    // The copy is needed because argv holds non-const char*, which data() gives only on a
    // non-const string; it must outlive the qtOption call.
    std::vector<std::string> args = c.args;
    std::vector<char*> argv;
    argv.reserve(args.size());
    for (std::string& a : args)
        argv.push_back(a.data());
    const auto value = qtOption(argv, c.name, c.joinedForm);
    // Turning the found value into std::optional<std::string> lets it be compared with the row's
    // value whatever qtOption's own return type is.
    EXPECT_EQ(value ? std::optional<std::string>(*value) : std::nullopt, c.value);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Arguments, QtOption, testing::Values(
    OptionCase{"PlatformSeparate", {"-platform", "offscreen"}, "platform", false, "offscreen"},
    OptionCase{"PlatformDoubleDash", {"--port", "X", "--platform", "xcb"}, "platform", false, "xcb"},
    OptionCase{"PlatformJoinedIsNotQts", {"-platform=offscreen"}, "platform", false, std::nullopt},
    OptionCase{"PlatformWithoutValue", {"-platform"}, "platform", false, std::nullopt},
    OptionCase{"PlatformThemeIsAnother", {"-platformtheme", "gtk3"}, "platform", false, std::nullopt},
    OptionCase{"StyleSeparate", {"-style", "Fusion"}, "style", true, "Fusion"},
    OptionCase{"StyleJoined", {"--style=Fusion"}, "style", true, "Fusion"},
    OptionCase{"StyleAbsent", {"-reverse"}, "style", true, std::nullopt},
    OptionCase{"ValueIsNoOption", {"offscreen", "platform"}, "platform", false, std::nullopt}),
    [](const auto& row) { return std::string(row.param.label); });
// clang-format on

} // namespace
} // namespace vq371
