// One port's printer: status answers with their faults, and the job boundaries of its transcript.
#include "emulator/device/Session.h"

#include <algorithm>

namespace vq371::emu {

Session::Session(Controls& controls, SessionListener& listener, std::vector<EventSink*> sinks,
                 const PaperMeter* meter, CodeTable powerOnTable)
    : controls_(controls), listener_(listener), sinks_(std::move(sinks)), meter_(meter),
      parser_(*this, powerOnTable) {}

void Session::feed(std::string_view bytes) {
    if (bytes.empty())
        return;
    if (!jobOpen_) {
        jobOpen_ = true;
        job_ = JobRecord{};
        origin_ = parser_.offset();
    }
    job_.received += bytes.size();
    job_.bytes.append(
        bytes.substr(0, std::min(bytes.size(), JobRecord::kMaxJobBytes - job_.bytes.size())));
    // A change of state that came before these bytes is reported before they take effect, as
    // a printer's sensors are, even when its port has not heard of the change yet.
    sendAutomaticStatus();
    resume();
    if (held_.empty())
        held_ = print(bytes);
    else
        held_.append(bytes);
    listener_.received(bytes);
}

std::string_view Session::print(std::string_view bytes) {
    const PrinterState state = controls_.state();
    if (!printing(state)) {
        // Status queries alone print nothing: a stopped printer takes them, so that a status
        // reading is a job that ends as usual.
        std::size_t queries = 0;
        while (bytes.size() - queries >= 3 && bytes[queries] == 0x10 &&
               (bytes[queries + 1] == 0x04 || bytes[queries + 1] == 0x05))
            queries += 3;
        parse(bytes.substr(0, queries));
        if (queries < bytes.size())
            noteStop(state);
        return bytes.substr(queries);
    }
    if (stopped_) {
        job_.notes.push_back({parser_.offset() - origin_, "the printer goes on"});
        stopped_ = false;
    }
    const Faults faults = controls_.faults();
    if (!meter_ || (faults.paperOutAfterMm < 0 && faults.lidOpenAfterMm < 0)) {
        parse(bytes);
        return {};
    }
    // A byte at a time, so that the printer stops at the command that used the paper up.
    std::size_t parsed = 0;
    for (long fed = meter_->dotsFed(); parsed < bytes.size();) {
        parser_.feed(bytes.substr(parsed++, 1));
        const long now = meter_->dotsFed();
        if (now != fed && !controls_.paperFed(now - fed))
            break;
        fed = now;
    }
    tookParsed(bytes.substr(0, parsed));
    if (parsed < bytes.size())
        noteStop(controls_.state());
    return bytes.substr(parsed);
}

void Session::parse(std::string_view bytes) {
    parser_.feed(bytes);
    tookParsed(bytes);
}

void Session::tookParsed(std::string_view bytes) {
    // Queries answered on arrival that the parser has passed were inside another command's
    // data: their answers went out, and no event will claim them.
    while (!answered_.empty() && answered_.front().offset + 3 <= parser_.offset())
        answered_.pop_front();
    if (!bytes.empty())
        listener_.printed();
}

void Session::noteStop(const PrinterState& state) {
    if (stopped_)
        return;
    stopped_ = true;
    job_.notes.push_back(
        {parser_.offset() - origin_, std::string("the printer stopped: ") +
                                         (state.lidOpen ? "the lid is open" : "the paper is out") +
                                         "; what follows waited in its buffer"});
}

void Session::resume() {
    if (held_.empty() || !printing(controls_.state()))
        return;
    const std::string kept = std::move(held_);
    held_ = print(kept);
}

void Session::endJob() {
    if (!jobOpen_)
        return;
    if (!held_.empty()) {
        job_.notes.push_back({job_.received - held_.size(),
                              "the printer stopped: the last " + std::to_string(held_.size()) +
                                  " bytes were kept in its buffer, not printed"});
        held_.clear();
    }
    stopped_ = false;
    parser_.finish();
    if (job_.received > job_.bytes.size())
        job_.notes.push_back(
            {job_.received, "only the first " + std::to_string(JobRecord::kMaxJobBytes >> 20) +
                                " MB of the job's " + std::to_string(job_.received) +
                                " bytes are kept"});
    jobOpen_ = false;
    listener_.jobEnded(job_);
}

void Session::noteClosing(std::string why) {
    if (jobOpen_)
        job_.notes.push_back({job_.received, std::move(why)});
}

void Session::onEvent(const Event& event) {
    Event e = event;
    e.offset -= origin_;
    if (e.cmd == Cmd::Unknown) {
        ++job_.unknown;
        listener_.unknownAt(event.offset);
    }
    std::string sent;
    if (e.cmd == Cmd::StatusQuery) {
        // Queries the port saw inside other commands' data were answered all the same.
        while (!answered_.empty() && answered_.front().offset < event.offset)
            answered_.pop_front();
        if (!answered_.empty() && answered_.front().offset == event.offset) {
            sent = std::move(answered_.front().bytes);
            answered_.pop_front();
        } else {
            // Answered the moment the query's last byte is parsed: the console waits 500 ms.
            sent = answer(e.n);
        }
        e.reply = sent;
    } else if (e.cmd == Cmd::TransmitStatus) {
        const auto status = transmittedStatus(controls_.state(), e.n);
        if (status)
            sent = send(std::string(1, static_cast<char>(*status)));
        e.reply = sent;
    } else if (e.cmd == Cmd::PrinterInfo) {
        sent = send(printerInfo(e.n));
        e.reply = sent;
    } else if (e.cmd == Cmd::AutomaticStatus) {
        // Enabling sends the status at once; later answers only follow changes.
        automaticStatus_ = e.n & 0x0F;
        lastAutomatic_ = automaticStatus(controls_.state());
        if (automaticStatus_ != 0)
            sent = send(lastAutomatic_);
        e.reply = sent;
    }
    for (EventSink* sink : sinks_)
        sink->onEvent(e);
}

void Session::arrived(std::string_view bytes) {
    // DLE EOT n is the one real-time command with an answer; the tail keeps up to its length.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        realTimeTail_.push_back(bytes[i]);
        if (realTimeTail_.size() > 3)
            realTimeTail_.erase(0, 1);
        const auto n = static_cast<std::uint8_t>(realTimeTail_.back());
        if (realTimeTail_.size() == 3 && realTimeTail_[0] == 0x10 && realTimeTail_[1] == 0x04 &&
            n >= 1 && n <= 4) {
            answered_.push_back({arrivedBytes_ + i - 2, answer(n)});
            realTimeTail_.clear();
        }
    }
    arrivedBytes_ += bytes.size();
}

void Session::stateChanged() {
    sendAutomaticStatus();
    resume();
}

void Session::sendAutomaticStatus() {
    if (automaticStatus_ == 0)
        return;
    std::string now = automaticStatus(controls_.state());
    if (automaticStatusChanged(lastAutomatic_, now, automaticStatus_)) {
        lastAutomatic_ = now;
        send(std::move(now));
    }
}

std::string Session::answer(std::uint8_t n) {
    const auto status = statusByte(controls_.state(), n);
    if (!status)
        return {};
    return send(std::string(1, static_cast<char>(*status)));
}

std::string Session::send(std::string bytes) {
    const Faults faults = controls_.faults();
    if (bytes.empty() || faults.noAnswer || !reply_ || relay_)
        return {};
    if (faults.answerDelayMs > 0 && !controls_.delay(faults.answerDelayMs))
        return {};
    bytes.append(static_cast<std::size_t>(std::max(faults.extraBytes, 0)),
                 static_cast<char>(kExtraByte));
    reply_(bytes);
    return bytes;
}

} // namespace vq371::emu
