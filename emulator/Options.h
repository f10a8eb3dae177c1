// The emulator program's command line and the control lines it takes while running.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/device/PrinterState.h"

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
    bool replace = false;               // take the link over from an emulator serving it
    std::optional<Endpoint> listen;     // serve raw TCP
    std::string outDir;                 // each job's transcript, bytes and pages; none when empty
    int paperMm = 80;                   // the roll's width: 80 or 58
    std::map<std::uint8_t, std::string> logos; // PNG files of the logos FS p prints, by number
    bool window = false;
    std::optional<std::string> render; // print this captured stream ("-": stdin) and exit
    int idleTimeoutS = 15;             // a TCP client silent this long is closed
    int baud = 0;                      // the pty takes bytes at baud/10 per second; 0: at once
    std::size_t bufferBytes = 4096;    // the input buffer behind XON/XOFF with --baud
    bool json = true;                  // job-NNNN.json beside each job's pages
    std::optional<std::string> expect; // golden pages: a folder, or one PNG file
    std::size_t tolerance = 0;         // dots a page may differ by and still match
    bool updateExpected = false;       // write the goldens instead of checking them
    std::size_t exitAfter = 0;         // end after this many jobs; 0: never
    int timeoutS = 0;                  // end after this many seconds; 0: never
    bool strict = false;               // unknown sequences and warnings fail the run
    // A real printer the port's bytes go on to, and whether to wait for it at start.
    std::optional<std::string> forward;
    bool forwardRetry = false;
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
