// Program start: the application, the main window over the real devices, the event loop.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channels/CupsSpooler.h"
#include "channels/Interrupt.h"
#include "channels/PosixComPorts.h"
#include "console/window/QtTranslations.h"
#include "console/window/Unit1.h"
#include "desktop/Display.h"
#include "status/PosixSerialLink.h"

namespace {

constexpr char kUsage[] = R"(usage: ExemploVQ371 [--port NAME] [Qt options]
The test console for the VQ-371 receipt printer: one button per printer feature, every
command's bytes in a trace panel, over a serial port or through a CUPS queue.
  --port NAME    start with NAME in the port box, as if typed (/tmp/vq371, COM1, ...)
  -h, --help     print this and exit
  --version      print the version and exit
Other arguments go to Qt: -platform offscreen, -style Fusion, -geometry +X+Y, ...
man ExemploVQ371 tells more.
)";

// What the program reads of its arguments; Qt is given the rest.
struct Arguments {
    std::optional<std::string> port;
    std::vector<char*> forQt; // argv[0] first, ended by a null pointer as argv is
};

} // namespace

int main(int argc, char** argv) {
    // Answered before anything of Qt starts, so that they work without a display.
    Arguments args;
    args.forQt.reserve(static_cast<std::size_t>(argc) + 1);
    args.forQt.push_back(argv[0]);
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
        if (arg == "--port") {
            if (i + 1 == argc) {
                std::fputs("ExemploVQ371: --port needs a port name; try --help\n", stderr);
                return 2;
            }
            args.port = argv[++i];
        } else if (arg.starts_with("--port=")) {
            args.port = arg.substr(7);
        } else {
            args.forQt.push_back(argv[i]);
        }
    }
    const std::span<char* const> qtArgs(args.forQt.begin() + 1, args.forQt.end());
    // Without a display Qt aborts with a core dump; say what is missing instead.
    if (!vq371::hasDisplay(qtArgs)) {
        std::fputs("ExemploVQ371 needs a display: run it in a desktop session, or under Xvfb\n",
                   stderr);
        return 1;
    }
    // The layout is drawn for its own style; a style the operator names wins.
    const char* styleOverride = std::getenv("QT_STYLE_OVERRIDE");
    const bool styleChosen =
        vq371::qtOption(qtArgs, "style", true).has_value() || (styleOverride && *styleOverride);
    int qtArgc = static_cast<int>(args.forQt.size());
    args.forQt.push_back(nullptr);
    QApplication app(qtArgc, args.forQt.data());
    if (!styleChosen)
        QApplication::setStyle(QLatin1String(TForm1::kStyle));
    installQtTranslations(app);

    vq371::Interrupt interrupt;
    vq371::PosixComPorts ports(interrupt);
    vq371::CupsSpooler spooler;
    vq371::PosixSerialLinks serial(interrupt);
    TForm1 form(ports, spooler, serial, &interrupt);
    if (args.port)
        form.typePortName(QString::fromLocal8Bit(args.port->c_str()));
    form.show();
    return QApplication::exec();
}
