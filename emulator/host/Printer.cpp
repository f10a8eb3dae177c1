// A printer's ports, opened in the order the program's first lines report them.
#include "emulator/host/Printer.h"

#include <algorithm>
#include <iostream>

namespace vq371::emu {

PortLog::PortLog(JobOutput& out, std::string port, std::string kind, const Glyphs& glyphs,
                 const RenderSettings& settings, PaperObserver* observer)
    : out_(out), port_(std::move(port)), kind_(std::move(kind)),
      transcript_(nullptr, Style::poweredOn(settings.codeTable, settings.kanji)),
      printout_(glyphs, settings, observer) {
    printout_.setLayoutListener(&record_);
}

std::vector<EventSink*> PortLog::sinks() {
    std::vector<EventSink*> all{&transcript_, &printout_, &record_};
    if (forward_)
        all.push_back(forward_);
    return all;
}

void PortLog::forwardTo(ForwardLog& log, std::string target) {
    forward_ = &log;
    forwardTarget_ = std::move(target);
}

void PortLog::rename(std::string port) {
    std::lock_guard lock(mutex_);
    port_ = std::move(port);
}

void PortLog::jobEnded(const JobRecord& job) {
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

namespace {

OutputSettings outputSettings(const PrinterSetup& setup,
                              std::function<void(const JobSummary&)> written) {
    OutputSettings out;
    out.dir = setup.folder;
    out.json = setup.json;
    out.paperDots = setup.render.paperDots;
    out.fonts = setup.fonts;
    out.golden = setup.golden;
    out.strict = setup.strict;
    out.written = std::move(written);
    return out;
}

} // namespace

Printer::Printer(PrinterSetup setup, Controls& controls, const Glyphs& glyphs, JobWritten written,
                 const ObserverFor& observer)
    : setup_(std::move(setup)), controls_(controls), onWritten_(std::move(written)),
      output_(outputSettings(setup_, [this](const JobSummary& job) { this->written(job); })) {
    if (!setup_.folder.empty())
        std::filesystem::create_directories(setup_.folder);
    const std::string prefix = setup_.name == "default" ? "" : setup_.name + " ";
    const auto observe = [&observer](const std::string& port) {
        return observer ? observer(port) : nullptr;
    };
    const RenderSettings& render = setup_.render;
    uploadLog_ =
        std::make_unique<PortLog>(output_, prefix + "http", "http", glyphs, render, nullptr);
    uploadSession_ = std::make_unique<Session>(controls_, *uploadLog_, uploadLog_->sinks(),
                                               uploadLog_.get(), render.codeTable);
    uploadSession_->setBuffer(setup_.bufferBytes);
    if (setup_.forward) {
        forwardLog_ = std::make_unique<ForwardLog>();
        relay_ = std::make_unique<PrinterRelay>(
            parseForwardTarget(*setup_.forward), *forwardLog_, [prefix](const std::string& line) {
                std::cerr << "vq371-emulator: " << prefix << line << std::endl;
            });
        relay_->reach(setup_.forwardRetryPause);
    }
    if (setup_.listenHost) {
        tcpLog_ = std::make_unique<PortLog>(output_, prefix + "tcp", "tcp", glyphs, render,
                                            observe("tcp"));
        if (relay_)
            tcpLog_->forwardTo(*forwardLog_, *setup_.forward);
        tcpSession_ = std::make_unique<Session>(controls_, *tcpLog_, tcpLog_->sinks(),
                                                tcpLog_.get(), render.codeTable);
        tcpSession_->setBuffer(setup_.bufferBytes);
        tcpSession_->relayTo(relay_.get()); // with one, the printer behind answers
        tcp_ = std::make_unique<TcpPort>(*tcpSession_, controls_, *setup_.listenHost,
                                         setup_.listenPort, setup_.idleTimeout);
        tcpLog_->rename(prefix + "tcp " + *tcpAddress());
    }
    if (setup_.ptyLink) {
        const std::string& link = *setup_.ptyLink;
        linkOwner_.emplace(link, setup_.replace);
        ptyLog_ =
            std::make_unique<PortLog>(output_, prefix + link, "pty", glyphs, render, observe(link));
        if (relay_)
            ptyLog_->forwardTo(*forwardLog_, *setup_.forward);
        ptySession_ = std::make_unique<Session>(controls_, *ptyLog_, ptyLog_->sinks(),
                                                ptyLog_.get(), render.codeTable);
        ptySession_->setBuffer(setup_.bufferBytes);
        ptySession_->relayTo(relay_.get());
        pty_ = std::make_unique<PtyPort>(*ptySession_, controls_, link,
                                         SerialLine{setup_.baud, setup_.bufferBytes});
    }
}

// The ports stop before the sessions and logs they feed go.
Printer::~Printer() {
    controls_.stop();
    tcp_.reset();
    pty_.reset();
}

std::optional<std::string> Printer::tcpAddress() const {
    if (!tcp_)
        return std::nullopt;
    return *setup_.listenHost + ":" + std::to_string(tcp_->port());
}

std::vector<JobSummary> Printer::jobs(std::size_t skip, std::size_t count) const {
    std::lock_guard lock(jobsMutex_);
    if (skip >= jobs_.size())
        return {};
    const auto first = jobs_.begin() + static_cast<std::ptrdiff_t>(skip);
    const auto last = first + static_cast<std::ptrdiff_t>(std::min(count, jobs_.size() - skip));
    return {first, last};
}

std::size_t Printer::jobCount() const {
    std::lock_guard lock(jobsMutex_);
    return jobs_.size();
}

std::optional<JobSummary> Printer::job(std::size_t number) const {
    std::lock_guard lock(jobsMutex_);
    for (const JobSummary& job : jobs_)
        if (job.number == number)
            return job;
    return std::nullopt;
}

std::optional<JobSummary> Printer::print(std::string_view bytes) {
    std::lock_guard lock(uploadMutex_);
    Session& session = *uploadSession_;
    if (!printing(controls_.state()))
        return std::nullopt;
    // As a port passes bytes on: queries answered on arrival, the parser given what the buffer
    // has room for; a printer that stops on the way (out of paper) ends the job there.
    while (!bytes.empty() && session.room() > 0) {
        const std::string_view chunk = bytes.substr(0, session.room());
        session.arrived(chunk);
        session.feed(chunk);
        bytes.remove_prefix(chunk.size());
    }
    session.endJob();
    // Uploads print one at a time: the newest upload in the list is this one.
    std::lock_guard listed(jobsMutex_);
    for (const JobSummary& job : jobs_)
        if (job.kind == "http")
            return job;
    return std::nullopt;
}

void Printer::written(const JobSummary& job) {
    {
        std::lock_guard lock(jobsMutex_);
        jobs_.push_front(job);
        if (jobs_.size() > kMaxListedJobs)
            jobs_.pop_back();
    }
    if (onWritten_)
        onWritten_(*this, job);
}

} // namespace vq371::emu
