// Serving a port: the poll over the wake-up, the state change and the writer, and what each of
// them means for the session.
#include "emulator/ports/PortLoop.h"

#include <sys/eventfd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace vq371::emu {

namespace {

std::string idleClosing(std::chrono::milliseconds after) {
    const std::string silence = after.count() % 1000 == 0
                                    ? std::to_string(after.count() / 1000) + " s"
                                    : std::to_string(after.count()) + " ms";
    return "the writer sent nothing for " + silence + ": its connection is closed";
}

} // namespace

PortLoop::PortLoop(Session& session, Controls& controls, std::string name, Report report)
    : session_(session), controls_(controls), name_(std::move(name)), report_(std::move(report)),
      wake_(::eventfd(0, EFD_CLOEXEC)), stateChanged_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wake_ || !stateChanged_)
        throwErrno("eventfd");
    controls_.watch(stateChanged_.get());
}

PortLoop::~PortLoop() {
    stop();
    controls_.unwatch(stateChanged_.get());
}

void PortLoop::start(std::function<void()> body) {
    thread_ = std::thread(std::move(body));
}

void PortLoop::stop() {
    if (!thread_.joinable())
        return;
    const std::uint64_t one = 1;
    if (::write(wake_.get(), &one, sizeof one) != sizeof one)
        report(Error(ErrorKind::Io, name_,
                     std::string("cannot stop serving: ") + std::strerror(errno)));
    thread_.join();
}

void PortLoop::alsoWatch(std::function<int()> fd, std::function<void()> ready) {
    watchedFd_ = std::move(fd);
    watchedReady_ = std::move(ready);
}

void PortLoop::report(const Error& error) const {
    if (report_)
        report_(error);
    else
        std::fprintf(stderr, "vq371-emulator: %s\n", error.what());
}

int PortLoop::poll(std::span<pollfd> fds, int timeoutMs, bool& stopped) {
    fds[0] = {wake_.get(), POLLIN, 0};
    fds[1] = {stateChanged_.get(), POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(fds.data(), fds.size(), timeoutMs)) < 0 && errno == EINTR) {
    }
    if (ready < 0) {
        fail("poll", errno);
        return -1;
    }
    stopped = fds[0].revents != 0;
    if (stopped)
        return -1;
    std::uint64_t count = 0;
    if (fds[1].revents && ::read(stateChanged_.get(), &count, sizeof count) == sizeof count)
        session_.stateChanged();
    return ready;
}

std::optional<PortLoop::End> PortLoop::fail(const char* what, int reason) {
    report(Error(ErrorKind::Io, name_, std::string(what) + ": " + std::strerror(reason)));
    return End::Failed;
}

PortLoop::Woke PortLoop::wait(int fd, int timeoutMs) {
    std::array<pollfd, 3> fds{};
    fds[2] = {fd, POLLIN, 0};
    bool stopped = false;
    const int ready = poll(fds, timeoutMs, stopped);
    if (ready < 0)
        return Woke::Stopped;
    if (!session_.holding())
        session_.endJob();
    return fd >= 0 && fds[2].revents ? Woke::Ready : Woke::Timeout;
}

PortLoop::End PortLoop::serve(Link& link, const IdleRule& idle, HangupCounter& taken,
                              LinePacer* pacer) {
    Served s{link, idle, taken, pacer, Clock::now()};
    Relay* relay = session_.relay();
    if (relay && !relay->open())
        return End::Refused;
    session_.answerTo([&link](std::string_view bytes) { link.write(bytes); });
    const End end = serveLoop(s);
    if (relay)
        relay->close();
    // A job the printer keeps outlives its writer: the next writer's bytes join it, or it ends
    // once printed, while the port waits.
    if (end != End::Ended || !session_.holding())
        session_.endJob();
    session_.answerTo(nullptr);
    return end;
}

PortLoop::End PortLoop::serveLoop(Served& s) {
    std::array<char, 4096> buffer{};
    for (;;) {
        if (const auto end = pace(s))
            return *end;
        holdWriter(s);
        const int fd = s.writerGone || s.hangingUp || room(s) == 0 ? -1 : s.link.fd();
        std::array<pollfd, 5> fds{};
        fds[2] = {fd, static_cast<short>(POLLIN | (s.link.unsent() ? POLLOUT : 0)), 0};
        fds[3] = {watchedFd_ ? watchedFd_() : -1, POLLIN, 0};
        const Relay* relay = session_.relay();
        fds[4] = {relay ? relay->fd() : -1, relay ? relay->events() : short{0}, 0};
        bool stopped = false;
        if (poll(fds, timeoutMs(s), stopped) < 0)
            return stopped ? End::Stopped : End::Failed;
        if (fds[3].fd >= 0 && fds[3].revents)
            watchedReady_();
        if (fds[4].fd >= 0 && fds[4].revents)
            if (const auto end = relayReady(s, fds[4].revents))
                return *end;
        if (fds[2].revents & POLLOUT)
            s.link.flush();
        if (fd < 0 || !(fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!idleOver(s))
                continue;
            if (s.idle.closesLink) {
                session_.noteClosing(idleClosing(s.idle.after));
                return End::Idle;
            }
            session_.endJob();
            continue;
        }
        if (const auto end = receive(s, buffer))
            return *end;
    }
}

