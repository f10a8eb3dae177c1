// Reaching the real printer, handing it the software's bytes as it takes them, and reading its
// answers.
#include "emulator/forward/PrinterRelay.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "channels/IoError.h"
#include "channels/TerminalDevice.h"
#include "printer/CodePage.h"

namespace vq371::emu {

namespace {

using Clock = std::chrono::steady_clock;

// Always throws, naming the target as it was written.
[[noreturn]] void badTarget(const std::string& text, const std::string& why) {
    throw Error(ErrorKind::Io, "cannot forward to " + text, why);
}

// A connected, non-blocking socket, or the reason there is none.
UniqueFd connectTcp(const std::string& host, const std::string& port, std::string& reason) {
    // AF_UNSPEC lets the host resolve to IPv4 or IPv6; AI_NUMERICSERV takes the port as a number
    // with no service lookup.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        reason = ::gai_strerror(rc);
        return {};
    }
    UniqueFd connected;
    // Addresses are tried in turn until one connects; reason keeps the last failure.
    for (const addrinfo* a = found; a && !connected; a = a->ai_next) {
        UniqueFd s(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!s) {
            reason = std::strerror(errno);
            continue;
        }
        // A non-blocking connect normally reports EINPROGRESS; the poll below waits for it to
        // finish.
        if (::connect(s.get(), a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            reason = std::strerror(errno);
            continue;
        }
        pollfd p{s.get(), POLLOUT, 0};
        const auto deadline = Clock::now() + PrinterRelay::kConnectTimeout;
        int ready = 0;
        // An interrupted poll is restarted with the time left recomputed, rounded up so a fraction
        // of a millisecond still waits.
        while ((ready = ::poll(&p, 1,
                               static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(
                                                    deadline - Clock::now())
                                                    .count()))) < 0 &&
               errno == EINTR) {
        }
        // Becoming writable only means the attempt ended; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        if (ready == 0) {
            reason =
                "no answer within " + std::to_string(PrinterRelay::kConnectTimeout.count()) + " s";
        } else if (ready < 0 || ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            reason = std::strerror(errno);
        } else if (error != 0) {
            reason = std::strerror(error);
        } else {
            connected = std::move(s);
        }
    }
    ::freeaddrinfo(found);
    if (connected) {
        // Status queries go on as they come, not when Nagle's algorithm lets them.
        const int on = 1;
        ::setsockopt(connected.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return connected;
}

} // namespace

// A "tcp:" prefix is split at the last colon, so an IPv6 host's own colons stay in the host; any
// other text is read as a device name.
ForwardTarget parseForwardTarget(const std::string& text) {
    ForwardTarget target;
    target.text = text;
    if (text.rfind("tcp:", 0) == 0) {
        const std::string rest = text.substr(4);
        const std::size_t colon = rest.rfind(':');
        // Rejects "tcp:host", "tcp::9100" and "tcp:host:".
        if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size())
            badTarget(text, "expected tcp:HOST:PORT");
        target.tcp = true;
        target.host = rest.substr(0, colon);
        // [::1]:9100 as well as 127.0.0.1:9100.
        if (target.host.size() > 2 && target.host.front() == '[' && target.host.back() == ']')
            target.host = target.host.substr(1, target.host.size() - 2);
        // E.g. "tcp:[::1]:9100" gives rest "[::1]:9100", host "::1" and port "9100".
        target.port = rest.substr(colon + 1);
        // The digit and length tests run first, so stoul sees at most five digits and cannot
        // throw.
        if (target.port.find_first_not_of("0123456789") != std::string::npos ||
            target.port.size() > 5 || std::stoul(target.port) == 0 ||
            std::stoul(target.port) > 65535)
            badTarget(text, "the port is a number from 1 to 65535");
        return target;
    }
    try {
        target.device = parsePortName(fromUtf8(text));
    } catch (const IoError& e) {
        badTarget(text, e.reason());
    }
    if (target.device.settings.flow == Flow::DtrDsr)
        badTarget(text, "flow=dtrdsr is not available for forwarding (none, soft or hard)");
    return target;
}

PrinterRelay::PrinterRelay(ForwardTarget target, ForwardLog& log, Report report)
    : target_(std::move(target)), log_(log), report_(std::move(report)) {}

PrinterRelay::~PrinterRelay() = default;

// Returns an empty string on success, else the reason. A device is opened for reading and writing,
// and a terminal's pending input is discarded.
std::string PrinterRelay::connect() {
    std::string reason;
    readsNothing_ = false;
    if (target_.tcp) {
        socket_ = connectTcp(target_.host, target_.port, reason);
        return socket_ ? std::string() : reason;
    }
    try {
        device_ = std::make_unique<TerminalDevice>(target_.device,
                                                   TerminalDevice::Access::ReadWrite, nullptr);
        if (device_->isTerminal())
            device_->discardInput();
    } catch (const IoError& e) {
        return e.reason();
    }
    return {};
}

