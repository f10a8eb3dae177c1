// vq371-emulator: a virtual VQ-371 on a pseudo-terminal and/or raw TCP, controlled from stdin,
// drawing what it prints to PNG files and, if asked, in a window.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/Options.h"
#include "emulator/device/Session.h"
#include "emulator/host/Printer.h"
#include "emulator/http/HttpService.h"
#include "emulator/render/Png.h"
#include "printer/Error.h"
#ifdef VQ371_EMULATOR_WINDOW
#include "emulator/window/WindowProgram.h"
#endif

namespace {

using namespace vq371::emu;
using vq371::CodeTable;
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
    Session session(controls, log, log.sinks(), &log, settings.codeTable);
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

RenderSettings renderSettings(const Options& options, int paperMm, CodeTable codeTable,
                              Encoding kanji) {
    RenderSettings settings;
    settings.paperDots = paperMm == 58 ? kPaper58Dots : kPaper80Dots;
    settings.codeTable = codeTable;
    settings.kanji = kanji;
    for (const auto& [n, file] : options.logos)
        settings.logos[n] = readPng(file);
    return settings;
}

PrinterSetup printerSetup(const Options& options, const PrinterOptions& printer,
                          const std::vector<FontFace>& fonts, int stopFd) {
    PrinterSetup setup;
    setup.name = printer.name;
    if (!options.outDir.empty())
        setup.folder = printer.name == kDefaultPrinter
                           ? std::filesystem::path(options.outDir)
                           : std::filesystem::path(options.outDir) / printer.name;
    setup.ptyLink = printer.ptyLink;
    setup.replace = options.replace;
    if (printer.listen) {
        setup.listenHost = printer.listen->host;
        setup.listenPort = printer.listen->port;
    }
    setup.render = renderSettings(options, printer.paperMm, printer.codeTable, printer.kanji);
    setup.json = options.json;
    setup.fonts = fonts;
    if (options.expect)
        setup.golden = GoldenPages{*options.expect, options.tolerance, options.updateExpected};
    setup.strict = options.strict;
    setup.bufferBytes = options.bufferBytes;
    setup.baud = options.baud;
    setup.idleTimeout = std::chrono::seconds(options.idleTimeoutS);
    setup.forward = printer.forward;
    // Tries again after a second, unless a stop signal came meanwhile.
    if (options.forwardRetry)
        setup.forwardRetryPause = [stopFd] {
            pollfd stopping{stopFd, POLLIN, 0};
            return ::poll(&stopping, 1, 1000) == 0;
        };
    return setup;
}

// "state: drawer closed, ...", after the printer's name when there are several.
std::string stateLine(const Printer& printer, bool several) {
    const Controls& controls = printer.controls();
    return "state: " + (several ? printer.name() + ": " : std::string()) +
           describeSettings(controls.state(), controls.faults());
}

// One control line: "lid open" for the only printer, "bar: lid open" for one of several;
// "state" alone tells the state of them all.
void applyControlLine(const std::string& line, std::vector<std::unique_ptr<Printer>>& printers) {
    const bool several = printers.size() > 1;
    std::string_view setting = line;
    Printer* target = several ? nullptr : printers.front().get();
    if (const auto colon = setting.find(':'); colon != std::string_view::npos) {
        for (auto& printer : printers)
            if (printer->name() == setting.substr(0, colon))
                target = printer.get();
        if (!target) {
            std::cout << "error: no printer is named '" << setting.substr(0, colon) << "'"
                      << std::endl;
            return;
        }
        setting.remove_prefix(colon + 1);
    }
    const auto first = setting.find_first_not_of(" \t\r");
    setting.remove_prefix(std::min(first, setting.size()));
    if (setting.rfind("state", 0) == 0) {
        for (auto& printer : printers)
            if (!target || target == printer.get())
                std::cout << stateLine(*printer, several) << "\n";
        std::cout << std::flush;
        return;
    }
    if (!target) {
        std::cout << "error: start the line with the printer's name, as in '"
                  << printers.front()->name() << ": lid open'" << std::endl;
        return;
    }
    Controls& controls = target->controls();
    PrinterState state = controls.state();
    Faults faults = controls.faults();
    try {
        applyControl(setting, state, faults);
    } catch (const std::invalid_argument& e) {
        std::cout << "error: " << e.what() << std::endl;
        return;
    }
    controls.setState(state);
    controls.setFaults(faults);
    std::cout << stateLine(*target, several) << std::endl;
}

// Returns false when stdin has nothing more to say.
bool readControl(std::string& pending, std::vector<std::unique_ptr<Printer>>& printers) {
    char buffer[512];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0)
        return n < 0 && errno == EINTR;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            applyControlLine(line, printers);
    }
    // A line never ended is not kept without bound.
    if (pending.size() > 4096)
        pending.clear();
    return true;
}

