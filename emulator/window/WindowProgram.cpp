// Qt's application object, the window, and the stop signal and control lines as socket
// notifiers on Qt's event loop.
#include "emulator/window/WindowProgram.h"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <stdexcept>
#include <utility>

#include "desktop/Display.h"
#include "emulator/window/EmulatorWindow.h"
#include "emulator/window/Translations.h"

namespace vq371::emu {

struct WindowProgram::Impl {
    Impl(std::string programName, Controls& controls, int paperDots)
        : name(std::move(programName)), app(argc, argv), window(controls, paperDots) {}

    std::string name;
    int argc = 1;
    char* argv[2] = {name.data(), nullptr};
    QApplication app;
    // Before the window, whose texts are translated as it is built.
    struct Translated {
        explicit Translated(QCoreApplication& application) { installTranslations(application); }
    } translated{app};
    EmulatorWindow window;
};

WindowProgram::WindowProgram(const std::string& programName, Controls& controls, int paperDots) {
    // Without one Qt aborts with a core dump; say what is missing instead.
    if (!hasDisplay())
        throw std::runtime_error("--window needs a display: run it in a desktop session, or "
                                 "under Xvfb");
    impl_ = std::make_unique<Impl>(programName, controls, paperDots);
}

WindowProgram::~WindowProgram() = default;

PaperObserver& WindowProgram::observerFor(const std::string& port) {
    return impl_->window.observerFor(port);
}

void WindowProgram::run(int stopFd, const std::function<bool()>& readControl) {
    QSocketNotifier stop(stopFd, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &impl_->app, &QApplication::quit);
    QSocketNotifier control(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&control, &QSocketNotifier::activated, &impl_->window, [&] {
        if (!readControl())
            control.setEnabled(false);
        impl_->window.showState();
    });
    impl_->window.show();
    QApplication::exec();
}

void WindowProgram::showError(const std::string& message, int stopFd) {
    // The window is not shown yet; as the parent it only places the message.
    QMessageBox box(QMessageBox::Critical, EmulatorWindow::tr("Virtual VQ-371"),
                    QString::fromStdString(message), QMessageBox::Ok, &impl_->window);
    box.setObjectName(QStringLiteral("startError"));
    QSocketNotifier stop(stopFd, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &box, &QMessageBox::reject);
    box.exec();
}

} // namespace vq371::emu
