// Input/output failure of a device, naming the device and the system's reason.
#include "channels/IoError.h"

#include <utility>

namespace vq371 {

IoError::IoError(std::string device, std::string reason)
    : Error(ErrorKind::Io, std::move(device), std::move(reason)) {}

} // namespace vq371
