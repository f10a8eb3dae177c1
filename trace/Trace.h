// Trace rendering: hex and decimal texts of a command and the seven-line trace block.
#pragma once

#include <array>

#include "printer/VQ371.h"

namespace vq371 {

// " 1B 61 30": a blank before each byte's two upper-case hex digits.
CommandString format(const CommandString& cmd);
// " 27 97 48" from a hex text made by format().
CommandString HexToInt(const Text16& Hexadecimal);
CommandString TBytesToAnsiString(const CommandBytes& cmd);

using TraceBlock = std::array<Text16, 7>;
TraceBlock traceBlock(const CommandString& func, const CommandString& desc,
                      const CommandString& cmd);

// 117 hyphens.
Text16 separatorLine();

} // namespace vq371
