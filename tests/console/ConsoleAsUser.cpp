// Presses "Normal" in the console core on the port given, with real devices, and prints each
// message box as its text and details: run by the permission test as an unprivileged user.
#include <cstdio>

#include "channels/CupsSpooler.h"
#include "channels/PosixComPorts.h"
#include "console/Console.h"
#include "printer/CodePage.h"
#include "status/PosixSerialLink.h"
#include "support/FakeOperator.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: console_as_user <port>\n", stderr);
        return 2;
    }
    vq371::test::FakeOperator op;
    vq371::PosixComPorts ports;
    vq371::CupsSpooler spooler;
    vq371::PosixSerialLinks serial;
    vq371::Console console(op, ports, spooler, serial);
    console.FormCreate();
    op.port = vq371::fromUtf8(argv[1]);
    console.btTextoNormalClick();
    for (const vq371::test::Message& m : op.messages)
        std::printf("%s\n%s\n", vq371::toUtf8(m.text).c_str(), vq371::toUtf8(m.details).c_str());
    return 0;
}
