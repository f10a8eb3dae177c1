// Parsing of the state and fault settings, shared by the command line and the control lines.
#include "emulator/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

namespace vq371::emu {

const char kUsage[] = R"(usage: vq371-emulator [options]
A virtual VQ-371 receipt printer: answers status queries, transcribes every job and
draws what it prints.

Ports (without any, --pty /tmp/vq371):
  --pty [PATH]             a pseudo-terminal, linked from PATH (default /tmp/vq371);
                           a path another emulator serves is refused with its pid
  --replace                take the path over from the emulator serving it
  --listen [HOST:PORT]     raw TCP, one job per connection (default 127.0.0.1:9100;
                           port 0 picks a free one); the first line of standard
                           output is then "listening on HOST:PORT"
  --printer NAME:KEY=VALUE,...
                           one more printer in this process, with its own state,
                           paper, code table and jobs folder (--out/NAME); keys:
                           listen=HOST:PORT, pty=PATH, paper=80|58, table=N,
                           kanji=ENCODING, forward=TARGET; may be given for several
                           printers. --pty and --listen serve the printer named
                           "default", whose jobs go to --out itself
  --config FILE            the printers of a JSON file with the keys of --printer:
                           {"printers": [{"name": "bar", "listen": "127.0.0.1:9101"}]}
  --render FILE            print a captured stream (- for standard input) and exit:
                           only its transcript goes to standard output, its files
                           to --out; status 1 if it cannot be read
  --idle-timeout S         close a TCP client silent for S seconds, ending its job
                           (default 15); several clients may connect, their jobs
                           print one at a time in the order they connected
  --baud N                 the pty takes bytes at N/10 per second, as a serial printer
                           at N baud, sending XOFF when its input buffer is full and
                           XON when it has room again
  --buffer BYTES           the printer's input buffer (default 4096): paced by --baud,
                           and what it keeps while it does not print
  --out DIR                also write each job's transcript (job-NNNN.txt), bytes
                           (job-NNNN.bin), record for programs (job-NNNN.json) and
                           printed pages (job-NNNN-MM.png, one per cut) to DIR,
                           numbered after the jobs DIR already holds
  --no-json                leave the job records (job-NNNN.json) out
Between the software and a real printer:
  --forward TARGET         pass every byte the port receives on to the printer at
                           TARGET as it arrives, and its answers back, unchanged:
                           tcp:HOST:PORT (a connection per client), a serial device
                           with the console's settings (/dev/ttyUSB0?baud=115200+
                           flow=hard) or another character device (/dev/usb/lp0).
                           The emulator answers nothing itself; it still transcribes
                           and draws the jobs, with both directions and their times.
                           Serves one port; status 1 when TARGET cannot be reached
  --forward-retry          TARGET unreachable at start: try again every second,
                           each reason on standard error
Checks, for automated tests:
  --expect DIR|FILE.png    compare each job's pages with the PNG files of DIR in name
                           order (or with FILE.png for one-page jobs); one line a page,
                           a diff picture job-NNNN-MM.diff.png in --out for a page that
                           differs (the golden grey, its missing ink red, new ink blue);
                           the run ends with status 1 when a page differs or lacks a
                           golden. Needs --out
  --tolerance N            dots a page may differ by and still match (default 0)
  --update-expected        write the pages as the goldens of --expect instead
  --strict                 an unknown sequence or a warning ends the run with status 2,
                           its lines on standard error
  --exit-after N           end after N jobs
  --timeout S              end after S seconds; status 1 when --exit-after's jobs have
                           not all come
Printout:
  --paper 80|58            the roll's width in mm: 576 or 384 dots (default 80)
  --table N                the code table at power-on and after ESC @, as ESC t n
                           numbers them (default 16, WPC1252)
  --kanji jis|gb18030|big5|ks-c-5601
                           what Kanji mode (FS &) prints: jis as Japanese models, where
                           FS C chooses JIS, Shift-JIS or Shift-JIS-2004 (the default);
                           GB18030, Big5 or KS C 5601 (EUC-KR) as the models sold for
                           China, Taiwan and Korea, where FS C changes nothing
  --logo N=FILE.png        the picture of stored logo N (FS p); without one a framed
                           placeholder is printed; may be given for several logos
  --window                 show the paper roll as jobs arrive, with buttons for the
                           simulated state and lamps for the drawer and the cutter;
                           Ctrl+wheel, Ctrl++ and Ctrl+- zoom
