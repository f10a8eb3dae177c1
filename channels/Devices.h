// The device boundary of the output channels: COM ports and the print spooler.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printer/Error.h"
#include "printer/VQ371.h"

namespace vq371 {

// An open COM port. Every write reaches the device before it returns.
class ComDevice {
public:
    virtual ~ComDevice() = default;
    virtual void write(std::string_view bytes) = 0; // throws IoError
    virtual void close() = 0;                       // throws IoError; the destructor closes too
};

class ComPorts {
public:
    virtual ~ComPorts() = default;
    // Opens the port named as the operator typed it, for writing. Throws IoError.
    virtual std::unique_ptr<ComDevice> open(const Text16& name) = 0;
};

// Raised by a spooler document that could not be printed; reason is the spooler's own text.
class SpoolerError : public Error {
public:
    explicit SpoolerError(std::string reason) : Error(ErrorKind::Spooler, {}, std::move(reason)) {}
};

// One opened printer. A document started and not ended is cancelled by the destructor.
class PrinterConnection {
public:
    virtual ~PrinterConnection() = default;
    virtual void startDocument(const std::string& titleUtf8) = 0; // throws SpoolerError
    virtual void write(std::string_view bytes) = 0;               // throws SpoolerError
    virtual void endDocument() = 0;                               // throws SpoolerError
};

class Spooler {
public:
    virtual ~Spooler() = default;
    // Destinations, local and network, in the spooler's order.
    virtual std::vector<Text16> printerNames() = 0;
    // nullptr when no printer has exactly this name (an empty name included).
    virtual std::unique_ptr<PrinterConnection> openPrinter(const Text16& name) = 0;
};

} // namespace vq371
