// vq371-emulator: a virtual VQ-371 on a pseudo-terminal and/or raw TCP, controlled from stdin,
// drawing what it prints to PNG files and, if asked, in a window.
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/Options.h"
#include "emulator/device/Session.h"
#include "emulator/forward/ForwardLog.h"
#include "emulator/forward/PrinterRelay.h"
#include "emulator/ports/LinkOwner.h"
#include "emulator/ports/PtyPort.h"
#include "emulator/ports/TcpPort.h"
#include "emulator/record/JobJson.h"
#include "emulator/record/JobTranscript.h"
#include "emulator/record/PageCheck.h"
#include "emulator/render/JobRenderer.h"
#include "emulator/render/Png.h"
#include "printer/Error.h"
#ifdef VQ371_EMULATOR_WINDOW
#include "emulator/window/WindowProgram.h"
#endif

namespace {

using namespace vq371::emu;
using vq371::Error;
using vq371::ErrorKind;

// Every failure the program reports, in one form: "vq371-emulator: <what failed>: <why>".
void report(const std::exception& error) {
    std::cerr << "vq371-emulator: " << error.what() << std::endl;
}

// An input/output error for errno: "cannot read capture.bin: No such file or directory".
Error ioError(const std::string& what, int error = errno) {
    return Error(ErrorKind::Io, what, std::strerror(error));
}

// Writes a file whole, or reports why it could not.
bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out)
        return true;
    report(ioError("cannot write " + path.string()));
    return false;
}

// The highest job number among the files of an output directory (job-NNNN...); 0 when none.
std::size_t lastJobNumber(const std::filesystem::path& dir) {
    std::size_t last = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("job-", 0) != 0)
            continue;
        std::size_t number = 0;
        const char* digits = name.data() + 4;
        const auto [end, ec] = std::from_chars(digits, name.data() + name.size(), number);
        if (ec == std::errc() && end - digits >= 4)
            last = std::max(last, number);
    }
    return last;
}

// What becomes of each job besides its transcript on stdout.
struct OutputSettings {
    std::filesystem::path dir; // none when empty
    bool json = true;
    int paperDots = kPaper80Dots;
    std::vector<FontFace> fonts;
    std::optional<GoldenPages> golden;
    bool strict = false;
    std::size_t exitAfter = 0;
    // Called once, when exitAfter jobs have been written.
    std::function<void()> enough;
};

// Jobs of every port go to stdout and the output directory, numbered in the order they end,
// after the jobs the directory already holds: runs into one directory keep each other's files.
class JobOutput {
public:
    explicit JobOutput(OutputSettings settings)
        : settings_(std::move(settings)),
          count_(settings_.dir.empty() ? 0 : lastJobNumber(settings_.dir)) {}

