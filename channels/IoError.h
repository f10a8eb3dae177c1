// Input/output failure of a device, naming the device and the system's reason.
#pragma once

#include <string>

#include "printer/Error.h"

namespace vq371 {

class IoError : public Error {
public:
    IoError(std::string device, std::string reason);
    const std::string& device() const { return subject(); }
};

} // namespace vq371
