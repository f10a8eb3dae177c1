// The printer behind one port: parses what arrives, answers status queries, transcribes jobs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/Parser.h"
#include "emulator/PrinterState.h"
#include "emulator/Transcript.h"

namespace vq371::emu {

struct JobRecord {
    std::string bytes;
    std::vector<std::string> lines;
    std::size_t unknown = 0; // sequences the parser did not know
};

// Told about everything a session does; called on the thread that serves the port.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    // After the bytes have been parsed and any status query in them answered.
    virtual void received(std::string_view bytes) = 0;
    virtual void transcribed(const std::string& line) = 0;
    virtual void unknownAt(std::size_t offset) = 0;
    virtual void jobEnded(const JobRecord& job) = 0;
};

class Session : private EventSink {
public:
    // Writes bytes back to the port's writer.
    using Reply = std::function<void(std::string_view)>;

    Session(Controls& controls, SessionListener& listener);

    // Takes bytes as they arrive; a job starts with the first of them.
    void feed(std::string_view bytes, const Reply& reply);
    bool jobOpen() const { return jobOpen_; }
    // How long a port may wait for the next byte before the open job ends by idling: -1 (no
    // limit) while no job is open.
    int idleTimeoutMs(std::chrono::steady_clock::time_point lastByte) const;
    // The writer closed the port or went quiet: reports the job.
    void endJob();

private:
    void onEvent(const Event& event) override;
    std::string answer(std::uint8_t n);

    Controls& controls_;
    SessionListener& listener_;
    Transcript transcript_;
    Parser parser_;
    const Reply* reply_ = nullptr; // during feed()
    bool jobOpen_ = false;
    JobRecord job_;
};

} // namespace vq371::emu
