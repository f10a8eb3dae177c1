// The serial link over a POSIX character device: a tty in raw transfer, read one byte at a time.
#pragma once

#include <chrono>
#include <memory>

#include "status/SerialLink.h"

namespace vq371 {

class PosixSerialLink final : public SerialLink {
public:
    static constexpr std::chrono::milliseconds kSendCap{30000};

    explicit PosixSerialLink(std::chrono::milliseconds sendCap = kSendCap);
    ~PosixSerialLink() override;
    PosixSerialLink(const PosixSerialLink&) = delete;
    PosixSerialLink& operator=(const PosixSerialLink&) = delete;

    // Opens the port named as the COM channel names it, for reading and writing. A name that
    // names no character device leaves the link closed; nothing is created or emptied.
    bool connect(const Text16& portName) override;
    void purge() override;
    // Writes every byte; a failure or the send cap closes the link.
    void sendString(std::string_view bytes) override;
    std::optional<std::uint8_t> recvByte(int timeoutMs) override;

    bool isOpen() const { return port_ != nullptr; }
    // Drains (bounded), restores the former line settings and closes. The destructor does too.
    void close();

private:
    struct Port;
    std::unique_ptr<Port> port_;
    std::chrono::milliseconds sendCap_;
};

class PosixSerialLinks final : public SerialLinks {
public:
    std::unique_ptr<SerialLink> create() override;
};

} // namespace vq371
