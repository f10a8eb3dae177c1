// vq371-emulator: a virtual VQ-371 on a pseudo-terminal and/or raw TCP, controlled from stdin,
// drawing what it prints to PNG files and, if asked, in a window.
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>

#include <algorithm>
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
#include "emulator/ports/PtyPort.h"
#include "emulator/ports/TcpPort.h"
#include "emulator/record/JobTranscript.h"
#include "emulator/render/JobRenderer.h"
#include "emulator/render/Png.h"
#ifdef VQ371_EMULATOR_WINDOW
#include "emulator/window/WindowProgram.h"
#endif

namespace {

using namespace vq371::emu;

// Writes a file whole, or reports why it could not.
bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out)
        return true;
    std::cerr << "vq371-emulator: cannot write " << path.string() << ": " << std::strerror(errno)
              << std::endl;
    return false;
}

// Jobs of every port go to stdout and the output directory, numbered in the order they end.
class JobOutput {
public:
    explicit JobOutput(std::filesystem::path dir) : dir_(std::move(dir)) {}

    void write(const std::string& port, const JobRecord& job, TranscribedJob transcribed,
               const RenderedJob& printed) {
        std::vector<Note>& notes = transcribed.notes;
        notes.insert(notes.end(), job.notes.begin(), job.notes.end());
        notes.insert(notes.end(), printed.notes.begin(), printed.notes.end());
        std::lock_guard lock(mutex_);
        ++count_;
        std::string text = "== job " + std::to_string(count_) + " on " + port + ": " +
                           std::to_string(job.received) + " bytes, " + std::to_string(job.unknown) +
                           " unknown ==\n";
        for (const std::string& line : withNotes(transcribed.lines, notes))
            text += line + "\n";
        if (!printed.pages.empty()) {
            text += "-- printed " + std::to_string(printed.pages.size()) +
                    (printed.pages.size() == 1 ? " page" : " pages");
            for (std::size_t i = 0; i < printed.pages.size() && !dir_.empty(); ++i)
                text += (i ? " " : ": ") + pageFileName(count_, i + 1);
            text += "\n";
        }
        // Files first: whoever reads the output finds them written.
        if (!dir_.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "job-%04zu", count_);
            bool written = writeFile(dir_ / (std::string(name) + ".txt"), text) &&
                           writeFile(dir_ / (std::string(name) + ".bin"), job.bytes);
            for (std::size_t i = 0; i < printed.pages.size() && written; ++i) {
                try {
                    writePng(dir_ / pageFileName(count_, i + 1), printed.pages[i].image);
                } catch (const std::exception& e) {
                    std::cerr << "vq371-emulator: " << e.what() << std::endl;
                    written = false;
                }
            }
            failed_ = failed_ || !written;
        }
        std::cout << text << std::flush;
    }

    bool failed() const {
        std::lock_guard lock(mutex_);
        return failed_;
    }

private:
    mutable std::mutex mutex_;
    std::filesystem::path dir_;
    std::size_t count_ = 0;
    bool failed_ = false;
};

// One port's jobs: transcribed and rendered from the session's events as they arrive, written
// out when the job ends.
class PortLog : public SessionListener, public PaperMeter {
public:
    PortLog(JobOutput& out, std::string port, const Glyphs& glyphs, const RenderSettings& settings,
            PaperObserver* observer)
        : out_(out), port_(std::move(port)), printout_(glyphs, settings, observer) {}
    // The session's sinks, in the order they take each event.
    std::vector<EventSink*> sinks() { return {&transcript_, &printout_}; }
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
        std::lock_guard lock(mutex_);
        out_.write(port_, job, std::move(transcribed), printed);
    }

private:
    JobOutput& out_;
    std::mutex mutex_;
    std::string port_;
    JobTranscript transcript_;
    Printout printout_;
};

// Prints a captured stream as one job; 1 when it cannot be read or its output not written.
int renderCapture(const std::string& file, const Options& options, const RenderSettings& settings,
                  const Glyphs& glyphs) {
    UniqueFd opened;
    int fd = STDIN_FILENO;
    if (file != "-") {
        opened.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!opened) {
            std::cerr << "vq371-emulator: cannot read " << file << ": " << std::strerror(errno)
                      << "\n";
            return 1;
        }
        fd = opened.get();
    }
    Controls controls(options.state, options.faults);
    JobOutput output(options.outDir);
    PortLog log(output, file == "-" ? "standard input" : file, glyphs, settings, nullptr);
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
            std::cerr << "vq371-emulator: cannot read " << file << ": " << std::strerror(errno)
                      << "\n";
            return 1;
        }
        if (n == 0)
            break;
        session.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    session.endJob();
    return output.failed() ? 1 : 0;
}

