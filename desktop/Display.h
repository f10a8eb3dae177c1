// Whether a window system is there to show windows on; without one Qt aborts with a core dump.
// Shared by the console window and the virtual printer's window.
#pragma once

#include <cstdlib>

namespace vq371 {

inline bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace vq371
