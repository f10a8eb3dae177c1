// The NV graphics memory, counted in drawn dots.
#include "emulator/render/NvGraphics.h"

#include <utility>

namespace vq371::emu {

bool NvGraphicsStore::define(std::uint16_t key, Image picture) {
    std::lock_guard lock(mutex_);
    const auto old = byKey_.find(key);
    const std::size_t freed = old != byKey_.end() ? old->second.pixels.size() : 0;
    if (bytes_ - freed + picture.pixels.size() > kMaxBytes)
        return false;
    bytes_ = bytes_ - freed + picture.pixels.size();
    byKey_[key] = std::move(picture);
    return true;
}

std::optional<Image> NvGraphicsStore::find(std::uint16_t key) const {
    std::lock_guard lock(mutex_);
    const auto found = byKey_.find(key);
    if (found == byKey_.end())
        return std::nullopt;
    return found->second;
}

void NvGraphicsStore::erase(std::uint16_t key) {
    std::lock_guard lock(mutex_);
    const auto found = byKey_.find(key);
    if (found == byKey_.end())
        return;
    bytes_ -= found->second.pixels.size();
    byKey_.erase(found);
}

void NvGraphicsStore::clear() {
    std::lock_guard lock(mutex_);
    byKey_.clear();
    bytes_ = 0;
}

} // namespace vq371::emu
