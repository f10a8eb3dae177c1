// One port's printer: status answers with their faults, and the job boundaries of its transcript.
#include "emulator/device/Session.h"

#include <algorithm>

namespace vq371::emu {

Session::Session(Controls& controls, SessionListener& listener, std::vector<EventSink*> sinks)
    : controls_(controls), listener_(listener), sinks_(std::move(sinks)), parser_(*this) {}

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
    parser_.feed(bytes);
    // Queries answered on arrival that the parser has passed were inside another command's
    // data: their answers went out, and no event will claim them.
    while (!answered_.empty() && answered_.front().offset + 3 <= parser_.offset())
        answered_.pop_front();
    listener_.received(bytes);
}

void Session::endJob() {
    if (!jobOpen_)
        return;
    parser_.finish();
    if (job_.received > job_.bytes.size())
        job_.notes.push_back(
            {job_.received, "only the first " + std::to_string(JobRecord::kMaxJobBytes >> 20) +
                                " MB of the job's " + std::to_string(job_.received) +
                                " bytes are kept"});
    jobOpen_ = false;
    listener_.jobEnded(job_);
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
    if (automaticStatus_ == 0)
        return;
    std::string now = automaticStatus(controls_.state());
    if (!automaticStatusChanged(lastAutomatic_, now, automaticStatus_))
        return;
    lastAutomatic_ = now;
    send(std::move(now));
}

std::string Session::answer(std::uint8_t n) {
    const auto status = statusByte(controls_.state(), n);
    if (!status)
        return {};
    return send(std::string(1, static_cast<char>(*status)));
}

std::string Session::send(std::string bytes) {
    const Faults faults = controls_.faults();
    if (bytes.empty() || faults.noAnswer || !reply_)
        return {};
    if (faults.answerDelayMs > 0 && !controls_.delay(faults.answerDelayMs))
        return {};
    bytes.append(static_cast<std::size_t>(std::max(faults.extraBytes, 0)),
                 static_cast<char>(kExtraByte));
    reply_(bytes);
    return bytes;
}

} // namespace vq371::emu