Web page and API:
  --http [HOST:PORT]       serve the printers' page and API (default 127.0.0.1:9180);
                           needs --out. Beyond loopback it needs a token:
  --http-token TOKEN       every request then carries "Authorization: Bearer TOKEN"
  --http-token-file FILE   the token from the first line of FILE
Simulated state (with the lid open or the paper out the printer prints nothing: it
keeps what arrives, up to --buffer, then holds the writer with XOFF on the pty or by
not reading TCP; it answers status queries and prints what it kept once the lid is
closed and paper loaded):
  --drawer open|closed     --lid open|closed (--cover is the same)
  --paper ok|near-end|out  --feed pressed|released
  --paper out-after MM     the paper runs out once MM millimetres have been fed
  --lid open-after MM      the lid opens once MM millimetres have been fed
Faults:
  --no-answer              status queries go unanswered
  --answer-delay MS        answer status queries after MS milliseconds
  --extra-bytes N          follow each answer with N more bytes (7A)
  --hangup-after BYTES     close the port after BYTES received bytes

While running, standard input takes the same settings as lines without the dashes
("lid open", "paper out-after 50", "answer-delay 600", "no-answer off",
"hangup-after never", "paper out-after never"), and "state"; with several printers,
a line starts with the printer's name and a colon ("bar: lid open").
SIGINT or SIGTERM stops the emulator and removes its link.
--version prints the version; man vq371-emulator tells more.
)";

namespace {

[[noreturn]] void bad(const std::string& what) {
    throw std::invalid_argument(what);
}

template <typename T> T number(std::string_view name, std::string_view text, T min, T max) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        bad(std::string(name) + " takes a number from " + std::to_string(min) + " to " +
            std::to_string(max) + ", not '" + std::string(text) + "'");
    return value;
}

bool choice(std::string_view name, std::string_view value, std::string_view yes,
            std::string_view no) {
    if (value == yes)
        return true;
    if (value != no)
        bad(std::string(name) + " is " + std::string(yes) + " or " + std::string(no) + ", not '" +
            std::string(value) + "'");
    return false;
}

// False when value names no state of the paper.
bool applyPaperState(std::string_view value, PrinterState& state) {
    static constexpr std::pair<std::string_view, Paper> kStates[] = {
        {"ok", Paper::Ok}, {"near-end", Paper::NearEnd}, {"out", Paper::Out}};
    for (const auto& [name, paper] : kStates)
        if (value == name) {
            state.paper = paper;
            return true;
        }
    return false;
}

// "paper out-after 50", "lid open-after 20": the paper runs out, or the lid opens, after that
// many millimetres of paper. False when name and value are not of that form.
bool applyAfter(std::string_view name, std::string_view value, std::optional<std::string_view> mm,
                Faults& faults) {
    int* after = nullptr;
    if (name == "paper" && value == "out-after")
        after = &faults.paperOutAfterMm;
    else if ((name == "lid" || name == "cover") && value == "open-after")
        after = &faults.lidOpenAfterMm;
    if (!after)
        return false;
    if (!mm)
        bad(std::string(name) + " " + std::string(value) + " needs a length in mm, or never");
    *after = *mm == "never" || *mm == "off"
                 ? -1
                 : number(std::string(name) + " " + std::string(value), *mm, 0, 1000000);
    return true;
}

// Returns false when name is no setting.
bool applySetting(std::string_view name, std::optional<std::string_view> value, PrinterState& state,
                  Faults& faults) {
    if (name == "no-answer") {
        faults.noAnswer = !value || choice(name, *value, "on", "off");
        return true;
    }
    static constexpr std::string_view kValued[] = {
        "drawer", "lid", "cover", "paper", "feed", "answer-delay", "extra-bytes", "hangup-after"};
    bool known = false;
    for (std::string_view k : kValued)
        known = known || k == name;
    if (!known)
        return false;
    if (!value)
        bad(std::string(name) + " needs a value");
    const std::string_view v = *value;
    if (name == "drawer") {
        state.drawerOpen = choice(name, v, "open", "closed");
    } else if (name == "lid" || name == "cover") {
        state.lidOpen = choice(name, v, "open", "closed");
    } else if (name == "feed") {
        state.feedPressed = choice(name, v, "pressed", "released");
    } else if (name == "paper") {
        if (!applyPaperState(v, state))
            bad("paper is ok, near-end or out (or out-after MM), not '" + std::string(v) + "'");
    } else if (name == "answer-delay") {
        faults.answerDelayMs = number(name, v, 0, 600000);
    } else if (name == "extra-bytes") {
        faults.extraBytes = number(name, v, 0, 65536);
    } else if (v == "never" || v == "off") {
        faults.hangupAfter = -1;
    } else {
        faults.hangupAfter = number(name, v, 0L, std::numeric_limits<long>::max());
    }
    return true;
}

