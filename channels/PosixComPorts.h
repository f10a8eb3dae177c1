// COM ports as POSIX device files: a tty is switched to raw transfer while it is open.
#pragma once

#include <chrono>

#include "channels/Devices.h"

namespace vq371 {

class Interrupt;

class PosixComPorts : public ComPorts {
public:
    // A job whose writes and closing drain do not finish within writeTimeout from the open fails
    // (CTS held low, a dead adapter, a printer that stopped reading). A raised interrupt stops it
    // at once.
    explicit PosixComPorts(std::chrono::milliseconds writeTimeout = std::chrono::seconds(30),
                           const Interrupt* interrupt = nullptr);
    explicit PosixComPorts(const Interrupt& interrupt);

    // Opens the device for writing. Only character devices are accepted: an ordinary file of
    // that name is neither created nor changed. Throws IoError.
    std::unique_ptr<ComDevice> open(const Text16& name) override;

private:
    std::chrono::milliseconds writeTimeout_;
    const Interrupt* interrupt_;
};

} // namespace vq371
