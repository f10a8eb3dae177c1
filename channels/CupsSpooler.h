// The print spooler over CUPS: the printer list and RAW documents sent to one queue.
#pragma once

#include "channels/Devices.h"

namespace vq371 {

// Talks to the scheduler that libcups is set up for (cupsServer()). Printer names are matched
// exactly, case included, although CUPS itself ignores case: the names accepted are the names
// listed. Instances of a queue (lpoptions) are not listed; each queue appears once.
class CupsSpooler : public Spooler {
public:
    std::vector<Text16> printerNames() override;
    std::unique_ptr<PrinterConnection> openPrinter(const Text16& name) override;
};

} // namespace vq371