Endpoint endpoint(std::string_view text, std::string_view option = "--listen") {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        bad(std::string(option) + " takes HOST:PORT, not '" + std::string(text) + "'");
    Endpoint e;
    e.host = std::string(text.substr(0, colon));
    // Brackets around an IPv6 address are the URL habit; the resolver wants the bare address.
    if (e.host.size() > 2 && e.host.front() == '[' && e.host.back() == ']')
        e.host = e.host.substr(1, e.host.size() - 2);
    e.port = number<std::uint16_t>(std::string(option) + " port", text.substr(colon + 1), 0, 65535);
    return e;
}

int paperWidth(std::string_view option, std::string_view value) {
    if (value != "80" && value != "58")
        bad(std::string(option) + " is 80 or 58 (mm), not '" + std::string(value) + "'");
    return value == "80" ? 80 : 58;
}

// "0-5, 11-24, 26, ...": the ESC t numbers of the tables this printer has.
std::string codeTableNumbers() {
    std::string list;
    for (int n = 0; n < 256; ++n) {
        if (!codeTableByNumber(static_cast<std::uint8_t>(n)))
            continue;
        int last = n;
        while (last < 255 && codeTableByNumber(static_cast<std::uint8_t>(last + 1)))
            ++last;
        list += (list.empty() ? "" : ", ") + std::to_string(n) +
                (last > n ? "-" + std::to_string(last) : "");
        n = last;
    }
    return list;
}

CodeTable codeTable(std::string_view option, std::string_view value) {
    const auto table = codeTableByNumber(number<std::uint8_t>(option, value, 0, 255));
    if (!table)
        bad(std::string(option) + " is a code table this printer has: " + codeTableNumbers() +
            " (ESC t n), not '" + std::string(value) + "'");
    return *table;
}

Encoding kanjiSetting(std::string_view option, std::string_view value) {
    const auto setting = kanjiSettingByName(value);
    if (!setting)
        bad(std::string(option) + " is one of " + kanjiSettingNames() + ", not '" +
            std::string(value) + "'");
    return *setting;
}

// The keys of --printer and of a printer in --config: a new one is a line here.
using PrinterKey = void (*)(PrinterOptions& printer, std::string_view value);
constexpr std::pair<std::string_view, PrinterKey> kPrinterKeys[] = {
    {"listen", [](PrinterOptions& p, std::string_view v) { p.listen = endpoint(v, "listen"); }},
    {"pty", [](PrinterOptions& p, std::string_view v) { p.ptyLink = std::string(v); }},
    {"paper", [](PrinterOptions& p, std::string_view v) { p.paperMm = paperWidth("paper", v); }},
    {"table", [](PrinterOptions& p, std::string_view v) { p.codeTable = codeTable("table", v); }},
    {"kanji", [](PrinterOptions& p, std::string_view v) { p.kanji = kanjiSetting("kanji", v); }},
    {"forward", [](PrinterOptions& p, std::string_view v) { p.forward = std::string(v); }},
};

void setPrinterKey(PrinterOptions& printer, std::string_view key, std::string_view value) {
    for (const auto& [name, set] : kPrinterKeys)
        if (name == key) {
            if (value.empty())
                bad("printer " + printer.name + ": " + std::string(key) + " needs a value");
            try {
                set(printer, value);
            } catch (const std::invalid_argument& e) {
                bad("printer " + printer.name + ": " + e.what());
            }
            return;
        }
    std::string known;
    for (const auto& [name, set] : kPrinterKeys)
        known += (known.empty() ? "" : ", ") + std::string(name);
    bad("printer " + printer.name + ": unknown key '" + std::string(key) + "' (keys: " + known +
        ")");
}

// Printer names become folders and parts of addresses: letters, digits, - and _.
std::string printerName(std::string_view name) {
    const bool valid =
        !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
    if (!valid)
        bad("a printer's name is 1 to 32 letters, digits, - or _, not '" + std::string(name) + "'");
    return std::string(name);
}