std::optional<PortLoop::End> PortLoop::pace(Served& s) {
    // A printer that keeps bytes takes none from the line: its buffer fills and holds it.
    if (s.pacer && !s.pacer->empty() && !session_.holding()) {
        const auto now = Clock::now();
        const std::string carried = s.pacer->carried(now);
        if (!carried.empty()) {
            session_.feed(carried);
            s.lastByte = now;
        }
        if (const auto xon = s.pacer->release(); !xon.empty())
            s.link.write(xon);
    }
    if (s.pacer && !s.pacer->empty())
        return std::nullopt;
    // The line's buffer is done: a writer that left ends here, a hang-up once the printer has
    // printed what it keeps.
    if (s.hangingUp)
        return session_.holding() ? std::nullopt : std::optional(End::HungUp);
    // A writer that left ends once the printer behind has taken its bytes.
    if (s.writerGone && !(session_.relay() && session_.relay()->waiting()))
        return End::Ended;
    return std::nullopt;
}

std::optional<PortLoop::End> PortLoop::relayReady(Served& s, short revents) {
    Relay& relay = *session_.relay();
    const bool waited = relay.waiting();
    relay.ready(revents, [&s](std::string_view answer) { s.link.write(answer); });
    if (!relay.gone().empty()) {
        // The software must not think its bytes printed: its connection goes too.
        report(Error(ErrorKind::Io, name_, "the printer went away: " + relay.gone()));
        return End::HungUp;
    }
    // The printer's pace is the writer's: idling counts from the last byte it took.
    if (waited && !relay.waiting())
        s.lastByte = Clock::now();
    return pace(s);
}

std::size_t PortLoop::room(const Served& s) const {
    const std::size_t own = s.pacer ? s.pacer->room() : session_.room();
    const Relay* relay = session_.relay();
    return relay ? std::min(own, relay->room()) : own;
}

void PortLoop::holdWriter(Served& s) {
    if (s.pacer || !s.link.xonXoff() || s.xoff == (session_.room() == 0))
        return;
    s.xoff = !s.xoff;
    s.link.write(s.xoff ? std::string_view(&kXoff, 1) : std::string_view(&kXon, 1));
}

std::optional<PortLoop::End> PortLoop::receive(Served& s, std::span<char> buffer) {
    const std::size_t most = std::min(room(s), buffer.size());
    const Link::Read read = s.link.read(buffer.first(most));
    if (read.got == Link::Got::None)
        return std::nullopt;
    if (read.got == Link::Got::Failed)
        return fail("read", read.reason);
    if (read.got == Link::Got::Ended) {
        // What the writer sent before it left still goes in at the line's speed.
        s.writerGone = true;
        return pace(s);
    }
    std::string_view bytes(buffer.data(), read.size);
    s.hangingUp = s.taken.take(bytes, controls_.faults().hangupAfter);
    if (Relay* relay = session_.relay())
        relay->send(bytes);
    session_.arrived(bytes);
    if (s.pacer) {
        if (const auto xoff = s.pacer->arrive(bytes); !xoff.empty())
            s.link.write(xoff);
        return pace(s);
    }
    s.lastByte = Clock::now();
    session_.feed(bytes);
    if (const std::string refusal = s.link.refusal(); !refusal.empty()) {
        session_.noteClosing(refusal);
        report(Error(ErrorKind::Refused, name_, refusal));
        return End::Refused;
    }
    // The hang-up waits for the bytes before it to be printed.
    return s.hangingUp ? pace(s) : std::nullopt;
}

int PortLoop::timeoutMs(const Served& s) const {
    // Silence ends no job the printer itself holds up: the state change wakes the loop.
    // Nor does a printer behind that has not taken the bytes yet: its own pace decides.
    if (session_.holding() || (session_.relay() && session_.relay()->waiting()))
        return -1;
    if (s.pacer && !s.pacer->empty())
        return LinePacer::kTickMs;
    if (!s.idle.closesLink && !session_.jobOpen())
        return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(s.lastByte + s.idle.after - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

bool PortLoop::idleOver(const Served& s) const {
    return timeoutMs(s) == 0;
}

} // namespace vq371::emu
