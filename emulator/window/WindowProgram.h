// The emulator's window as the program runs it, behind a header free of Qt.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "emulator/device/PrinterState.h"
#include "emulator/render/Receipt.h"

namespace vq371::emu {

class WindowProgram {
public:
    // Starts Qt, which sees none of the emulator's options. Throws std::runtime_error when
    // there is no display to show a window on.
    WindowProgram(const std::string& programName, Controls& controls, int paperDots);
    ~WindowProgram();

    // See EmulatorWindow::observerFor.
    PaperObserver& observerFor(const std::string& port);
    // Shows the window and runs until stopFd turns readable or the window is closed. When
    // stdin is readable readControl runs; it returns false once stdin has nothing more to say.
    void run(int stopFd, const std::function<bool()>& readControl);
    // Shows why the emulator cannot run, until the operator closes the message or stopFd turns
    // readable.
    void showError(const std::string& message, int stopFd);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vq371::emu