// A small file given by an option, read whole; what is larger than a few pages is refused.
std::string smallFile(std::string_view option, const std::string& path) {
    constexpr std::size_t kMaxBytes = 1u << 20;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        bad(std::string(option) + ": cannot read " + path);
    std::string text(kMaxBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad())
        bad(std::string(option) + ": cannot read " + path);
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxBytes)
        bad(std::string(option) + ": " + path + " is larger than 1 MB");
    return text;
}

bool loopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// "1=logo.png": the logo's number 0-255 and its file.
void addLogo(Options& o, std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals + 1 == text.size())
        bad("--logo takes N=FILE.png, not '" + std::string(text) + "'");
    const auto n = number<int>("--logo number", text.substr(0, equals), 0, 255);
    o.logos[static_cast<std::uint8_t>(n)] = std::string(text.substr(equals + 1));
}

} // namespace

PrinterOptions parsePrinter(std::string_view text, const PrinterOptions& defaults) {
    const auto colon = text.find(':');
    PrinterOptions printer = defaults;
    printer.name = printerName(text.substr(0, colon));
    if (colon == std::string_view::npos)
        return printer;
    for (std::string_view rest = text.substr(colon + 1); !rest.empty();) {
        const auto comma = std::min(rest.find(','), rest.size());
        const std::string_view pair = rest.substr(0, comma);
        rest.remove_prefix(std::min(comma + 1, rest.size()));
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos)
            bad("printer " + printer.name + ": expected KEY=VALUE, not '" + std::string(pair) +
                "'");
        setPrinterKey(printer, pair.substr(0, equals), pair.substr(equals + 1));
    }
    return printer;
}

