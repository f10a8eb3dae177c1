// The serial link over a POSIX character device: a tty in raw transfer, read one byte at a time.
#pragma once

#include <chrono>
#include <memory>

#include "status/SerialLink.h"

namespace vq371 {

class Interrupt;
class TerminalDevice;

class PosixSerialLink final : public SerialLink {
public:
    static constexpr std::chrono::milliseconds kSendCap{30000};

    explicit PosixSerialLink(std::chrono::milliseconds sendCap = kSendCap,
                             const Interrupt* interrupt = nullptr);
    ~PosixSerialLink() override;
    PosixSerialLink(const PosixSerialLink&) = delete;
    PosixSerialLink& operator=(const PosixSerialLink&) = delete;

    // Opens the port named as the COM channel names it, for reading and writing. A name that
    // names no character device leaves the link closed; nothing is created or emptied.
    bool connect(const Text16& portName) override;
    void purge() override;
    // Writes every byte; a failure, the send cap or the interrupt closes the link.
    void sendString(std::string_view bytes) override;
    // A device that is gone, or the interrupt, closes the link.
    std::optional<std::uint8_t> recvByte(int timeoutMs) override;

    bool isOpen() const { return device_ != nullptr; }
    // Drains (bounded), restores the former line settings and closes. The destructor does too.
    void close();

private:
    std::unique_ptr<TerminalDevice> device_;
    std::chrono::milliseconds sendCap_;
    const Interrupt* interrupt_;
    bool queryUnanswered_ = false; // a query was sent and its answer not yet taken
    int owedAnswers_ = 0;          // answers of earlier queries that never came in time
};

class PosixSerialLinks final : public SerialLinks {
public:
    explicit PosixSerialLinks(const Interrupt* interrupt = nullptr) : interrupt_(interrupt) {}
    explicit PosixSerialLinks(const Interrupt& interrupt) : interrupt_(&interrupt) {}
    std::unique_ptr<SerialLink> create() override;

private:
    const Interrupt* interrupt_;
};

} // namespace vq371