    // forwarded: what passed to and from the printer behind, when there is one.
    void write(const std::string& port, const std::string& portKind, const JobRecord& job,
               TranscribedJob transcribed, const RenderedJob& printed, Json items,
               std::size_t droppedItems, const ForwardedJob* forwarded = nullptr,
               const std::string& forwardTarget = {}) {
        std::vector<Note>& notes = transcribed.notes;
        notes.insert(notes.end(), job.notes.begin(), job.notes.end());
        notes.insert(notes.end(), printed.notes.begin(), printed.notes.end());
        if (forwarded)
            notes.insert(notes.end(), forwarded->notes.begin(), forwarded->notes.end());
        std::lock_guard lock(mutex_);
        ++count_;
        const std::filesystem::path& dir = settings_.dir;
        std::string text = "== job " + std::to_string(count_) + " on " + port + ": " +
                           std::to_string(job.received) + " bytes, " + std::to_string(job.unknown) +
                           " unknown ==\n";
        for (const std::string& line :
             forwarded ? forwardedTranscript(transcribed.lines, notes, *forwarded)
                       : withNotes(transcribed.lines, notes))
            text += line + "\n";
        std::vector<std::string> pageFiles;
        for (std::size_t i = 0; i < printed.pages.size() && !dir.empty(); ++i)
            pageFiles.push_back(pageFileName(count_, i + 1));
        if (!printed.pages.empty()) {
            text += "-- printed " + std::to_string(printed.pages.size()) +
                    (printed.pages.size() == 1 ? " page" : " pages");
            for (std::size_t i = 0; i < pageFiles.size(); ++i)
                text += (i ? " " : ": ") + pageFiles[i];
            text += "\n";
        }
        Json record = jobJson({count_, portKind, settings_.paperDots, settings_.fonts, pageFiles,
                               job.received, job.unknown, droppedItems},
                              std::move(items), printed, notes);
        if (forwarded)
            record["forward"] = forwardedJson(forwardTarget, *forwarded);
        // Files first: whoever reads the output finds them written.
        if (!dir.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "job-%04zu", count_);
            bool written = writeFile(dir / (std::string(name) + ".txt"), text) &&
                           writeFile(dir / (std::string(name) + ".bin"), job.bytes);
            for (std::size_t i = 0; i < printed.pages.size() && written; ++i) {
                try {
                    writePng(dir / pageFiles[i], printed.pages[i].image);
                } catch (const std::exception& e) {
                    report(e);
                    written = false;
                }
            }
            if (written && settings_.json)
                written = writeFile(dir / (std::string(name) + ".json"), formatJobJson(record));
            if (written && settings_.golden)
                check(printed, pageFiles);
            failed_ = failed_ || !written;
        }
        if (settings_.strict)
            for (const std::string& line : strictFindings(record)) {
                std::cerr << "vq371-emulator: strict: job " << count_ << ": " << line << "\n";
                strictFailed_ = true;
            }
        std::cerr << std::flush;
        std::cout << text << std::flush;
        if (count_ == settings_.exitAfter && settings_.enough)
            settings_.enough();
    }

    bool failed() const {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    std::size_t jobs() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // 2 when --strict found something, 1 when a page missed its golden, 0 otherwise.
    int checkStatus() const {
        std::lock_guard lock(mutex_);
        return strictFailed_ ? 2 : mismatched_ ? 1 : 0;
    }

private:
    void check(const RenderedJob& printed, const std::vector<std::string>& pageFiles) {
        try {
            const PageCheck result =
                checkPages(printed.pages, pageFiles, settings_.dir, *settings_.golden);
            for (const std::string& line : result.lines)
                (result.matched ? std::cout : std::cerr) << "expect: " << line << "\n";
            mismatched_ = mismatched_ || !result.matched;
        } catch (const std::exception& e) {
            std::cerr << "expect: " << e.what() << "\n";
            mismatched_ = true;
        }
    }

    mutable std::mutex mutex_;
    OutputSettings settings_;
    std::size_t count_ = 0;
    bool failed_ = false;
    bool mismatched_ = false;
    bool strictFailed_ = false;
};

// One port's jobs: transcribed and rendered from the session's events as they arrive, written
// out when the job ends.
class PortLog : public SessionListener, public PaperMeter {
public:
    PortLog(JobOutput& out, std::string port, std::string kind, const Glyphs& glyphs,
            const RenderSettings& settings, PaperObserver* observer)
        : out_(out), port_(std::move(port)), kind_(std::move(kind)),
          printout_(glyphs, settings, observer) {
        printout_.setLayoutListener(&record_);
    }
    // The session's sinks, in the order they take each event: the record after the printout,
    // so that a feed or cut comes after the line it prints.
    std::vector<EventSink*> sinks() {
        std::vector<EventSink*> all{&transcript_, &printout_, &record_};
        if (forward_)
            all.push_back(forward_);
        return all;
    }
    // The port's bytes go on to a real printer: its traffic joins each job. Before sinks().
    void forwardTo(ForwardLog& log, std::string target) {
        forward_ = &log;
        forwardTarget_ = std::move(target);
    }
    // A TCP port is named once it listens, and it may take a job from that moment on.
    void rename(std::string port) {
        std::lock_guard lock(mutex_);
        port_ = std::move(port);
    }
    void received(std::string_view) override {}
    void printed() override { printout_.afterRead(); }
    long dotsFed() const override { return printout_.dotsFed(); }
    void unknownAt(std::size_t) override {}
    void jobEnded(const JobRecord& job) override {
        TranscribedJob transcribed = transcript_.endJob(job.received);
        const RenderedJob printed = printout_.endJob();
        Json items = record_.endJob();
        std::optional<ForwardedJob> forwarded;
        if (forward_)
            forwarded = forward_->endJob();
        std::lock_guard lock(mutex_);
        out_.write(port_, kind_, job, std::move(transcribed), printed, std::move(items),
                   record_.droppedItems(), forwarded ? &*forwarded : nullptr, forwardTarget_);
    }

private:
    JobOutput& out_;
    std::mutex mutex_;
    std::string port_;
    const std::string kind_;
    JobTranscript transcript_;
    Printout printout_;
    JobJsonRecorder record_;
    ForwardLog* forward_ = nullptr;
    std::string forwardTarget_;
};

