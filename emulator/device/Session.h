// The printer behind one port: one parser whose events go to the status answers and to the sinks
// given to it (the transcript, the printout), and the bytes of each job.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/device/PrinterState.h"
#include "emulator/device/Relay.h"
#include "emulator/protocol/Parser.h"

namespace vq371::emu {

// What a job leaves behind, bounded: the first kMaxJobBytes of its bytes; what passes the cap
// is counted and noted, not kept.
struct JobRecord {
    static constexpr std::size_t kMaxJobBytes = 16u << 20;

    std::string bytes;
    std::size_t received = 0; // bytes of the job, kept or not
    std::vector<Note> notes;
    std::size_t unknown = 0; // sequences the parser did not know
};

// Told about everything a session does; called on the thread that serves the port.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    // Bytes that reached the printer, after any status query in them was answered; those it
    // prints have been parsed, those it keeps (its lid open, out of paper) wait.
    virtual void received(std::string_view bytes) = 0;
    // After the parser took bytes: what is printed may have changed.
    virtual void printed() {}
    // offset counts from the first byte the session took.
    virtual void unknownAt(std::size_t offset) = 0;
    virtual void jobEnded(const JobRecord& job) = 0;
};

// How much paper a printout has fed, in dots, since it was made.
class PaperMeter {
public:
    virtual ~PaperMeter() = default;
    virtual long dotsFed() const = 0;
};

class Session : private EventSink {
public:
    // Writes bytes back to the port's writer.
    using Reply = std::function<void(std::string_view)>;

    // The sinks take every event in turn, its offset counted from the job's start; they end
    // their own jobs when the listener hears of the job's end.
    // The meter, when given, measures the paper the sinks feed, for the faults that stop the
    // printer after so much paper. powerOnTable is the printer's code table setting.
    Session(Controls& controls, SessionListener& listener, std::vector<EventSink*> sinks = {},
            const PaperMeter* meter = nullptr, CodeTable powerOnTable = CodeTable::Wpc1252);

    // The printer's input buffer: what it keeps while it does not print (default 4096 bytes).
    void setBuffer(std::size_t bytes) { buffer_ = bytes; }

    // Where answers go from now on: the writer being served. Without one, answers are lost, as
    // a printer's are when nobody is connected.
    void answerTo(Reply reply) { reply_ = std::move(reply); }

    // A real printer behind this one (set before its port serves): the port sends the bytes
    // on to it, and its answers replace the session's own.
    void relayTo(Relay* relay) { relay_ = relay; }
    Relay* relay() const { return relay_; }

    // Bytes that reached the printer, before the parser takes them: real-time queries among
    // them are answered at once, even inside another command's data and however full the
    // printer's buffer, as a printer does. The parser must then take exactly these bytes, in
    // this order, by feed(); when it reaches a query answered here, the transcript shows this
    // answer.
    void arrived(std::string_view bytes);
    // Takes bytes for the parser; a job starts with the first of them. While the lid is open
    // or the paper out, and behind bytes already kept, they are kept in the buffer instead; a
    // port gives at most room() bytes.
    void feed(std::string_view bytes);
    bool jobOpen() const { return jobOpen_; }
    // Bytes the buffer can still keep; 0 while it is full, and the port must hold the writer.
    std::size_t room() const { return held_.size() < buffer_ ? buffer_ - held_.size() : 0; }
    // Bytes wait in the buffer for the printer to print again: the job goes on.
    bool holding() const { return !held_.empty(); }
    // The writer closed the port or went quiet: reports the job. What the buffer still keeps
    // is lost, and noted.
    void endJob();
    // The port closes the writer's connection: the job says why.
    void noteClosing(std::string why);

    // The printer's state changed: sends an automatic status back when GS a enabled it for
    // what changed, then prints what the buffer kept if the printer prints again.
    void stateChanged();

private:
    void onEvent(const Event& event) override;
    // Sends the automatic status when GS a enabled it for what changed since it was sent last.
    void sendAutomaticStatus();
    // Parses bytes while the printer prints; returns those it stopped before.
    std::string_view print(std::string_view bytes);
    void parse(std::string_view bytes);
    // After the parser took bytes: drops the answers it passed and tells the listener.
    void tookParsed(std::string_view bytes);
    // Prints what the buffer kept, as far as the printer goes.
    void resume();
    // Notes in the job where the printer stopped, once for each stop.
    void noteStop(const PrinterState& state);
    std::string answer(std::uint8_t n);
    // Sends bytes back with the answer faults applied; returns what was sent.
    std::string send(std::string bytes);

    Controls& controls_;
    SessionListener& listener_;
    std::vector<EventSink*> sinks_;
    const PaperMeter* meter_;
    Parser parser_;
    std::size_t buffer_ = 4096;
    std::string held_;     // taken while the printer did not print, not yet parsed
    bool stopped_ = false; // since the last note of a stop
    Reply reply_;
    Relay* relay_ = nullptr;
    bool jobOpen_ = false;
    std::size_t origin_ = 0; // the parser's offset of the job's first byte
    JobRecord job_;
    struct Answered {
        std::size_t offset;
        std::string bytes;
    };
    std::deque<Answered> answered_;    // on arrival, not yet reached by the parser
    std::size_t arrivedBytes_ = 0;     // the stream offset of the next byte to arrive
    std::string realTimeTail_;         // the start of a real-time query cut off by the last read
    std::uint8_t automaticStatus_ = 0; // GS a n: the status groups sent on change
    std::string lastAutomatic_;        // the automatic status sent last
};

} // namespace vq371::emu
