// The paced line's buffer: bytes in as they are read, out as the line's speed allows.
#include "emulator/ports/SerialLine.h"

#include <algorithm>

namespace vq371::emu {

LinePacer::LinePacer(SerialLine line)
    : line_(line), full_(line.buffer - std::min<std::size_t>(256, line.buffer / 4)),
      roomAgain_(line.buffer / 2) {}

std::string_view LinePacer::arrive(std::string_view bytes) {
    if (inbox_.empty()) {
        carried_ = 0;
        carriedAt_ = Clock::now();
    }
    inbox_.append(bytes);
    if (held_ || inbox_.size() < full_)
        return {};
    held_ = true;
    return {&kXoff, 1};
}

std::string LinePacer::carried(Clock::time_point now) {
    carried_ += line_.baud / 10.0 * std::chrono::duration<double>(now - carriedAt_).count();
    carriedAt_ = now;
    const std::size_t n = std::min(inbox_.size(), static_cast<std::size_t>(carried_));
    carried_ -= static_cast<double>(n);
    std::string taken = inbox_.substr(0, n);
    inbox_.erase(0, n);
    return taken;
}

std::string_view LinePacer::release() {
    if (!held_ || inbox_.size() > roomAgain_)
        return {};
    held_ = false;
    return {&kXon, 1};
}

} // namespace vq371::emu
