// Whether a window system is there to show windows on; without one Qt aborts with a core dump.
// Shared by the console window and the virtual printer's window.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

namespace vq371 {

// The value of one of Qt's own command-line options, read before Qt reads them: "-name value"
// or "--name value", and "-name=value" where Qt takes that form too (-style does, -platform
// does not).
inline std::optional<std::string_view> qtOption(std::span<char* const> args, std::string_view name,
                                                bool joinedForm) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i] ? args[i] : "";
        if (arg.starts_with("--"))
            arg.remove_prefix(1);
        if (!arg.starts_with("-") || arg.substr(1, name.size()) != name)
            continue;
        const std::string_view rest = arg.substr(1 + name.size());
        if (rest.empty() && i + 1 < args.size() && args[i + 1])
            return std::string_view(args[i + 1]);
        if (joinedForm && rest.starts_with("="))
            return rest.substr(1);
    }
    return std::nullopt;
}

// The environment names a display or a platform, or the program's arguments give Qt one
// (-platform offscreen); the arguments are those after the program's name.
inline bool hasDisplay(std::span<char* const> qtArguments = {}) {
    constexpr std::array names = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    const bool fromEnvironment = std::ranges::any_of(names, [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    });
    const auto platform = qtOption(qtArguments, "platform", false);
    return fromEnvironment || (platform && !platform->empty());
}

} // namespace vq371
