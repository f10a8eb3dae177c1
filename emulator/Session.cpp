// One port's printer: status answers with their faults, and the job boundaries of its transcript.
#include "emulator/Session.h"

#include <algorithm>

namespace vq371::emu {

Session::Session(Controls& controls, SessionListener& listener)
    : controls_(controls), listener_(listener), transcript_([this](const std::string& line) {
          job_.lines.push_back(line);
          listener_.transcribed(line);
      }),
      parser_(*this) {}

void Session::feed(std::string_view bytes, const Reply& reply) {
    if (bytes.empty())
        return;
    if (!jobOpen_) {
        jobOpen_ = true;
        job_ = JobRecord{};
        transcript_.startJob(parser_.offset());
    }
    job_.bytes.append(bytes);
    reply_ = &reply;
    parser_.feed(bytes);
    reply_ = nullptr;
    listener_.received(bytes);
}

int Session::idleTimeoutMs(std::chrono::steady_clock::time_point lastByte) const {
    // A job ends after a second without a byte, when the writer keeps the port open.
    constexpr auto kIdle = std::chrono::seconds(1);
    if (!jobOpen_)
        return -1;
    const auto left = kIdle - (std::chrono::steady_clock::now() - lastByte);
    return static_cast<int>(
        std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

void Session::endJob() {
    if (!jobOpen_)
        return;
    parser_.finish();
    transcript_.flush();
    jobOpen_ = false;
    listener_.jobEnded(job_);
}

void Session::onEvent(const Event& event) {
    if (event.cmd == Cmd::Unknown) {
        ++job_.unknown;
        listener_.unknownAt(event.offset);
    }
    if (event.cmd != Cmd::StatusQuery)
        return transcript_.onEvent(event);
    // Answered the moment the query's last byte is parsed: the console waits 500 ms at most.
    const std::string sent = answer(event.n);
    Event answered = event;
    answered.reply = sent;
    transcript_.onEvent(answered);
}

std::string Session::answer(std::uint8_t n) {
    const Faults faults = controls_.faults();
    const auto status = statusByte(controls_.state(), n);
    if (!status || faults.noAnswer || !reply_)
        return {};
    if (faults.answerDelayMs > 0 && !controls_.delay(faults.answerDelayMs))
        return {};
    std::string bytes(1, static_cast<char>(*status));
    bytes.append(static_cast<std::size_t>(std::max(faults.extraBytes, 0)),
                 static_cast<char>(kExtraByte));
    (*reply_)(bytes);
    return bytes;
}

} // namespace vq371::emu
