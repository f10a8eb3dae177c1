// How a port name typed by the operator maps to a device file and its line settings.
#pragma once

#include <optional>
#include <string>

#include "printer/VQ371.h"

namespace vq371 {

enum class Parity { None, Even, Odd };
enum class Flow { None, Soft, Hard, DtrDsr };

// Serial settings given after the device; what is not given stays as the device has it.
struct LineSettings {
    std::optional<unsigned> baud;
    std::optional<int> dataBits; // 5 to 8
    std::optional<Parity> parity;
    std::optional<int> stopBits; // 1 or 2
    std::optional<Flow> flow;

    bool any() const { return baud || dataBits || parity || stopBits || flow; }
};

struct PortAddress {
    std::string path;
    LineSettings settings;
};

// "COMn" (n >= 1) names /dev/ttyS{n-1}; an absolute path is used as typed. Either may be
// followed by serial settings as print queues write them:
// "/dev/ttyUSB0?baud=115200+bits=8+parity=none+flow=none" (flow none, soft, hard or dtrdsr;
// parity none, even or odd; stop 1 or 2). Any other name, a name of 260 characters or more and
// a bad setting name no port: IoError.
PortAddress parsePortName(const Text16& name);

} // namespace vq371
