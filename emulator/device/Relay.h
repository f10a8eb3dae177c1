// The way on to a real printer, for a session that stands between the software and it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vq371::emu {

// A real printer the writer's bytes go on to (--forward): it answers in place of the session,
// and the writer is read no faster than it takes bytes. Called on the
// thread that serves the port only.
class Relay {
public:
    virtual ~Relay() = default;
    // Readies the printer for a new writer; false (reported) when it cannot be reached.
    virtual bool open() = 0;
    // The writer is done: a network printer sees the connection's end as the job's end.
    virtual void close() = 0;
    // Polled for events(): the printer's answers, and room while bytes wait; -1 when closed.
    virtual int fd() const = 0;
    virtual short events() const = 0;
    virtual bool waiting() const = 0; // bytes wait for the printer to take them
    // How many more bytes the relay keeps for the printer now; 0 holds the writer.
    virtual std::size_t room() const = 0;
    // Sends the writer's bytes on, in order; what the printer cannot take yet waits.
    virtual void send(std::string_view bytes) = 0;
    // The printer's descriptor is ready: sends what waits and hands its answers to back.
    virtual void ready(short revents, const std::function<void(std::string_view)>& back) = 0;
    // Set once the printer has gone away, with the reason.
    virtual const std::string& gone() const = 0;
};

} // namespace vq371::emu