std::vector<PrinterOptions> parseConfig(std::string_view text, const PrinterOptions& defaults) {
    using nlohmann::json;
    const json config = json::parse(text, nullptr, false);
    if (config.is_discarded())
        bad("not JSON");
    if (!config.is_object() || !config.contains("printers") || !config["printers"].is_array() ||
        config.size() != 1)
        bad("expected {\"printers\": [...]} and nothing else");
    std::vector<PrinterOptions> printers;
    for (const json& entry : config["printers"]) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
            bad("each printer is an object with a \"name\"");
        PrinterOptions printer = defaults;
        printer.name = printerName(entry["name"].get<std::string>());
        for (const auto& [key, value] : entry.items()) {
            if (key == "name")
                continue;
            if (!value.is_string() && !value.is_number_unsigned())
                bad("printer " + printer.name + ": " + key + " is a string or a number");
            setPrinterKey(printer, key,
                          value.is_string() ? value.get<std::string>() : value.dump());
        }
        printers.push_back(std::move(printer));
    }
    return printers;
}

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    PrinterOptions single; // of --pty and --listen
    std::vector<std::string> printerSpecs, configFiles;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasNext = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--pty") {
            single.ptyLink = hasNext ? args[++i] : kDefaultPtyLink;
        } else if (arg == "--replace") {
            o.replace = true;
        } else if (arg == "--listen") {
            single.listen = hasNext ? endpoint(args[++i]) : Endpoint{};
        } else if (arg == "--printer") {
            if (!hasNext)
                bad("--printer needs NAME:KEY=VALUE,...");
            printerSpecs.push_back(args[++i]);
        } else if (arg == "--config") {
            if (!hasNext)
                bad("--config needs a file");
            configFiles.push_back(args[++i]);
        } else if (arg == "--table") {
            if (!hasNext)
                bad("--table needs a code table's number");
            o.codeTable = codeTable("--table", args[++i]);
        } else if (arg == "--kanji") {
            if (!hasNext)
                bad("--kanji needs one of " + kanjiSettingNames());
            o.kanji = kanjiSetting("--kanji", args[++i]);
        } else if (arg == "--http") {
            o.http =
                hasNext ? endpoint(args[++i], "--http") : Endpoint{kDefaultHost, kDefaultHttpPort};
        } else if (arg == "--http-token") {
            if (!hasNext)
                bad("--http-token needs a token");
            o.httpToken = args[++i];
        } else if (arg == "--http-token-file") {
            if (!hasNext)
                bad("--http-token-file needs a file");
            const std::string& file = args[++i];
            const std::string text = smallFile("--http-token-file", file);
            o.httpToken = text.substr(0, text.find_first_of("\r\n"));
            if (o.httpToken.empty())
                bad("--http-token-file: " + file + " holds no token on its first line");
        } else if (arg == "--out") {
            if (!hasNext)
                bad("--out needs a directory");
            o.outDir = args[++i];
        } else if (arg.rfind("--", 0) == 0 && i + 2 < args.size() &&
                   applyAfter(std::string_view(arg).substr(2), args[i + 1], args[i + 2],
                              o.faults)) {
            i += 2;
        } else if (arg == "--paper") {
            // One option, two meanings: the roll's width, or the paper sensor's state.
            const std::string value = hasNext ? args[++i] : std::string();
            if (value == "80" || value == "58")
                o.paperMm = paperWidth("--paper", value);
            else if (!applyPaperState(value, o.state))
                bad("--paper takes the roll's width (80 or 58) or the paper's state (ok, "
                    "near-end or out), not '" +
                    value + "'");
        } else if (arg == "--logo") {
            if (!hasNext)
                bad("--logo needs N=FILE.png");
            addLogo(o, args[++i]);
        } else if (arg == "--render") {
            if (i + 1 >= args.size())
                bad("--render needs a file, or - for standard input");
            o.render = args[++i];
        } else if (arg == "--idle-timeout") {
            if (!hasNext)
                bad("--idle-timeout needs a number of seconds");
            o.idleTimeoutS = number("--idle-timeout", args[++i], 1, 86400);
        } else if (arg == "--baud") {
            if (!hasNext)
                bad("--baud needs a speed");
            o.baud = number("--baud", args[++i], 50, 4000000);
        } else if (arg == "--buffer") {
            if (!hasNext)
                bad("--buffer needs a size in bytes");
            o.bufferBytes = number<std::size_t>("--buffer", args[++i], 64, 1u << 24);
        } else if (arg == "--json" || arg == "--no-json") {
            o.json = arg == "--json";
        } else if (arg == "--expect") {
            if (!hasNext)
                bad("--expect needs a folder or a PNG file");
            o.expect = args[++i];
        } else if (arg == "--tolerance") {
            if (!hasNext)
                bad("--tolerance needs a number of dots");
            o.tolerance = number<std::size_t>("--tolerance", args[++i], 0, 1u << 30);
        } else if (arg == "--update-expected") {
            o.updateExpected = true;
        } else if (arg == "--strict") {
            o.strict = true;
        } else if (arg == "--exit-after") {
            if (!hasNext)
                bad("--exit-after needs a number of jobs");
            o.exitAfter = number<std::size_t>("--exit-after", args[++i], 1, 1u << 30);
        } else if (arg == "--timeout") {
            if (!hasNext)
                bad("--timeout needs a number of seconds");
            o.timeoutS = number("--timeout", args[++i], 1, 86400);
        } else if (arg == "--forward") {
            if (!hasNext)
                bad("--forward needs a printer: tcp:HOST:PORT or a device");
            single.forward = args[++i];
        } else if (arg == "--forward-retry") {
            o.forwardRetry = true;
        } else if (arg == "--window") {
            o.window = true;
        } else if (arg == "--no-answer") {
            applySetting("no-answer", std::nullopt, o.state, o.faults);
        } else if (arg.rfind("--", 0) == 0 &&
                   applySetting(std::string_view(arg).substr(2),
                                hasNext ? std::optional<std::string_view>(args[i + 1])
                                        : std::nullopt,
                                o.state, o.faults)) {
            ++i;
        } else {
            bad("unknown option '" + arg + "'");
        }
    }
    PrinterOptions defaults;
    defaults.paperMm = o.paperMm;
    defaults.codeTable = o.codeTable;
    defaults.kanji = o.kanji;
    if (single.ptyLink || single.listen) {
        single.paperMm = o.paperMm;
        single.codeTable = o.codeTable;
        single.kanji = o.kanji;
        o.printers.push_back(single);
    }
    for (const std::string& spec : printerSpecs)
        o.printers.push_back(parsePrinter(spec, defaults));
    for (const std::string& file : configFiles) {
        const std::string text = smallFile("--config", file);
        try {
            for (PrinterOptions& printer : parseConfig(text, defaults))
                o.printers.push_back(std::move(printer));
        } catch (const std::invalid_argument& e) {
            bad("--config " + file + ": " + e.what());
        }
    }
    if (single.forward && (o.render || (!single.ptyLink && !single.listen && !o.printers.empty())))
        bad("--forward goes with --pty or --listen; a named printer takes forward=TARGET");
    for (std::size_t i = 0; i < o.printers.size(); ++i) {
        const PrinterOptions& printer = o.printers[i];
        if (!printer.ptyLink && !printer.listen)
            bad("printer " + printer.name + " has no port: give it listen=HOST:PORT or pty=PATH");
        if (printer.forward && printer.ptyLink && printer.listen)
            bad("printer " + printer.name + " forwards from one port: pty or listen, not both");
        for (std::size_t j = 0; j < i; ++j) {
            if (o.printers[j].name == printer.name)
                bad("two printers are named " + printer.name);
            if (printer.ptyLink && o.printers[j].ptyLink == printer.ptyLink)
                bad("printers " + o.printers[j].name + " and " + printer.name +
                    " both serve the pty " + *printer.ptyLink);
        }
    }
    if (o.render && (!o.printers.empty() || o.window || o.http))
        bad("--render prints a file and takes no port, no window and no --http");
    if (o.window && o.printers.size() > 1)
        bad("--window shows one printer; several printers are seen with --http");
    if (o.http && !loopback(o.http->host) && o.httpToken.empty())
        bad("--http on " + o.http->host +
            " is reachable from other machines: give it --http-token or --http-token-file");
    if (o.http && o.outDir.empty())
        bad("--http serves the jobs' files: give it --out");
    if (o.expect && o.outDir.empty())
        bad("--expect needs --out, where the pages and their diff pictures go");
    if (o.updateExpected && !o.expect)
        bad("--update-expected needs --expect, the goldens to write");
    const bool forwards = single.forward || std::any_of(o.printers.begin(), o.printers.end(),
                                                        [](const PrinterOptions& p) {
                                                            return p.forward.has_value();
                                                        });
    if (o.forwardRetry && !forwards)
        bad("--forward-retry needs --forward");
    if (o.printers.empty() && !o.render) {
        single.ptyLink = kDefaultPtyLink;
        single.paperMm = o.paperMm;
        single.codeTable = o.codeTable;
        single.kanji = o.kanji;
        o.printers.push_back(single);
    }
    return o;
}

