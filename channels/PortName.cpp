// How a port name typed by the operator maps to a device file and its line settings.
#include "channels/PortName.h"

#include <charconv>
#include <string_view>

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

// The value of a plain positive decimal number without leading zeros, or nullopt.
std::optional<unsigned> positiveNumber(std::string_view digits) {
    if (digits.empty() || digits.front() == '0')
        return std::nullopt;
    unsigned n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return n;
}

// The n of "COMn", or 0 when the text after "COM" is not a plain positive number.
unsigned comNumber(const Text16& name) {
    std::string digits;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9')
            return 0;
        digits += static_cast<char>(name[i]);
    }
    return positiveNumber(digits).value_or(0);
}

std::string devicePath(const Text16& device, const Text16& typed) {
    if (isComPrefix(device)) {
        if (const unsigned n = comNumber(device); n != 0)
            return "/dev/ttyS" + std::to_string(n - 1);
    }
    // An embedded NUL would silently cut the path short at the system call.
    if (!device.empty() && device.front() == u'/' && device.find(u'\0') == Text16::npos)
        return toUtf8(device);
    throw IoError(toUtf8(typed), "not a serial port name");
}

template <typename T> struct Choice {
    std::string_view word;
    T value;
};

template <typename T, std::size_t N>
T choose(std::string_view key, std::string_view value, const Choice<T> (&choices)[N],
         const std::string& device) {
    std::string allowed;
    for (const Choice<T>& c : choices) {
        if (c.word == value)
            return c.value;
        allowed += (allowed.empty() ? "" : ", ") + std::string(c.word);
    }
    throw IoError(device, "bad value '" + std::string(value) + "' for " + std::string(key) + " (" +
                              allowed + ")");
}

void applyOption(std::string_view option, LineSettings& settings, const std::string& device) {
    const std::size_t equals = option.find('=');
    if (equals == std::string_view::npos)
        throw IoError(device, "setting '" + std::string(option) + "' has no value");
    const std::string_view key = option.substr(0, equals);
    const std::string_view value = option.substr(equals + 1);
    if (key == "baud") {
        settings.baud = positiveNumber(value);
        if (!settings.baud)
            throw IoError(device, "bad value '" + std::string(value) + "' for baud");
    } else if (key == "bits") {
        settings.dataBits =
            choose<int>(key, value, {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}, device);
    } else if (key == "parity") {
        settings.parity = choose<Parity>(
            key, value, {{"none", Parity::None}, {"even", Parity::Even}, {"odd", Parity::Odd}},
            device);
    } else if (key == "stop") {
        settings.stopBits = choose<int>(key, value, {{"1", 1}, {"2", 2}}, device);
    } else if (key == "flow") {
        settings.flow = choose<Flow>(key, value,
                                     {{"none", Flow::None},
                                      {"soft", Flow::Soft},
                                      {"hard", Flow::Hard},
                                      {"dtrdsr", Flow::DtrDsr}},
                                     device);
    } else {
        throw IoError(device, "unknown setting '" + std::string(key) +
                                  "' (baud, bits, parity, stop, flow)");
    }
}

} // namespace

PortAddress parsePortName(const Text16& name) {
    if (name.size() > kMaxNameUnits)
        throw IoError(toUtf8(name), "name too long");
    if (name.empty())
        throw IoError("", "empty port name");
    const std::size_t question = name.find(u'?');
    PortAddress port{devicePath(name.substr(0, question), name), {}};
    if (question == Text16::npos)
        return port;
    const std::string options = toUtf8(name.substr(question + 1));
    std::string_view rest = options;
    for (;;) {
        const std::size_t plus = rest.find('+');
        applyOption(rest.substr(0, plus), port.settings, port.path);
        if (plus == std::string_view::npos)
            break;
        rest.remove_prefix(plus + 1);
    }
    return port;
}

} // namespace vq371
