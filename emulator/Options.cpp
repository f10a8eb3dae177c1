// Parsing of the state and fault settings, shared by the command line and the control lines.
#include "emulator/Options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vq371::emu {

const char kUsage[] = R"(usage: vq371-emulator [options]
A virtual VQ-371 receipt printer: answers status queries, transcribes every job and
draws what it prints.

Ports (without either, --pty /tmp/vq371):
  --pty [PATH]             a pseudo-terminal, linked from PATH (default /tmp/vq371);
                           a path another emulator serves is refused with its pid
  --replace                take the path over from the emulator serving it
  --listen [HOST:PORT]     raw TCP, one job per connection (default 127.0.0.1:9100;
                           port 0 picks a free one); the first line of standard
                           output is then "listening on HOST:PORT"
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
  --logo N=FILE.png        the picture of stored logo N (FS p); without one a framed
                           placeholder is printed; may be given for several logos
  --window                 show the paper roll as jobs arrive, with buttons for the
                           simulated state and lamps for the drawer and the cutter;
                           Ctrl+wheel, Ctrl++ and Ctrl+- zoom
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
"hangup-after never", "paper out-after never"), and "state".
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

Endpoint endpoint(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        bad("--listen takes HOST:PORT, not '" + std::string(text) + "'");
    Endpoint e;
    e.host = std::string(text.substr(0, colon));
    // Brackets around an IPv6 address are the URL habit; the resolver wants the bare address.
    if (e.host.size() > 2 && e.host.front() == '[' && e.host.back() == ']')
        e.host = e.host.substr(1, e.host.size() - 2);
    e.port = number<std::uint16_t>("--listen port", text.substr(colon + 1), 0, 65535);
    return e;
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

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasNext = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--pty") {
            o.ptyLink = hasNext ? args[++i] : kDefaultPtyLink;
        } else if (arg == "--replace") {
            o.replace = true;
        } else if (arg == "--listen") {
            o.listen = hasNext ? endpoint(args[++i]) : Endpoint{};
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
                o.paperMm = std::stoi(value);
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
            if (i + 1 >= args.size())
                bad("--forward needs a printer: tcp:HOST:PORT or a device");
            o.forward = args[++i];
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
    if (o.render && (o.ptyLink || o.listen || o.window))
        bad("--render prints a file and takes no port and no window");
    if (o.expect && o.outDir.empty())
        bad("--expect needs --out, where the pages and their diff pictures go");
    if (o.updateExpected && !o.expect)
        bad("--update-expected needs --expect, the goldens to write");
    if (o.forward && (o.render || (o.ptyLink && o.listen)))
        bad("--forward serves one port: --pty or --listen");
    if (o.forwardRetry && !o.forward)
        bad("--forward-retry needs --forward");
    if (!o.ptyLink && !o.listen && !o.render)
        o.ptyLink = kDefaultPtyLink;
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