// Prints a captured stream as one job; 1 when it cannot be read, its output not written or a
// page misses its golden, 2 when --strict found something.
int renderCapture(const std::string& file, const Options& options, const RenderSettings& settings,
                  const Glyphs& glyphs, OutputSettings outputSettings) {
    UniqueFd opened;
    int fd = STDIN_FILENO;
    if (file != "-") {
        opened.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!opened) {
            report(ioError("cannot read " + file));
            return 1;
        }
        fd = opened.get();
    }
    Controls controls(options.state, options.faults);
    JobOutput output(std::move(outputSettings));
    PortLog log(output, file == "-" ? "standard input" : file, "file", glyphs, settings, nullptr);
    Session session(controls, log, log.sinks(), &log);
    session.setBuffer(options.bufferBytes);
    std::vector<char> buffer(1 << 16);
    // A printer that stops (its lid open, out of paper) keeps a buffer full, and the rest of
    // the stream is not read.
    while (session.room() > 0) {
        const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), session.room()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            report(ioError("cannot read " + file));
            return 1;
        }
        if (n == 0)
            break;
        session.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    session.endJob();
    return output.checkStatus() != 0 ? output.checkStatus() : output.failed() ? 1 : 0;
}

// Takes control lines until a stop signal; without a window the main thread has nothing else.
void serveUntilStopped(int stopFd, const std::function<bool()>& readControl) {
    bool controlOpen = true;
    for (;;) {
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {controlOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            report(ioError("poll"));
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[1].revents)
            controlOpen = readControl();
    }
}

OutputSettings outputSettings(const Options& options, const RenderSettings& render) {
    OutputSettings out;
    out.dir = options.outDir;
    out.json = options.json;
    out.paperDots = render.paperDots;
    if (options.json && !options.outDir.empty())
        out.fonts = describeFonts();
    if (options.expect)
        out.golden = GoldenPages{*options.expect, options.tolerance, options.updateExpected};
    out.strict = options.strict;
    out.exitAfter = options.exitAfter;
    return out;
}

RenderSettings renderSettings(const Options& options) {
    RenderSettings settings;
    settings.paperDots = options.paperMm == 58 ? kPaper58Dots : kPaper80Dots;
    for (const auto& [n, file] : options.logos)
        settings.logos[n] = readPng(file);
    return settings;
}

// Returns false when stdin has nothing more to say.
bool readControl(std::string& pending, Controls& controls) {
    char buffer[512];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0)
        return n < 0 && errno == EINTR;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        PrinterState state = controls.state();
        Faults faults = controls.faults();
        if (line.rfind("state", 0) != 0) {
            try {
                applyControl(line, state, faults);
            } catch (const std::invalid_argument& e) {
                std::cout << "error: " << e.what() << std::endl;
                continue;
            }
            controls.setState(state);
            controls.setFaults(faults);
        }
        std::cout << "state: " << describeSettings(state, faults) << std::endl;
    }
    return true;
}

