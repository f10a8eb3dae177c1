// The one serving loop of every port: its wake-ups, the printer's state changes, the idle
// timeout, the hang-up fault, real-time answers and the way back to the writer. A transport
// only opens, reads, writes and, on a serial line, paces.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "emulator/device/Session.h"
#include "emulator/ports/Fd.h"
#include "emulator/ports/SerialLine.h"
#include "printer/Error.h"

namespace vq371::emu {

// One writer's connection, as a transport hands it to the loop.
class Link {
public:
    enum class Got {
        Bytes, // size bytes arrived
        None,  // nothing yet
        Ended, // the writer is gone, or its connection broke
        Failed // the transport cannot go on: errno in reason
    };
    struct Read {
        Got got = Got::None;
        std::size_t size = 0;
        int reason = 0;
    };

    virtual ~Link() = default;
    // Polled for input, and for output while answers wait to go out.
    virtual int fd() const = 0;
    virtual Read read(std::span<char> into) = 0;
    // Sends answers back; what the writer cannot take now is kept for later or lost, as the
    // transport's line would.
    virtual void write(std::string_view bytes) = 0;
    virtual bool unsent() const { return false; }
    // A serial line holds the writer with XOFF and lets it go with XON; other links hold it by
    // not reading.
    virtual bool xonXoff() const { return false; }
    virtual void flush() {}
    // Why the writer must be dropped (it leaves its answers unread, say); empty while it need not.
    virtual std::string refusal() const { return {}; }
};

// How a writer's silence ends its job: after `after`, and with the connection too when
// closesLink (else only an open job ends, and a writer may stay silent as long as it likes).
struct IdleRule {
    std::chrono::milliseconds after;
    bool closesLink = false;
};

class PortLoop {
public:
    // Told about every failure of the port, in one form; by default a line on stderr.
    using Report = std::function<void(const Error& error)>;
    // How serving a link ended; the job in progress has ended in every case.
    enum class End { Ended, Idle, HungUp, Refused, Stopped, Failed };
    enum class Woke { Ready, Timeout, Stopped };

    // name says which port in reports: a device path, "TCP port 9100".
    PortLoop(Session& session, Controls& controls, std::string name, Report report = nullptr);
    // Stops the thread when stop() has not.
    ~PortLoop();
    PortLoop(const PortLoop&) = delete;
    PortLoop& operator=(const PortLoop&) = delete;

    void rename(std::string name) { name_ = std::move(name); }
    // Runs body on the loop's own thread; body serves with wait() and serve() until they say
    // the loop stops.
    void start(std::function<void()> body);
    // Wakes the thread and joins it.
    void stop();

    // Also waits on a descriptor of the transport while a link is served (the TCP listener):
    // fd() gives it, -1 for none at the moment; ready() takes what it has.
    void alsoWatch(std::function<int()> fd, std::function<void()> ready);

    // Waits for fd (-1: for the timeout only; timeoutMs -1: no limit) while no link is served.
    Woke wait(int fd, int timeoutMs);
    // Serves one writer until its connection ends, or its job when idling does not close it.
    // taken counts the bytes for the hang-up fault; a pacer takes the bytes at the line's speed.
    End serve(Link& link, const IdleRule& idle, HangupCounter& taken, LinePacer* pacer = nullptr);

    void report(const Error& error) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Served {
        Link& link;
        const IdleRule& idle;
        HangupCounter& taken;
        LinePacer* pacer;
        Clock::time_point lastByte;
        bool writerGone = false; // the buffer is still being taken
        bool hangingUp = false;  // the hang-up fault struck: the bytes before it still go in
        bool xoff = false;       // the writer is held until the printer's buffer has room
    };
    enum class Step { Go, Stop };

    // Polls fds[0] (the wake-up), fds[1] (the state change) and the rest; a stop or a failure
    // of poll is -1, reported.
    int poll(std::span<pollfd> fds, int timeoutMs, bool& stopped);
    End serveLoop(Served& s);
    // Gives the session what the line has carried; an end once the buffers are done.
    std::optional<End> pace(Served& s);
    // XOFF when the session's buffer is full, XON when it has room again.
    void holdWriter(Served& s);
    std::optional<End> receive(Served& s, std::span<char> buffer);
    // The relay's printer was ready: its answers to the writer; an end once it is gone.
    std::optional<End> relayReady(Served& s, short revents);
    std::size_t room(const Served& s) const;
    int timeoutMs(const Served& s) const;
    bool idleOver(const Served& s) const;
    std::optional<End> fail(const char* what, int reason);

    Session& session_;
    Controls& controls_;
    std::string name_;
    Report report_;
    UniqueFd wake_;         // eventfd: stop serving
    UniqueFd stateChanged_; // eventfd: Controls' state changed
    std::function<int()> watchedFd_;
    std::function<void()> watchedReady_;
    std::thread thread_;
};

} // namespace vq371::emu
