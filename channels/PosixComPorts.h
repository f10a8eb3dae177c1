// COM ports as POSIX device files: a tty is switched to raw transfer while it is open.
#pragma once

#include <chrono>

#include "channels/Devices.h"

namespace vq371 {

class PosixComPorts : public ComPorts {
public:
    // A write, or the drain at close, that cannot finish within writeTimeout fails (CTS held
    // low, a dead adapter, a printer that stopped reading).
    explicit PosixComPorts(std::chrono::milliseconds writeTimeout = std::chrono::seconds(30));

    // Opens the device for writing. Only character devices are accepted: an ordinary file of
    // that name is neither created nor changed. Throws IoError.
    std::unique_ptr<ComDevice> open(const Text16& name) override;

private:
    std::chrono::milliseconds writeTimeout_;
};

} // namespace vq371
