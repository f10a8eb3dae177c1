// Input/output failure of a device, naming the device and the system's reason.
#pragma once

#include <stdexcept>
#include <string>

namespace vq371 {

class IoError : public std::runtime_error {
public:
    IoError(std::string device, std::string reason);
    const std::string& device() const { return device_; }
    const std::string& reason() const { return reason_; }

private:
    std::string device_;
    std::string reason_;
};

} // namespace vq371
