// Whether a window system is there to show windows on; without one Qt aborts with a core dump.
// Shared by the console window and the virtual printer's window.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vq371 {

inline bool hasDisplay() {
    constexpr std::array names = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    return std::ranges::any_of(names, [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    });
}

} // namespace vq371