// Takes control lines until a stop signal; without a window the main thread has nothing else.
void serveUntilStopped(int stopFd, const std::function<bool()>& readControl) {
    bool controlOpen = true;
    for (;;) {
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {controlOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            std::cerr << "vq371-emulator: poll: " << std::strerror(errno) << std::endl;
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[1].revents)
            controlOpen = readControl();
    }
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

} // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << "vq371-emulator: " << e.what() << "\n\n" << kUsage;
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
            return renderCapture(*options.render, options, renderSettings(options), glyphs);
        } catch (const std::exception& e) {
            std::cerr << "vq371-emulator: " << e.what() << "\n";
            return 1;
        }
    }

    // Blocked before any thread starts, so that they reach only the signalfd below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    if (const int rc = pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); rc != 0) {
        std::cerr << "vq371-emulator: cannot block SIGINT and SIGTERM: " << std::strerror(rc)
                  << "\n";
        return 1;
    }
    UniqueFd stop(::signalfd(-1, &stopSignals, SFD_CLOEXEC));
    // Started in the background of a shell, reading the terminal then fails instead of stopping.
    if (!stop || ::signal(SIGPIPE, SIG_IGN) == SIG_ERR || ::signal(SIGTTIN, SIG_IGN) == SIG_ERR) {
        std::cerr << "vq371-emulator: cannot set up its signals: " << std::strerror(errno) << "\n";
        return 1;
    }

    Controls controls(options.state, options.faults);
    try {
        if (!options.outDir.empty())
            std::filesystem::create_directories(options.outDir);
        const RenderSettings settings = renderSettings(options);
        const Glyphs glyphs;
#ifdef VQ371_EMULATOR_WINDOW
        std::optional<WindowProgram> window;
        if (options.window)
            window.emplace(argv[0], controls, settings.paperDots);
        const auto observer = [&window](const std::string& port) -> PaperObserver* {
            return window ? &window->observerFor(port) : nullptr;
        };
#else
        if (options.window)
            throw std::runtime_error("this build of the emulator has no window");
        const auto observer = [](const std::string&) -> PaperObserver* { return nullptr; };
#endif
        JobOutput output(options.outDir);
        std::optional<PortLog> ptyLog, tcpLog;
        std::optional<Session> ptySession, tcpSession;
        std::optional<PtyPort> pty;
        std::optional<TcpPort> tcp;
        if (options.ptyLink) {
            ptyLog.emplace(output, *options.ptyLink, glyphs, settings, observer(*options.ptyLink));
            ptySession.emplace(controls, *ptyLog, ptyLog->sinks(), &*ptyLog);
            ptySession->setBuffer(options.bufferBytes);
            pty.emplace(*ptySession, controls, *options.ptyLink,
                        SerialLine{options.baud, options.bufferBytes});
            std::cout << "vq371-emulator: serving " << pty->devicePath() << " at "
                      << pty->linkPath() << "\n";
        }
        if (options.listen) {
            const std::string host = options.listen->host;
            tcpLog.emplace(output, "tcp", glyphs, settings, observer("tcp"));
            tcpSession.emplace(controls, *tcpLog, tcpLog->sinks(), &*tcpLog);
            tcpSession->setBuffer(options.bufferBytes);
            tcp.emplace(*tcpSession, controls, host, options.listen->port,
                        std::chrono::seconds(options.idleTimeoutS));
            const std::string address = host + ":" + std::to_string(tcp->port());
            tcpLog->rename("tcp " + address);
            std::cout << "vq371-emulator: listening on " << address << "\n";
        }
        std::cout << "state: " << describeSettings(controls.state(), controls.faults())
                  << std::endl;

        std::string pending;
        const auto readStdin = [&] { return readControl(pending, controls); };
#ifdef VQ371_EMULATOR_WINDOW
        if (window)
            window->run(stop.get(), readStdin);
        else
#endif
            serveUntilStopped(stop.get(), readStdin);
        controls.stop();
        std::cout << "vq371-emulator: stopped" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "vq371-emulator: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
