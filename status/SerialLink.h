// The two-way serial link that reads the printer's status bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "printer/VQ371.h"

namespace vq371 {

// Failures show only in the link's state: connect() returns false, a closed link sends nothing
// and receives nothing at once.
//
// Each send is a query that the printer answers with one byte. When the receive after a query
// gets nothing in time, that answer may still come later: the link remembers it as owed, and a
// later receive discards the owed answers before it takes a byte, so that a late answer is never
// read as the answer to a later query.
class SerialLink {
public:
    virtual ~SerialLink() = default;
    virtual bool connect(const Text16& portName) = 0;
    virtual void purge() = 0; // discards what was received and not taken
    virtual void sendString(std::string_view bytes) = 0;
    // nullopt when no byte arrived within the timeout (or the link is closed). The owed answers
    // of earlier queries are discarded within the same timeout.
    virtual std::optional<std::uint8_t> recvByte(int timeoutMs) = 0;
};

class SerialLinks {
public:
    virtual ~SerialLinks() = default;
    virtual std::unique_ptr<SerialLink> create() = 0;
};

} // namespace vq371
