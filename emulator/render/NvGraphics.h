// The printer's NV graphics memory: pictures defined by GS ( L fn 67 under a two-byte key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "emulator/render/Image.h"

namespace vq371::emu {

// Belongs to one printer: kept from job to job, as the printer keeps it over a power cycle, and
// shared by the printer's ports, which may draw on different threads. Holds at most kMaxBytes
// of drawn dots.
class NvGraphicsStore {
public:
    static constexpr std::size_t kMaxBytes = 8u << 20;

    // False, keeping what the key held, when the picture would take the store past kMaxBytes.
    bool define(std::uint16_t key, Image picture);
    std::optional<Image> find(std::uint16_t key) const;
    void erase(std::uint16_t key);
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::uint16_t, Image> byKey_;
    std::size_t bytes_ = 0;
};

} // namespace vq371::emu
