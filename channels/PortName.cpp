// How a port name typed by the operator maps to a device file.
#include "channels/PortName.h"

#include <charconv>

#include "channels/IoError.h"
#include "printer/CodePage.h"

namespace vq371 {
namespace {

// The longest port name the console accepts; the limit keeps a pasted page of text out of the
// error messages and the trace.
constexpr std::size_t kMaxNameUnits = 259;

bool isComPrefix(const Text16& name) {
    // Operators type the prefix in any case; "com3" and "Com3" name COM3 as well.
    return name.size() > 3 && (name[0] == u'C' || name[0] == u'c') &&
           (name[1] == u'O' || name[1] == u'o') && (name[2] == u'M' || name[2] == u'm');
}

// The n of "COMn", or 0 when the text after "COM" is not a plain positive number.
unsigned comNumber(const Text16& name) {
    std::string digits;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9')
            return 0;
        digits += static_cast<char>(name[i]);
    }
    if (digits.front() == '0')
        return 0;
    unsigned n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return ec == std::errc() && end == digits.data() + digits.size() ? n : 0;
}

} // namespace

std::string devicePathForPort(const Text16& name) {
    if (name.size() > kMaxNameUnits)
        throw IoError(toUtf8(name), "name too long");
    if (name.empty())
        throw IoError("", "empty port name");
    if (isComPrefix(name)) {
        if (const unsigned n = comNumber(name); n != 0)
            return "/dev/ttyS" + std::to_string(n - 1);
    }
    // An embedded NUL would silently cut the path short at the system call.
    if (name.front() == u'/' && name.find(u'\0') == Text16::npos)
        return toUtf8(name);
    throw IoError(toUtf8(name), "not a serial port name");
}

} // namespace vq371
