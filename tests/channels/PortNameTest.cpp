// Port names typed by the operator and the device files they name; the text of an IoError.
#include <ostream>

#include <gtest/gtest.h>

#include "channels/IoError.h"
#include "channels/PortName.h"
#include "printer/CodePage.h"

namespace vq371 {
namespace {

// IoError keeps device and reason apart, and what() joins them with ": ".
TEST(IoErrorTest, TextNamesDeviceThenReason) {
    const IoError e("/dev/ttyS2", "Permission denied");
    EXPECT_STREQ(e.what(), "/dev/ttyS2: Permission denied");
    EXPECT_EQ(e.device(), "/dev/ttyS2");
    EXPECT_EQ(e.reason(), "Permission denied");
}

struct PortCase {
    const char* label;
    // The name as typed, in UTF-16, which is the form parsePortName takes.
    Text16 name;
    std::string path; // the device file, or empty when the name names no port
    // The expected IoError reason, used only when path is empty.
    std::string reason;
};

// Test names and messages show the row's name, not its bytes.
void PrintTo(const PortCase& row, std::ostream* os) {
    *os << row.label;
}

// Turns the row's label into the test name suffix.
std::string printCase(const testing::TestParamInfo<PortCase>& info) {
    return info.param.label;
}

class PortNameTest : public testing::TestWithParam<PortCase> {};

// A row with a path checks only the mapped path. A row without one must make parsePortName throw
// an IoError with the given reason, naming the typed text in UTF-8; if no exception is thrown,
// ADD_FAILURE records the failure.
TEST_P(PortNameTest, MapsOrRefuses) {
    const PortCase& c = GetParam();
    if (!c.path.empty()) {
        EXPECT_EQ(parsePortName(c.name).path, c.path);
        return;
    }
    try {
        const std::string path = parsePortName(c.name).path;
        ADD_FAILURE() << "named a port: " << path;
    } catch (const IoError& e) {
        EXPECT_EQ(e.reason(), c.reason);
        EXPECT_EQ(e.device(), toUtf8(c.name)) << "the error names the text as typed";
    }
}

// k259 is a slash plus 258 'a', 259 characters in all, and the Longest row accepts it. k260 has
// one character more and is refused as too long.
const Text16 k259 = u"/" + Text16(258, u'a');
const Text16 k260 = u"/" + Text16(259, u'a');

// COMn maps case-insensitively to /dev/ttyS(n-1), so COM12 maps to /dev/ttyS11. Text after '?' is
// dropped from the path. Absolute paths come out as UTF-8. EmbeddedNul passes length 11 so that
// the NUL and the 'x' stay in the name. TooLongCom, at 260 characters, gets "name too long" rather
// than "not a serial port name".
INSTANTIATE_TEST_SUITE_P(
    Names, PortNameTest,
    testing::Values(PortCase{"Com1", u"COM1", "/dev/ttyS0", ""},
                    PortCase{"Com3", u"COM3", "/dev/ttyS2", ""},
                    PortCase{"Com12", u"COM12", "/dev/ttyS11", ""},
                    PortCase{"LowerCaseCom", u"com3", "/dev/ttyS2", ""},
                    PortCase{"AbsolutePath", u"/dev/ttyUSB0", "/dev/ttyUSB0", ""},
                    PortCase{"AbsolutePathAsUtf8", u"/tmp/impressão", "/tmp/impress\xC3\xA3o", ""},
                    PortCase{"Longest", k259, "/" + std::string(258, 'a'), ""},
                    PortCase{"ComWithSettings", u"COM3?baud=9600+stop=2", "/dev/ttyS2", ""},
                    PortCase{"PathWithSettings", u"/dev/ttyUSB0?flow=soft", "/dev/ttyUSB0", ""},
                    PortCase{"Empty", u"", "", "empty port name"},
                    PortCase{"SettingsAlone", u"?baud=9600", "", "not a serial port name"},
                    PortCase{"Com0", u"COM0", "", "not a serial port name"},
                    PortCase{"ComAlone", u"COM", "", "not a serial port name"},
                    PortCase{"ComTrailingLetter", u"COM1x", "", "not a serial port name"},
                    PortCase{"ComLeadingZero", u"COM01", "", "not a serial port name"},
                    PortCase{"ComNegative", u"COM-1", "", "not a serial port name"},
                    PortCase{"ComBlank", u"COM 1", "", "not a serial port name"},
                    PortCase{"ComOverflow", u"COM4294967297", "", "not a serial port name"},
                    PortCase{"Relative", u"dev/ttyS0", "", "not a serial port name"},
                    PortCase{"DotRelative", u"./ttyUSB0", "", "not a serial port name"},
                    PortCase{"EmbeddedNul", Text16(u"/dev/null\0x", 11), "",
                             "not a serial port name"},
                    PortCase{"TooLong", k260, "", "name too long"},
                    PortCase{"TooLongCom", u"COM1" + Text16(256, u'0'), "", "name too long"}),
    printCase);

} // namespace
} // namespace vq371
