// Input/output failure of a device, naming the device and the system's reason.
#include "channels/IoError.h"

#include <utility>

namespace vq371 {
namespace {

std::string describe(const std::string& device, const std::string& reason) {
    // A name that was never given (an empty port name) has nothing to put in front of the reason.
    return device.empty() ? reason : device + ": " + reason;
}

} // namespace

IoError::IoError(std::string device, std::string reason)
    : std::runtime_error(describe(device, reason)), device_(std::move(device)),
      reason_(std::move(reason)) {}

} // namespace vq371
