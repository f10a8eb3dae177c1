// The emulator program's command line and the control lines it takes while running.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/PrinterState.h"

namespace vq371::emu {

inline constexpr char kDefaultPtyLink[] = "/tmp/vq371";
inline constexpr char kDefaultHost[] = "127.0.0.1";
inline constexpr std::uint16_t kDefaultPort = 9100;

struct Endpoint {
    std::string host = kDefaultHost;
    std::uint16_t port = kDefaultPort;
};

struct Options {
    std::optional<std::string> ptyLink; // serve a pty, linked from this path
    std::optional<Endpoint> listen;     // serve raw TCP
    std::string outDir;                 // each job's transcript, bytes and pages; none when empty
    int paperMm = 80;                   // the roll's width: 80 or 58
    std::map<std::uint8_t, std::string> logos; // PNG files of the logos FS p prints, by number
    bool window = false;
    PrinterState state;
    Faults faults;
    bool help = false;
    bool version = false;
};

// Without --pty or --listen the program serves a pty at kDefaultPtyLink. Throws
// std::invalid_argument with a message that names the bad option.
Options parseOptions(const std::vector<std::string>& args);

// Applies one control line: an option's name without dashes and its value ("lid open",
// "answer-delay 600", "no-answer off", "hangup-after never"). Throws std::invalid_argument.
void applyControl(std::string_view line, PrinterState& state, Faults& faults);

// "drawer closed, lid closed, paper ok, feed released; faults: none"
std::string describeSettings(const PrinterState& state, const Faults& faults);

extern const char kUsage[];

} // namespace vq371::emu
