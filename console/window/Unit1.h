// The console's main window: the layout's controls, wired to the Qt-free console.
#pragma once

#include <QMessageBox>
#include <QSize>
#include <QWidget>

#include <functional>

#include "console/Console.h"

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
    TForm1(vq371::ComPorts& ports, vq371::Spooler& spooler, vq371::SerialLinks& serial,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The widget style the pixel layout is drawn for: its group boxes put the caption on the
    // frame line, as the layout expects. The program sets it for the whole application.
    static constexpr char kStyle[] = "Windows";

    vq371::Console& console() { return console_; }

    // Puts a finished message box in front of the operator; the default runs it modally.
    // Tests swap it to look at the box instead of blocking in exec().
    using BoxPresenter = std::function<void(QMessageBox&)>;
    void setBoxPresenter(BoxPresenter presenter);

    vq371::Text16 portName() override;
    void showMessage(const vq371::Text16& text, const vq371::Text16& details) override;
    void appendTraceLine(const vq371::Text16& line) override;
    void clearTrace() override;
    vq371::Text16 alturaText() override;
    vq371::Text16 compText() override;
    vq371::Text16 logoText() override;
    void setStatusLabel(vq371::StatusLabel label, const vq371::Text16& text) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class DriverEdit;

    void createControls();
    void FormCreate();
    void CheckBox1Click();
    void chooseChannel(bool com);
    void cbbDriverSelect(int index);
    void setDriverList(const std::vector<vq371::Text16>& names);
    // The default error report: every handler runs through here.
    void guarded(const std::function<void()>& handler) noexcept;
    void present(QMessageBox::Icon icon, const QString& text, const QString& details);

    vq371::Console console_;
    BoxPresenter presenter_;
    bool traceHasLines_ = false;
    bool memoFollows_ = false; // anchored to all four edges while the panel is shown
    QSize memoGap_;            // distances to the right and bottom edges while it follows

    QGroupBox* GroupBox1 = nullptr;
    QComboBox* cbbDriver = nullptr;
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
