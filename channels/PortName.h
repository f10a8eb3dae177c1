// How a port name typed by the operator maps to a device file.
#pragma once

#include <string>

#include "printer/VQ371.h"

namespace vq371 {

// "COMn" (n >= 1) names /dev/ttyS{n-1}; an absolute path is used as typed. Any other name, and
// a name of 260 characters or more, names no port: IoError.
std::string devicePathForPort(const Text16& name);

} // namespace vq371
