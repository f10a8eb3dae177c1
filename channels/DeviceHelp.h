// What to tell the operator when a port cannot be opened: whose it is, and which ports exist.
#pragma once

#include <string>
#include <vector>

namespace vq371 {

struct SerialDeviceInfo {
    std::string path;    // /dev/ttyUSB0, /dev/usb/lp0, ...
    std::string maker;   // the USB manufacturer, where known
    std::string product; // the USB product, where known
};

// The serial and printer devices the kernel lists under sysRoot: ttyS ports with a real UART,
// ttyUSB, ttyACM and usb/lp, in name order (ttyS2 before ttyS10).
std::vector<SerialDeviceInfo> listSerialDevices(const std::string& sysRoot = "/sys");

// The reason for a failed open, with what to do: for a refused device its group and how to
// join it, for a missing one the devices there are (and, for a missing virtual printer's path
// such as /tmp/vq371, how to start one).
std::string openFailureReason(const std::string& path, int error,
                              const std::string& sysRoot = "/sys");

} // namespace vq371