// Serves the ports the options ask for until a stop signal; the program's exit status.
int servePorts(const Options& options, int stopFd, const char* program) {
    Controls controls(options.state, options.faults);
#ifdef VQ371_EMULATOR_WINDOW
    std::optional<WindowProgram> window; // outside the try: its catch shows the error there too
#endif
    try {
        if (!options.outDir.empty())
            std::filesystem::create_directories(options.outDir);
        const RenderSettings settings = renderSettings(options);
        const Glyphs glyphs;
#ifdef VQ371_EMULATOR_WINDOW
        if (options.window)
            window.emplace(program, controls, settings.paperDots);
        const auto observer = [&window](const std::string& port) -> PaperObserver* {
            return window ? &window->observerFor(port) : nullptr;
        };
#else
        if (options.window)
            throw std::runtime_error("this build of the emulator has no window");
        const auto observer = [](const std::string&) -> PaperObserver* { return nullptr; };
#endif
        OutputSettings outSettings = outputSettings(options, settings);
        // The jobs asked for have come: the stop signal ends the run as an operator would.
        outSettings.enough = [] { ::kill(::getpid(), SIGTERM); };
        JobOutput output(std::move(outSettings));
        // The real printer behind the one port, when asked for; it outlives the port.
        std::optional<ForwardLog> forwardLog;
        std::optional<PrinterRelay> relay;
        if (options.forward) {
            forwardLog.emplace();
            relay.emplace(parseForwardTarget(*options.forward), *forwardLog,
                          [](const std::string& line) {
                              std::cerr << "vq371-emulator: " << line << std::endl;
                          });
            // Tries again after a second, unless a stop signal came meanwhile.
            const auto pause = [stopFd] {
                pollfd stopping{stopFd, POLLIN, 0};
                return ::poll(&stopping, 1, 1000) == 0;
            };
            relay->reach(options.forwardRetry ? std::function<bool()>(pause) : nullptr);
        }
        const auto forward = [&](PortLog& log) {
            if (relay)
                log.forwardTo(*forwardLog, *options.forward);
        };
        std::optional<PortLog> ptyLog, tcpLog;
        std::optional<Session> ptySession, tcpSession;
        std::optional<LinkOwner> linkOwner; // outlives the pty, whose link it guards
        std::optional<PtyPort> pty;
        std::optional<TcpPort> tcp;
        // TCP first: a test reads the port it got from the first line of the output.
        if (options.listen) {
            const std::string host = options.listen->host;
            tcpLog.emplace(output, "tcp", "tcp", glyphs, settings, observer("tcp"));
            forward(*tcpLog);
            tcpSession.emplace(controls, *tcpLog, tcpLog->sinks(), &*tcpLog);
            tcpSession->relayTo(relay ? &*relay : nullptr);
            tcpSession->setBuffer(options.bufferBytes);
            tcp.emplace(*tcpSession, controls, host, options.listen->port,
                        std::chrono::seconds(options.idleTimeoutS));
            const std::string address = host + ":" + std::to_string(tcp->port());
            tcpLog->rename("tcp " + address);
            std::cout << "listening on " << address << std::endl;
        }
        if (options.ptyLink) {
            linkOwner.emplace(*options.ptyLink, options.replace);
            ptyLog.emplace(output, *options.ptyLink, "pty", glyphs, settings,
                           observer(*options.ptyLink));
            forward(*ptyLog);
            ptySession.emplace(controls, *ptyLog, ptyLog->sinks(), &*ptyLog);
            ptySession->relayTo(relay ? &*relay : nullptr);
            ptySession->setBuffer(options.bufferBytes);
            pty.emplace(*ptySession, controls, *options.ptyLink,
                        SerialLine{options.baud, options.bufferBytes});
            std::cout << "vq371-emulator: serving " << pty->devicePath() << " at "
                      << pty->linkPath() << "\n";
        }
        if (options.timeoutS > 0)
            ::alarm(static_cast<unsigned>(options.timeoutS));
        std::cout << "state: " << describeSettings(controls.state(), controls.faults())
                  << std::endl;

        std::string pending;
        const auto readStdin = [&] { return readControl(pending, controls); };
#ifdef VQ371_EMULATOR_WINDOW
        if (window)
            window->run(stopFd, readStdin);
        else
#endif
            serveUntilStopped(stopFd, readStdin);
        controls.stop();
        // The signal that ended the run, unless something else has read it already.
        signalfd_siginfo stopped{};
        pollfd signalled{stopFd, POLLIN, 0};
        const bool timedOut =
            ::poll(&signalled, 1, 0) == 1 &&
            ::read(stopFd, &stopped, sizeof stopped) == static_cast<ssize_t>(sizeof stopped) &&
            stopped.ssi_signo == SIGALRM;
        std::cout << "vq371-emulator: stopped" << std::endl;
        if (const int status = output.checkStatus(); status != 0)
            return status;
        if (timedOut && output.jobs() < options.exitAfter) {
            std::cerr << "vq371-emulator: timed out after " << options.timeoutS << " s with "
                      << output.jobs() << " of " << options.exitAfter << " jobs\n";
            return 1;
        }
    } catch (const std::exception& e) {
        report(e);
#ifdef VQ371_EMULATOR_WINDOW
        // Started from the desktop's menu, nobody reads standard error.
        if (window)
            window->showError(e.what(), stopFd);
#endif
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << "vq371-emulator: " << e.what()
                  << "\nTry 'vq371-emulator --help' for more information.\n";
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "vq371-emulator " VQ371_VERSION "\n";
        return 0;
    }

    if (options.render) {
        try {
            const Glyphs glyphs;
            if (!options.outDir.empty())
                std::filesystem::create_directories(options.outDir);
            const RenderSettings settings = renderSettings(options);
            return renderCapture(*options.render, options, settings, glyphs,
                                 outputSettings(options, settings));
        } catch (const std::exception& e) {
            report(e);
            return 1;
        }
    }

    // Blocked before any thread starts, so that they reach only the signalfd below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGALRM); // --timeout
    if (const int rc = pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); rc != 0) {
        report(ioError("cannot block SIGINT and SIGTERM", rc));
        return 1;
    }
    UniqueFd stop(::signalfd(-1, &stopSignals, SFD_CLOEXEC));
    // Started in the background of a shell, reading the terminal then fails instead of stopping.
    if (!stop || ::signal(SIGPIPE, SIG_IGN) == SIG_ERR || ::signal(SIGTTIN, SIG_IGN) == SIG_ERR) {
        report(ioError("cannot set up its signals"));
        return 1;
    }

    return servePorts(options, stop.get(), argv[0]);
}
