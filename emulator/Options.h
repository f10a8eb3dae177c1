// The emulator program's command line and the control lines it takes while running.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/device/PrinterState.h"
#include "emulator/protocol/TextEncoding.h"
#include "printer/CodeTables.h"

namespace vq371::emu {

inline constexpr char kDefaultPtyLink[] = "/tmp/vq371";
inline constexpr char kDefaultHost[] = "127.0.0.1";
inline constexpr std::uint16_t kDefaultPort = 9100;
inline constexpr std::uint16_t kDefaultHttpPort = 9180;

struct Endpoint {
    std::string host = kDefaultHost;
    std::uint16_t port = kDefaultPort;
};

// The printer the single-printer options (--pty, --listen) serve; its jobs go to --out itself,
// those of a named printer to a folder of its name there.
inline constexpr char kDefaultPrinter[] = "default";

// One printer of the process, with its own state, ports, paper and jobs folder.
struct PrinterOptions {
    std::string name = kDefaultPrinter;
    std::optional<std::string> ptyLink;       // serve a pty, linked from this path
    std::optional<Endpoint> listen;           // serve raw TCP
    int paperMm = 80;                         // the roll's width: 80 or 58
    CodeTable codeTable = CodeTable::Wpc1252; // at power-on and after ESC @
    Encoding kanji = Encoding::Jis;           // what Kanji mode prints (kanjiSettingByName)
    std::optional<std::string> forward;       // a real printer the port's bytes go on to
};

struct Options {
    std::vector<PrinterOptions> printers; // none with --render
    bool replace = false;                 // take a link over from an emulator serving it
    std::string outDir;                   // each job's transcript, bytes and pages; none when empty
    std::optional<Endpoint> http;         // the web page and the API
    std::string httpToken;                // every HTTP request must carry it when not empty
    // Defaults of every printer, and the settings of --render.
    int paperMm = 80;
    CodeTable codeTable = CodeTable::Wpc1252;
    Encoding kanji = Encoding::Jis;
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
    bool forwardRetry = false; // a printer's forward target unreachable at start: wait for it
    PrinterState state;
    Faults faults;
    bool help = false;
    bool version = false;
};

// Without --pty, --listen, --printer or --config the program serves a pty at kDefaultPtyLink.
// Reads the files of --config and --http-token-file. Throws std::invalid_argument with a message
// that names the bad option.
Options parseOptions(const std::vector<std::string>& args);

// "kitchen:listen=127.0.0.1:9101,paper=58,table=0,kanji=gb18030": one printer of --printer, on the
// defaults given. Throws std::invalid_argument.
PrinterOptions parsePrinter(std::string_view text, const PrinterOptions& defaults);

// The printers of a configuration file, on the defaults given:
//   {"printers": [{"name": "kitchen", "listen": "127.0.0.1:9101", "paper": 58, "table": 0}]}
// with the keys of --printer. Throws std::invalid_argument.
std::vector<PrinterOptions> parseConfig(std::string_view text, const PrinterOptions& defaults);

// Applies one control line: an option's name without dashes and its value ("lid open",
// "answer-delay 600", "no-answer off", "hangup-after never"). Throws std::invalid_argument.
void applyControl(std::string_view line, PrinterState& state, Faults& faults);

// "drawer closed, lid closed, paper ok, feed released; faults: none"
std::string describeSettings(const PrinterState& state, const Faults& faults);

extern const char kUsage[];

} // namespace vq371::emu
