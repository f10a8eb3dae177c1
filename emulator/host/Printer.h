// One virtual printer of the process: its controls, its ports and their sessions, its jobs
// folder, and the list of the jobs it printed.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/device/PrinterState.h"
#include "emulator/forward/ForwardLog.h"
#include "emulator/forward/PrinterRelay.h"
#include "emulator/host/JobOutput.h"
#include "emulator/ports/LinkOwner.h"
#include "emulator/ports/PtyPort.h"
#include "emulator/ports/SerialLine.h"
#include "emulator/ports/TcpPort.h"
#include "emulator/render/Glyphs.h"
#include "emulator/render/JobRenderer.h"

namespace vq371::emu {

// One port's jobs: transcribed and rendered from the session's events as they arrive, written
// out when the job ends.
class PortLog : public SessionListener, public PaperMeter {
public:
    PortLog(JobOutput& out, std::string port, std::string kind, const Glyphs& glyphs,
            const RenderSettings& settings, PaperObserver* observer);
    // The session's sinks, in the order they take each event: the record after the printout,
    // so that a feed or cut comes after the line it prints.
    std::vector<EventSink*> sinks();
    // The port's bytes go on to a real printer: its traffic joins each job. Before sinks().
    void forwardTo(ForwardLog& log, std::string target);
    // A TCP port is named once it listens, and it may take a job from that moment on.
    void rename(std::string port);
    void received(std::string_view) override {}
    void printed() override { printout_.afterRead(); }
    long dotsFed() const override { return printout_.dotsFed(); }
    void unknownAt(std::size_t) override {}
    void jobEnded(const JobRecord& job) override;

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

struct PrinterSetup {
    std::string name;
    std::filesystem::path folder; // its jobs' files; none when empty
    std::optional<std::string> ptyLink;
    bool replace = false; // take the pty's link over from an emulator serving it
    std::optional<std::string> listenHost;
    std::uint16_t listenPort = 0;
    RenderSettings render;
    bool json = true;
    std::vector<FontFace> fonts;
    std::optional<GoldenPages> golden;
    bool strict = false;
    std::size_t bufferBytes = 4096;
    int baud = 0;
    std::chrono::seconds idleTimeout{15};
    std::optional<std::string> forward; // the real printer behind the port
    // Between attempts to reach it at start; returns false to give up. None: one attempt.
    std::function<bool()> forwardRetryPause;
};

class Printer {
public:
    // The jobs it keeps in its list, newest first; older ones stay on disk.
    static constexpr std::size_t kMaxListedJobs = 1000;
    using ObserverFor = std::function<PaperObserver*(const std::string& port)>;
    // Told about each job of a printer once it is written; on the thread of its port.
    using JobWritten = std::function<void(const Printer& printer, const JobSummary& job)>;

    // Opens the ports and serves them; throws Error when one cannot be opened. Ports are named
    // "tcp HOST:PORT" and by the pty's link, after the printer's name unless it is "default".
    // controls, its state and faults, outlive the printer.
    Printer(PrinterSetup setup, Controls& controls, const Glyphs& glyphs, JobWritten written,
            const ObserverFor& observer = nullptr);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    const std::string& name() const { return setup_.name; }
    Controls& controls() { return controls_; }
    const Controls& controls() const { return controls_; }
    int paperDots() const { return setup_.render.paperDots; }
    CodeTable codeTable() const { return setup_.render.codeTable; }
    Encoding kanji() const { return setup_.render.kanji; }
    const std::filesystem::path& folder() const { return setup_.folder; }
    // "127.0.0.1:9100" once it listens.
    std::optional<std::string> tcpAddress() const;
    std::optional<std::string> ptyLink() const { return setup_.ptyLink; }
    const JobOutput& output() const { return output_; }

    // Jobs of this run, newest first; at most `count` after skipping `skip`.
    std::vector<JobSummary> jobs(std::size_t skip = 0, std::size_t count = kMaxListedJobs) const;
    std::size_t jobCount() const;
    std::optional<JobSummary> job(std::size_t number) const;

    // Prints bytes as one job through a session of its own, as a port passes them on, and
    // returns it once written; nothing while the lid is open or the paper out, when a port
    // would hold the writer. One at a time.
    std::optional<JobSummary> print(std::string_view bytes);

private:
    void written(const JobSummary& job);

    PrinterSetup setup_;
    Controls& controls_;
    JobWritten onWritten_;
    mutable std::mutex jobsMutex_;
    std::deque<JobSummary> jobs_; // newest first
    JobOutput output_;
    std::mutex uploadMutex_;
    std::unique_ptr<PortLog> uploadLog_;
    std::unique_ptr<Session> uploadSession_;
    // The real printer behind the one port, when there is one; it outlives the port.
    std::unique_ptr<ForwardLog> forwardLog_;
    std::unique_ptr<PrinterRelay> relay_;
    std::unique_ptr<PortLog> ptyLog_, tcpLog_;
    std::unique_ptr<Session> ptySession_, tcpSession_;
    std::optional<LinkOwner> linkOwner_; // outlives the pty, whose link it guards
    std::unique_ptr<PtyPort> pty_;
    std::unique_ptr<TcpPort> tcp_;
};

} // namespace vq371::emu
