// The serial link over a POSIX character device: open, raw transfer, purge, send, receive, close.
#include "status/PosixSerialLink.h"

#include <utility>

#include "channels/IoError.h"
#include "channels/PortName.h"
#include "channels/TerminalDevice.h"

namespace vq371 {
namespace {

using Clock = TerminalDevice::Clock;

// A close must not hang on a line that never drains (flow control held, other side gone).
constexpr std::chrono::milliseconds kDrainCap{1000};

} // namespace

PosixSerialLink::PosixSerialLink(std::chrono::milliseconds sendCap, const Interrupt* interrupt)
    : sendCap_(sendCap), interrupt_(interrupt) {}

PosixSerialLink::~PosixSerialLink() {
    close();
}

void PosixSerialLink::close() {
    if (!device_)
        return;
    // The link has no one to report to: a drain or restore that fails still frees the device,
    // and the destructor drops what a stalled line holds.
    try {
        device_->drain(Clock::now() + kDrainCap);
        device_->close();
    } catch (const IoError&) {
    }
    device_.reset();
}

bool PosixSerialLink::connect(const Text16& portName) {
    close();
    try {
        device_ = std::make_unique<TerminalDevice>(parsePortName(portName),
                                                   TerminalDevice::Access::ReadWrite, interrupt_);
    } catch (const IoError&) {
        return false;
    }
    device_->raiseModemLines();
    purge();
    queryUnanswered_ = false;
    owedAnswers_ = 0;
    return true;
}

void PosixSerialLink::purge() {
    if (device_)
        device_->discardInput();
}

void PosixSerialLink::sendString(std::string_view bytes) {
    if (!device_)
        return;
    try {
        device_->write(bytes, Clock::now() + sendCap_);
        queryUnanswered_ = true;
    } catch (const IoError&) {
        device_.reset();
    }
}

std::optional<std::uint8_t> PosixSerialLink::recvByte(int timeoutMs) {
    if (!device_)
        return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A purge cannot keep a late answer away: it arrives after the purge, during this wait.
    // Counting is what tells it apart. A late answer lost to a purge makes a later answer taken
    // for a late one: a query then reads as unanswered, never as another query's answer.
    const bool answersQuery = std::exchange(queryUnanswered_, false);
    try {
        std::optional<std::uint8_t> b = device_->readByte(deadline);
        while (b && owedAnswers_ > 0) {
            --owedAnswers_;
            device_->discardInput(); // the rest of a longer late answer
            b = device_->readByte(deadline);
        }
        if (!b && answersQuery)
            ++owedAnswers_;
        return b;
    } catch (const IoError&) {
        device_.reset();
        return std::nullopt;
    }
}

std::unique_ptr<SerialLink> PosixSerialLinks::create() {
    return std::make_unique<PosixSerialLink>(PosixSerialLink::kSendCap, interrupt_);
}

} // namespace vq371
