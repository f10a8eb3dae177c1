// Program start: the application, the main window over the real devices, the event loop.
#include <QApplication>

#include <cstdio>

#include "channels/CupsSpooler.h"
#include "channels/Interrupt.h"
#include "channels/PosixComPorts.h"
#include "console/window/Display.h"
#include "console/window/Unit1.h"
#include "status/PosixSerialLink.h"

int main(int argc, char** argv) {
    // Without a display Qt aborts with a core dump; say what is missing instead.
    if (!vq371::hasDisplay()) {
        std::fputs("ExemploVQ371 needs a display: run it in a desktop session, or under Xvfb\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QLatin1String(TForm1::kStyle));

    vq371::Interrupt interrupt;
    vq371::PosixComPorts ports(interrupt);
    vq371::CupsSpooler spooler;
    vq371::PosixSerialLinks serial(interrupt);
    TForm1 form(ports, spooler, serial, &interrupt);
    form.show();
    return QApplication::exec();
}
