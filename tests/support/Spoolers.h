// The test doubles of the spooler: one that a job must not use, and one with no printers.
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include "channels/Devices.h"

namespace vq371::test {

// Counts the calls and refuses them.
class UnusedSpooler : public Spooler {
public:
    int calls = 0;
    std::vector<Text16> printerNames() override {
        ++calls;
        throw std::logic_error("the spooler was asked for its printers");
    }
    std::unique_ptr<PrinterConnection> openPrinter(const Text16&) override {
        ++calls;
        throw std::logic_error("the spooler was used by a COM job");
    }
};

// A print system with no printers, for the window and benchmarks that never print through it.
class EmptySpooler : public Spooler {
public:
    std::vector<Text16> printerNames() override { return {}; }
    std::unique_ptr<PrinterConnection> openPrinter(const Text16&) override { return nullptr; }
};

} // namespace vq371::test
