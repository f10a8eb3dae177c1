// Program start: the application, the main window over the real devices, the event loop.
#include <QApplication>

#include <cstdio>
#include <string_view>

#include "channels/CupsSpooler.h"
#include "channels/Interrupt.h"
#include "channels/PosixComPorts.h"
#include "console/window/Unit1.h"
#include "desktop/Display.h"
#include "status/PosixSerialLink.h"

namespace {

constexpr char kUsage[] = R"(usage: ExemploVQ371 [Qt options]
The test console for the VQ-371 receipt printer: one button per printer feature, every
command's bytes in a trace panel, over a serial port or through a CUPS queue.
Other arguments go to Qt (-platform offscreen, -style Fusion, ...).
  -h, --help     print this and exit
  --version      print the version and exit
man ExemploVQ371 tells more.
)";

} // namespace

int main(int argc, char** argv) {
    // Answered before anything of Qt starts, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            std::puts("ExemploVQ371 " VQ371_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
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
