// A console wired to the real devices, with a recording operator, a pty and a CUPS queue.
#pragma once

#include <memory>

#include "channels/CupsSpooler.h"
#include "channels/PosixComPorts.h"
#include "console/Console.h"
#include "printer/CodePage.h"
#include "status/PosixSerialLink.h"
#include "support/CupsQueue.h"
#include "support/FakeOperator.h"
#include "support/Pty.h"

namespace vq371::test {

struct ConsoleRig {
    FakeOperator op;
    PosixComPorts ports;
    CupsSpooler spooler;
    PosixSerialLinks serial;
    Console console{op, ports, spooler, serial};
    PtyPair pty;

    ConsoleRig() {
        console.FormCreate();
        op.port = fromUtf8(pty.slavePath());
    }
    // Chooses the spooler channel and picks the queue from the printer list: the box shows it.
    void useSpooler(const std::string& printer) {
        console.RadioButton5Click();
        op.port = fromUtf8(printer);
        console.cbbDriverSelect(op.port);
    }
};

inline std::string joinedTrace(const std::vector<Text16>& lines) {
    std::string all;
    for (const Text16& l : lines)
        all += toUtf8(l) + "\n";
    return all;
}

} // namespace vq371::test
