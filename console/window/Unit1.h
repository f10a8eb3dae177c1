// The console's main window: the layout's controls, wired to the Qt-free console.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QSize>
#include <QThread>
#include <QWidget>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "console/Console.h"

namespace vq371 {
class Interrupt;
}

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class TForm1 : public QWidget, public vq371::ConsoleOperator {
    Q_OBJECT

public:
    // Jobs and status readings run on a thread of their own, so the window keeps painting and
    // answering while a slow printer holds the line. Closing the window raises the interrupt
    // given here, which the devices wait on, so that a waiting job ends at once.
    TForm1(vq371::ComPorts& ports, vq371::Spooler& spooler, vq371::SerialLinks& serial,
           vq371::Interrupt* interrupt = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // True from a press that starts a job until jobFinished.
    bool busy() const { return worker_.joinable(); }

    // The widget style the pixel layout is drawn for: its group boxes put the caption on the
    // frame line, as the layout expects. The program sets it for the whole application.
    static constexpr char kStyle[] = "Windows";

    vq371::Console& console() { return console_; }

    // Puts a port name into the box as if the operator had typed it (no pick).
    void typePortName(const QString& name);

    // Puts a finished message box in front of the operator; the default runs it modally.
    // Tests swap it to look at the box instead of blocking in exec().
    using BoxPresenter = std::function<void(QMessageBox&)>;
    void setBoxPresenter(BoxPresenter presenter);

    // The console's calls from the job's thread run on the window's thread, in their order.
    vq371::Text16 portName() override;
    void showMessage(const vq371::Text16& text, const vq371::Text16& details) override;
    void appendTraceLine(const vq371::Text16& line) override;
    void clearTrace() override;
    vq371::Text16 alturaText() override;
    vq371::Text16 compText() override;
    vq371::Text16 logoText() override;
    void setStatusLabel(vq371::StatusLabel label, const vq371::Text16& text) override;

signals:
    void jobFinished();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class DriverEdit;
    class DriverCombo;

    void createControls();
    void FormCreate();
    void CheckBox1Click();
    void chooseChannel(bool com);
    void cbbDriverSelect(int index);
    void setDriverList(const std::vector<vq371::Text16>& names);
    // Reads the printer list afresh on a thread of its own (the spooler may be slow to answer)
    // and shows it if the spooler channel is still chosen; the box keeps its text.
    void rereadPrinters();
    void showPrinters(const std::vector<vq371::Text16>& names);
    void appendToPanel(const vq371::Text16& line);
    void showStatusLabel(vq371::StatusLabel label, const vq371::Text16& text);
    // The default error report: every handler runs through here.
    void guarded(const std::function<void()>& handler) noexcept;
    void present(QMessageBox::Icon icon, const QString& text, const QString& details);

    // A press that sends or reads: inputs locked, busy cursor, the work on the job's thread.
    void startJob(std::function<void()> work);
    void finishJob();
    // Ends a running job and a running printer list read: their waits on the devices and on
    // the window are cut short.
    void stopJob();
    void setInputsEnabled(bool enabled);

    // Runs f on the window's thread and returns its result; from the job's thread it waits for
    // the window, and throws JobStopped when the window closes first.
    template <typename F> auto onGui(F f) -> decltype(f());
    struct JobStopped {};
    // Runs the call on the window's thread from its event loop. The event that carries it is
    // the loop's alone once posted, so no other thread touches it again.
    void post(std::function<void()> call);

    vq371::Console console_;
    vq371::Interrupt* interrupt_;
    BoxPresenter presenter_;
    std::thread worker_;
    std::thread printerReader_;
    QPointer<QWidget> focusBeforeJob_;
    std::mutex callMutex_;
    std::condition_variable callDone_;
    bool stopping_ = false; // guarded by callMutex_
    bool traceHasLines_ = false;
    bool memoFollows_ = false; // anchored to all four edges while the panel is shown
    QSize memoGap_;            // distances to the right and bottom edges while it follows

    QGroupBox* GroupBox1 = nullptr;
    DriverCombo* cbbDriver = nullptr;
    DriverEdit* driverEdit_ = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QRadioButton* RadioButton5 = nullptr;
    QLabel* lbPulso = nullptr;
    QLabel* lbFeed = nullptr;
    QLabel* lbTampa = nullptr;
    QLabel* lbPapel = nullptr;
    QLineEdit* txtAlturaCod = nullptr;
    QLineEdit* txtCompCod = nullptr;
    QLineEdit* edLogo = nullptr;
    QPushButton* btStatus = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
};

template <typename F> auto TForm1::onGui(F f) -> decltype(f()) {
    using Result = decltype(f());
    if (QThread::currentThread() == thread())
        return f();
    struct Call {
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    };
    auto call = std::make_shared<Call>();
    // f owns copies of what it uses: after a stop it may still run, or be dropped unrun.
    post([this, call, f = std::move(f)]() mutable {
        {
            const std::lock_guard lock(callMutex_);
            if (stopping_)
                return;
        }
        try {
            if constexpr (std::is_void_v<Result>) {
                f();
                call->result = true;
            } else {
                call->result = f();
            }
        } catch (...) {
            call->error = std::current_exception();
        }
        const std::lock_guard lock(callMutex_);
        call->done = true;
        callDone_.notify_all();
    });
    std::unique_lock lock(callMutex_);
    callDone_.wait(lock, [&] { return call->done || stopping_; });
    if (!call->done)
        throw JobStopped{};
    lock.unlock();
    if (call->error)
        std::rethrow_exception(call->error);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*call->result);
}
