// The failures of the console and the virtual printer: a closed set of kinds, each naming what
// failed (a device, a file, a queue, a text) and why.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace vq371 {

enum class ErrorKind {
    Conversion, // a text is not a whole number: what() is "'<text>' is not a valid integer value"
    Io,         // a device, file or network port could not be set up, opened, read or written
    Spooler,    // the print system did not take a document
    Refused,    // a peer or a request was turned away (a client, a file not ours to replace)
};

class Error : public std::runtime_error {
public:
    // subject is what failed; an empty subject (a name that was never given) puts nothing in
    // front of the reason.
    Error(ErrorKind kind, std::string subject, std::string reason)
        : std::runtime_error(describe(kind, subject, reason)), kind_(kind),
          subject_(std::move(subject)), reason_(std::move(reason)) {}

    ErrorKind kind() const { return kind_; }
    const std::string& subject() const { return subject_; }
    const std::string& reason() const { return reason_; }

private:
    static std::string describe(ErrorKind kind, const std::string& subject,
                                const std::string& reason) {
        if (kind == ErrorKind::Conversion)
            return "'" + subject + "' " + reason;
        return subject.empty() ? reason : subject + ": " + reason;
    }

    ErrorKind kind_;
    std::string subject_;
    std::string reason_;
};

} // namespace vq371