// Retries until a connection works. With no pause the first failure throws, and a pause returning
// false throws too.
void PrinterRelay::reach(const std::function<bool()>& pause) {
    for (;;) {
        const std::string reason = connect();
        if (reason.empty())
            break;
        if (!pause)
            badTarget(target_.text, reason);
        report_("cannot forward to " + target_.text + ": " + reason + "; trying again");
        if (!pause())
            badTarget(target_.text, "stopped while trying again");
    }
    // Each TCP client gets a connection of its own, as each is a job of its own.
    socket_.reset();
}

// Clears the previous job's loss and unsent bytes. A descriptor still open, such as a device kept
// from the last job, is reused; otherwise it connects, and on failure reports and returns false.
bool PrinterRelay::open() {
    gone_.clear();
    waiting_.clear();
    head_ = 0;
    if (fd() >= 0)
        return true;
    if (const std::string reason = connect(); !reason.empty()) {
        report_("cannot forward to " + target_.text + ": " + reason +
                "; the software's connection is closed");
        return false;
    }
    return true;
}

void PrinterRelay::close() {
    socket_.reset();
    // A device stays open from job to job, unless it went away.
    if (!gone_.empty())
        device_.reset();
}

int PrinterRelay::fd() const {
    if (socket_)
        return socket_.get();
    return device_ ? device_->fd() : -1;
}

// Readability is asked for unless the device reads nothing, writability only while bytes wait.
short PrinterRelay::events() const {
    return static_cast<short>((readsNothing_ ? 0 : POLLIN) | (waiting() ? POLLOUT : 0));
}

// Space left under kMaxWaiting for unsent bytes; 0 once that many wait.
std::size_t PrinterRelay::room() const {
    const std::size_t kept = waiting_.size() - head_;
    return kept < kMaxWaiting ? kMaxWaiting - kept : 0;
}

void PrinterRelay::send(std::string_view bytes) {
    // Logged before the loss test, so received counts every byte of the software even after the
    // printer is gone; those bytes are then dropped.
    log_.handedOn(bytes.size(), Clock::now());
    if (!gone_.empty())
        return;
    // The room the loop read by: what waits stays under kMaxWaiting.
    if (head_ > 0 && head_ == waiting_.size()) {
        waiting_.clear();
        head_ = 0;
    }
    waiting_.append(bytes);
    flush();
}

// Writes until the printer would block, is lost or has taken everything.
void PrinterRelay::flush() {
    while (waiting() && gone_.empty()) {
        const char* from = waiting_.data() + head_;
        const std::size_t size = waiting_.size() - head_;
        // A printer that closed its end is a lost printer, not a signal to the program.
        const ssize_t n =
            socket_ ? ::send(socket_.get(), from, size, MSG_NOSIGNAL) : ::write(fd(), from, size);
        if (n > 0) {
            // Sent bytes are skipped by moving head_, not by erasing them.
            head_ += static_cast<std::size_t>(n);
            log_.accepted(static_cast<std::size_t>(n), Clock::now());
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A write that returns 0, or fails other than by interruption or blocking, loses the
        // printer and ends the loop.
        lose(n < 0 ? describeError(errno) : "it takes no more bytes");
    }
    // Moved to the front once half is sent, so the buffer stays within twice the cap.
    if (head_ >= kMaxWaiting / 2 || head_ == waiting_.size()) {
        waiting_.erase(0, head_);
        head_ = 0;
    }
}

// Waiting bytes are flushed first; then one read of up to 4096 bytes runs on readable, hang-up or
// error, unless the printer is lost. Each answer is logged and handed to back.
void PrinterRelay::ready(short revents, const std::function<void(std::string_view)>& back) {
    if (revents & POLLOUT)
        flush();
    if (!(revents & (POLLIN | POLLHUP | POLLERR)) || !gone_.empty())
        return;
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(fd(), buffer.data(), buffer.size());
    if (n > 0) {
        const std::string_view answer(buffer.data(), static_cast<std::size_t>(n));
        log_.answered(answer, Clock::now());
        back(answer);
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    // For a socket or a terminal, a zero read is a loss; for other devices it sets readsNothing_,
    // so events() stops asking for input.
    if (n == 0 && device_ && !device_->isTerminal()) {
        // A printer class device without a status channel reads nothing: stop asking.
        readsNothing_ = true;
        return;
    }
    lose(n == 0 ? "it closed the connection" : describeError(errno));
}

// A non-empty gone_ stops further writes and reads, and makes close() drop the device.
void PrinterRelay::lose(const std::string& reason) {
    gone_ = reason;
    log_.wentAway(reason);
}

} // namespace vq371::emu
