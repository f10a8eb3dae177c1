// One main window over the real devices, shown offscreen, driven by mouse and keyboard, with
// its message boxes recorded instead of shown.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

#include <mutex>
#include <thread>
#include <vector>

#include "channels/CupsSpooler.h"
#include "channels/Interrupt.h"
#include "channels/PosixComPorts.h"
#include "console/window/Unit1.h"
#include "status/PosixSerialLink.h"

namespace vq371::test {

struct ShownBox {
    QString title;
    QString text;
    QString details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// The real spooler, noting the threads the printer list is read on.
class ThreadNotingSpooler : public CupsSpooler {
public:
    std::vector<Text16> printerNames() override {
        {
            const std::lock_guard lock(mutex_);
            readOn_.push_back(std::this_thread::get_id());
        }
        return CupsSpooler::printerNames();
    }
    std::vector<std::thread::id> readOn() {
        const std::lock_guard lock(mutex_);
        return readOn_;
    }

private:
    std::mutex mutex_;
    std::vector<std::thread::id> readOn_;
};

class WindowRig {
public:
    Interrupt interrupt;
    PosixComPorts ports{interrupt};
    ThreadNotingSpooler spooler;
    PosixSerialLinks serial{interrupt};
    TForm1 form{ports, spooler, serial, &interrupt};
    std::vector<ShownBox> boxes;

    WindowRig() {
        form.setBoxPresenter([this](QMessageBox& box) {
            boxes.push_back({box.windowTitle(), box.text(), box.detailedText(), box.icon()});
        });
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the window was never exposed");
    }

    template <typename T = QWidget> T* control(const char* name) {
        T* found = form.findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // A left click in the middle of the control, as the operator makes it; a press that starts
    // a job returns once the job has finished.
    void click(const char* name) {
        QSignalSpy finished(&form, &TForm1::jobFinished);
        QTest::mouseClick(control(name), Qt::LeftButton);
        waitForJob(finished);
    }

    // Waits for the job a press started, if any; fatal when it never ends.
    void waitForJob(QSignalSpy& finished) const {
        if (form.busy() && finished.isEmpty() && !finished.wait(120000))
            qFatal("the job never finished");
    }

    // Replaces the text of an edit or of the combo box's text field by typing it.
    void typeInto(const char* name, const QString& text) {
        QWidget* w = control(name);
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Backspace);
        QTest::keyClicks(w, text);
    }

    // Opens the list of cbbDriver and clicks the entry, once the list holds it (the printer
    // list is read on a thread of its own).
    void pickFromList(const QString& entry) {
        auto* combo = control<QComboBox>("cbbDriver");
        if (!QTest::qWaitFor([&] { return combo->findText(entry, Qt::MatchExactly) >= 0; }, 30000))
            qFatal("%s is not in the list", qPrintable(entry));
        const int index = combo->findText(entry, Qt::MatchExactly);
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        const QModelIndex item = view->model()->index(index, 0);
        view->scrollTo(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    }

    // The panel's text as lines each ended by LF, as the console's tests join them.
    std::string traceText() {
        const QString text = control<QPlainTextEdit>("Memo1")->toPlainText();
        return text.isEmpty() ? std::string() : (text + u'\n').toStdString();
    }
};

} // namespace vq371::test