void applyControl(std::string_view line, PrinterState& state, Faults& faults) {
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < line.size();) {
        const auto start = line.find_first_not_of(" \t\r", i);
        if (start == std::string_view::npos)
            break;
        const auto end = std::min(line.find_first_of(" \t\r", start), line.size());
        words.push_back(line.substr(start, end - start));
        i = end;
    }
    if (words.size() == 3 && applyAfter(words[0], words[1], words[2], faults))
        return;
    if (words.size() == 2 && applyAfter(words[0], words[1], std::nullopt, faults))
        return;
    if (words.empty() || words.size() > 2)
        bad("expected a setting and its value, as in 'lid open'");
    const auto value = words.size() == 2 ? std::optional(words[1]) : std::nullopt;
    if (!applySetting(words[0], value, state, faults))
        bad("unknown setting '" + std::string(words[0]) + "'");
}

std::string describeSettings(const PrinterState& s, const Faults& f) {
    static constexpr const char* paper[] = {"ok", "near-end", "out"};
    std::string out = std::string("drawer ") + (s.drawerOpen ? "open" : "closed") + ", lid " +
                      (s.lidOpen ? "open" : "closed") + ", paper " +
                      paper[static_cast<int>(s.paper)] + ", feed " +
                      (s.feedPressed ? "pressed" : "released") + "; faults:";
    const std::size_t bare = out.size();
    if (f.noAnswer)
        out += " no-answer";
    if (f.answerDelayMs > 0)
        out += " answer-delay " + std::to_string(f.answerDelayMs);
    if (f.extraBytes > 0)
        out += " extra-bytes " + std::to_string(f.extraBytes);
    if (f.hangupAfter >= 0)
        out += " hangup-after " + std::to_string(f.hangupAfter);
    if (f.paperOutAfterMm >= 0)
        out += " paper out-after " + std::to_string(f.paperOutAfterMm);
    if (f.lidOpenAfterMm >= 0)
        out += " lid open-after " + std::to_string(f.lidOpenAfterMm);
    if (out.size() == bare)
        out += " none";
    return out;
}

} // namespace vq371::emu
