// Photographs the window after a CODE128 press with the trace panel shown: no port is chosen,
// so the press only traces. Usage: window_screenshot <file.png>
#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QPushButton>
#include <QThread>

#include <cstdio>

#include "channels/CupsSpooler.h"
#include "channels/PosixComPorts.h"
#include "console/window/Unit1.h"
#include "status/PosixSerialLink.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: window_screenshot <file.png>\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QLatin1String(TForm1::kStyle));
    vq371::PosixComPorts ports;
    vq371::CupsSpooler spooler;
    vq371::PosixSerialLinks serial;
    TForm1 form(ports, spooler, serial);
    form.show();
    form.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->click();
    form.findChild<QPushButton*>(QStringLiteral("btCod1d128"))->click();
    while (form.busy())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Let the window system map and paint the window before it is photographed.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "window_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