// Serves the printers the options ask for until a stop signal; the program's exit status.
int servePorts(const Options& options, int stopFd, const char* program) {
    // Each printer's state and faults, outliving the printer and the window that shows them.
    std::deque<Controls> controls;
    for (std::size_t i = 0; i < options.printers.size(); ++i)
        controls.emplace_back(options.state, options.faults);
#ifdef VQ371_EMULATOR_WINDOW
    std::optional<WindowProgram> window; // outside the try: its catch shows the error there too
#endif
    std::atomic<std::size_t> jobsWritten{0};
    // Set once the printers are up; their ports may end jobs before. It outlives the printers,
    // whose ports may tell it of a job until they stop, and stops serving before they go.
    std::optional<HttpService> service;
    std::atomic<HttpService*> http{nullptr};
    std::vector<std::unique_ptr<Printer>> printers;
    const struct StopServing {
        std::optional<HttpService>& service;
        ~StopServing() {
            if (service)
                service->stop();
        }
    } stopServing{service};
    try {
        const Glyphs glyphs;
#ifdef VQ371_EMULATOR_WINDOW
        if (options.window)
            window.emplace(program, controls.front(),
                           options.printers.front().paperMm == 58 ? kPaper58Dots : kPaper80Dots);
        const auto observer = [&window](const std::string& port) -> PaperObserver* {
            return window ? &window->observerFor(port) : nullptr;
        };
#else
        (void)program;
        if (options.window)
            throw std::runtime_error("this build of the emulator has no window");
        const auto observer = [](const std::string&) -> PaperObserver* { return nullptr; };
#endif
        const auto written = [&](const Printer& printer, const JobSummary& job) {
            if (HttpService* served = http.load())
                served->jobWritten(printer, job);
            // The jobs asked for have come: the stop signal ends the run as an operator would.
            if (++jobsWritten == options.exitAfter)
                ::kill(::getpid(), SIGTERM);
        };
        const std::vector<FontFace> fonts =
            options.json && !options.outDir.empty() ? describeFonts() : std::vector<FontFace>{};
        // TCP first: a test reads the port it got from the first line of the output.
        for (std::size_t i = 0; i < options.printers.size(); ++i) {
            const PrinterOptions& wanted = options.printers[i];
            auto& printer = printers.emplace_back(
                std::make_unique<Printer>(printerSetup(options, wanted, fonts, stopFd), controls[i],
                                          glyphs, written, observer));
            const std::string named = wanted.name == kDefaultPrinter ? "" : wanted.name + ": ";
            if (const auto address = printer->tcpAddress())
                std::cout << named << "listening on " << *address << std::endl;
            if (wanted.ptyLink)
                std::cout << "vq371-emulator: " << named << "serving "
                          << std::filesystem::read_symlink(*wanted.ptyLink).string() << " at "
                          << *wanted.ptyLink << "\n";
        }
        if (options.http) {
            std::vector<Printer*> served;
            served.reserve(printers.size());
            for (const auto& printer : printers)
                served.push_back(printer.get());
            service.emplace(served, HttpSettings{.host = options.http->host,
                                                 .port = options.http->port,
                                                 .token = options.httpToken});
            http = &*service;
            const bool v6 = options.http->host.find(':') != std::string::npos;
            std::cout << "web page on http://"
                      << (v6 ? "[" + options.http->host + "]" : options.http->host) << ":"
                      << service->port() << "/" << std::endl;
        }
        if (options.timeoutS > 0)
            ::alarm(static_cast<unsigned>(options.timeoutS));
        for (const auto& printer : printers)
            std::cout << stateLine(*printer, printers.size() > 1) << "\n";
        std::cout << std::flush;

        std::string pending;
        const auto readStdin = [&] { return readControl(pending, printers); };
#ifdef VQ371_EMULATOR_WINDOW
        if (window)
            window->run(stopFd, readStdin);
        else
#endif
            serveUntilStopped(stopFd, readStdin);
        for (Controls& c : controls)
            c.stop();
        // The signal that ended the run, unless something else has read it already.
        signalfd_siginfo stopped{};
        pollfd signalled{stopFd, POLLIN, 0};
        const bool timedOut =
            ::poll(&signalled, 1, 0) == 1 &&
            ::read(stopFd, &stopped, sizeof stopped) == static_cast<ssize_t>(sizeof stopped) &&
            stopped.ssi_signo == SIGALRM;
        std::cout << "vq371-emulator: stopped" << std::endl;
        int status = 0;
        for (const auto& printer : printers)
            status = std::max(status, printer->output().checkStatus());
        if (status != 0)
            return status;
        if (timedOut && jobsWritten < options.exitAfter) {
            std::cerr << "vq371-emulator: timed out after " << options.timeoutS << " s with "
                      << jobsWritten << " of " << options.exitAfter << " jobs\n";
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
            const RenderSettings settings =
                renderSettings(options, options.paperMm, options.codeTable, options.kanji);
            OutputSettings out;
            out.dir = options.outDir;
            out.json = options.json;
            out.paperDots = settings.paperDots;
            if (options.json && !options.outDir.empty())
                out.fonts = describeFonts();
            if (options.expect)
                out.golden =
                    GoldenPages{*options.expect, options.tolerance, options.updateExpected};
            out.strict = options.strict;
            return renderCapture(*options.render, options, settings, glyphs, std::move(out));
        } catch (const std::exception& e) {
            report(e);
            return 1;
        }
    }

    // Each port's thread would otherwise get a heap of its own, which keeps the pages it freed
    // (the renderer asks for that): twenty printers would hold twenty such heaps.
    ::mallopt(M_ARENA_MAX, 2);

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
