// The console's main window: builds the layout, forwards every control to the console.
#include "console/window/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTextCursor>

#include <algorithm>
#include <mutex>

#include "channels/Interrupt.h"

using vq371::Console;
using vq371::Text16;

namespace {

const QString kBoxTitle = QStringLiteral("MR-440");

enum class Kind { Group, Label, Edit, Combo, Button, Radio, Check, Memo };

struct Control {
    Kind kind;
    const char* name;
    const char* parent; // a group box, or nullptr for the window itself
    int left, top, width, height;
    const char* text; // UTF-8
    bool on = false;  // radio button selected, check box ticked
    void (Console::*click)() = nullptr;
};

// Creation order is the Tab order: group by group, then the panel's controls, then "Invertido".
// Positions are relative to the parent, in pixels at 96 dpi.
const Control kLayout[] = {
    {Kind::Group, "GroupBox7", nullptr, 10, 1, 89, 72, "Comunicação"},
    {Kind::Radio, "RadioButton4", "GroupBox7", 8, 21, 73, 17, "Porta COM", true},
    {Kind::Radio, "RadioButton5", "GroupBox7", 8, 44, 59, 17, "Driver"},
    {Kind::Group, "GroupBox1", nullptr, 105, 1, 186, 72, "Selecione a porta"},
    {Kind::Combo, "cbbDriver", "GroupBox1", 8, 24, 168, 21, ""},
    {Kind::Group, "GroupBox6", nullptr, 297, 1, 233, 72, "Alinhamento"},
    {Kind::Radio, "RadioButton1", "GroupBox6", 8, 26, 62, 17, "Esquerda", true},
    {Kind::Radio, "RadioButton2", "GroupBox6", 82, 26, 82, 17, "Centralizado"},
    {Kind::Radio, "RadioButton3", "GroupBox6", 174, 26, 52, 17, "Direita"},
    {Kind::Label, "Label9", nullptr, 609, 8, 35, 13, "Status:"},
    {Kind::Label, "Label2", nullptr, 609, 27, 68, 13, "Pulso/Gaveta:"},
    {Kind::Label, "lbPulso", nullptr, 683, 27, 38, 13, "Não lido"},
    {Kind::Label, "Label4", nullptr, 609, 46, 60, 13, "Botao FEED:"},
    {Kind::Label, "lbFeed", nullptr, 683, 46, 38, 13, "Não lido"},
    {Kind::Label, "Label8", nullptr, 777, 27, 32, 13, "Tampa"},
    {Kind::Label, "lbTampa", nullptr, 815, 27, 38, 13, "Não lido"},
    {Kind::Label, "Label6", nullptr, 777, 46, 26, 13, "Papel"},
    {Kind::Label, "lbPapel", nullptr, 815, 46, 38, 13, "Não lido"},
    {Kind::Group, "GroupBox2", nullptr, 10, 79, 121, 114, "QRCode"},
    {Kind::Button, "btQrSAT", "GroupBox2", 17, 26, 85, 25, "SAT", false, &Console::btQrSAT1},
    {Kind::Button, "btQrNFCe", "GroupBox2", 17, 73, 85, 25, "NFCe", false, &Console::btQrNFCe1},
    {Kind::Group, "GroupBox3", nullptr, 137, 79, 203, 114, "Cod. de Barras 1D"},
    {Kind::Label, "Label1", "GroupBox3", 13, 26, 29, 13, "Altura"},
    {Kind::Edit, "txtAlturaCod", "GroupBox3", 48, 19, 41, 21, "50"},
    {Kind::Label, "Label3", "GroupBox3", 99, 26, 63, 13, "Comprimento"},
    {Kind::Edit, "txtCompCod", "GroupBox3", 168, 19, 21, 21, "2"},
    {Kind::Button, "btCod1d128", "GroupBox3", 13, 50, 85, 25, "CODE128", false,
     &Console::btCod1d128Click},
    {Kind::Button, "btCod1dEAN13", "GroupBox3", 104, 50, 85, 25, "EAN13", false,
     &Console::btCod1dEAN13Click},
    {Kind::Button, "btCod1dUPCA", "GroupBox3", 13, 81, 85, 25, "UPCA", false,
     &Console::btCod1dUPCAClick},
    {Kind::Button, "btCod1dEAN8", "GroupBox3", 104, 81, 85, 25, "EAN8", false,
     &Console::btCod1dEAN8Click},
    {Kind::Group, "GroupBox4", nullptr, 346, 79, 184, 114, "Estilos de Texto"},
    {Kind::Button, "btTextoNormal", "GroupBox4", 16, 18, 75, 25, "Normal", false,
     &Console::btTextoNormalClick},
    {Kind::Button, "btTextoNegrito", "GroupBox4", 16, 49, 75, 25, "Negrito", false,
     &Console::btTextoNegritoClick},
    {Kind::Button, "btTextoCondensado", "GroupBox4", 16, 80, 75, 25, "Condensado", false,
     &Console::btTextoCondensadoClick},
    {Kind::Button, "Button5", "GroupBox4", 97, 18, 75, 25, "Sublinhado", false,
     &Console::Button5Click},
    {Kind::Group, "GroupBox5", nullptr, 536, 79, 248, 114, "Funções"},
    {Kind::Button, "btGuilhotina", "GroupBox5", 17, 26, 85, 25, "Cortar Papel", false,
     &Console::btGuilhotinaClick},
    {Kind::Button, "btLogo", "GroupBox5", 108, 26, 90, 25, "Imprimir Logo", false,
     &Console::btLogoClick},
    {Kind::Edit, "edLogo", "GroupBox5", 204, 26, 29, 21, "1"},
    {Kind::Button, "btGaveta", "GroupBox5", 17, 72, 85, 25, "Abrir Gaveta", false,
     &Console::btGavetaClick},
    {Kind::Button, "btStatus", "GroupBox5", 108, 72, 90, 25, "Ler Status", false,
     &Console::btStatusClick},
    {Kind::Group, "GroupBox8", nullptr, 790, 79, 119, 114, "Estilos de Impressão"},
    {Kind::Button, "Button2", "GroupBox8", 17, 26, 85, 25, "Cupom Fiscal", false,
     &Console::Button2Click},
    {Kind::Button, "Button3", "GroupBox8", 17, 72, 85, 25, "Outros", false, &Console::Button3Click},
    {Kind::Check, "CheckBox1", nullptr, 10, 199, 65, 17, "Debug"},
    {Kind::Check, "CheckBox2", nullptr, 79, 199, 194, 17, "Limpar comandos após cada teste", true},
    {Kind::Memo, "Memo1", nullptr, 8, 230, 903, 294, ""},
    // Beyond the designed client area: seen only when the window is widened.
    {Kind::Button, "Button7", nullptr, 932, 362, 75, 25, "Invertido", false,
     &Console::Button7Click},
};

constexpr int kClientWidth = 921;
constexpr int kClientHeight = 540;

QString toQString(const Text16& text) {
    return QString::fromStdU16String(text);
}
Text16 toText16(const QString& text) {
    return text.toStdU16String();
}

} // namespace

// The combo box's text field. Qt takes a typed text that equals an entry as a pick when the
// operator presses Return or leaves the field; the console must not, so typing is marked.
class TForm1::DriverEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    bool typing() const { return typing_; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QScopedValueRollback<bool> mark(typing_, true);
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QScopedValueRollback<bool> mark(typing_, true);
        QLineEdit::focusOutEvent(event);
    }

private:
    bool typing_ = false;
};

// The combo box asks for a fresh printer list each time its list opens.
class TForm1::DriverCombo : public QComboBox {
public:
    DriverCombo(QWidget* parent, std::function<void()> opening)
        : QComboBox(parent), opening_(std::move(opening)) {}

    void showPopup() override {
        opening_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> opening_;
};

TForm1::TForm1(vq371::ComPorts& ports, vq371::Spooler& spooler, vq371::SerialLinks& serial,
               vq371::Interrupt* interrupt, QWidget* parent)
    : QWidget(parent), console_(*this, ports, spooler, serial), interrupt_(interrupt),
      presenter_([](QMessageBox& box) { box.exec(); }) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("VQ-371"));
    // The layout was drawn for an 11-pixel face; the condensed DejaVu keeps every caption
    // inside its control at these sizes, where the regular width does not.
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPixelSize(10);
    setFont(font);
    resize(kClientWidth, kClientHeight);
    createControls();
    FormCreate();
}

TForm1::~TForm1() {
    stopJob();
}

void TForm1::startJob(std::function<void()> work) {
    if (busy())
        return;
    if (interrupt_)
        interrupt_->clear();
    focusBeforeJob_ = QApplication::focusWidget();
    setInputsEnabled(false);
    setCursor(Qt::BusyCursor);
    worker_ = std::thread([this, work = std::move(work)] {
        guarded(work);
        post([this] { finishJob(); });
    });
}

namespace {

// Made on the job's thread, run on the window's. Qt's event queue orders the two, but this Qt is
// not built for ThreadSanitizer, so the call is handed over under a lock of its own, which the
// sanitizer sees.
class CallEvent : public QEvent {
public:
    explicit CallEvent(std::function<void()> f) : QEvent(type()) {
        const std::lock_guard lock(mutex_);
        call_ = std::move(f);
    }
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    void run() {
        std::function<void()> f;
        {
            const std::lock_guard lock(mutex_);
            f = std::move(call_);
        }
        f();
    }

private:
    std::mutex mutex_;
    std::function<void()> call_;
};

} // namespace

void TForm1::post(std::function<void()> call) {
    QCoreApplication::postEvent(this, new CallEvent(std::move(call)));
}

bool TForm1::event(QEvent* event) {
    if (event->type() == CallEvent::type()) {
        static_cast<CallEvent*>(event)->run();
        return true;
    }
    return QWidget::event(event);
}

void TForm1::finishJob() {
    if (!busy())
        return;
    worker_.join();
    unsetCursor();
    setInputsEnabled(true);
    if (focusBeforeJob_)
        focusBeforeJob_->setFocus();
    emit jobFinished();
}

void TForm1::stopJob() {
    const bool hadJob = busy();
    if (!hadJob && !printerReader_.joinable())
        return;
    {
        const std::lock_guard lock(callMutex_);
        stopping_ = true;
    }
    callDone_.notify_all();
    if (hadJob) {
        if (interrupt_)
            interrupt_->raise();
        worker_.join();
    }
    if (printerReader_.joinable())
        printerReader_.join();
    // What the job and the list read left for the window to do is dropped with them.
    QCoreApplication::removePostedEvents(this, CallEvent::type());
    {
        const std::lock_guard lock(callMutex_);
        stopping_ = false;
    }
    if (hadJob) {
        unsetCursor();
        setInputsEnabled(true);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The rest of the job is dropped; its device is released and its settings restored.
    stopJob();
    QWidget::closeEvent(event);
}

// The trace panel stays usable: it can be scrolled while a job writes to it.
void TForm1::setInputsEnabled(bool enabled) {
    for (const Control& c : kLayout) {
        if (c.kind == Kind::Group || c.kind == Kind::Label || c.kind == Kind::Memo)
            continue;
        findChild<QWidget*>(QLatin1String(c.name))->setEnabled(enabled);
    }
}

void TForm1::setBoxPresenter(BoxPresenter presenter) {
    presenter_ = std::move(presenter);
}

void TForm1::createControls() {
    for (const Control& c : kLayout) {
        QWidget* parent = c.parent ? findChild<QWidget*>(QLatin1String(c.parent)) : this;
        const QString text = QString::fromUtf8(c.text);
        QWidget* w = nullptr;
        switch (c.kind) {
        case Kind::Group:
            w = new QGroupBox(text, parent);
            break;
        case Kind::Label:
            w = new QLabel(text, parent);
            break;
        case Kind::Edit: {
            auto* edit = new QLineEdit(text, parent);
            edit->setAlignment(Qt::AlignCenter);
            w = edit;
            break;
        }
        case Kind::Combo: {
            auto* combo = new DriverCombo(parent, [this] {
                if (RadioButton5->isChecked())
                    rereadPrinters();
            });
            driverEdit_ = new DriverEdit(combo);
            combo->setLineEdit(driverEdit_);
            combo->setInsertPolicy(QComboBox::NoInsert);
            w = combo;
            break;
        }
        case Kind::Button: {
            auto* button = new QPushButton(text, parent);
            connect(button, &QPushButton::clicked, this,
                    [this, click = c.click] { startJob([this, click] { (console_.*click)(); }); });
            w = button;
            break;
        }
        case Kind::Radio: {
            auto* radio = new QRadioButton(text, parent);
            radio->setChecked(c.on);
            w = radio;
            break;
        }
        case Kind::Check: {
            auto* check = new QCheckBox(text, parent);
            check->setChecked(c.on);
            w = check;
            break;
        }
        case Kind::Memo: {
            auto* memo = new QPlainTextEdit(parent);
            QFont mono(QStringLiteral("DejaVu Sans Mono"));
            mono.setPixelSize(11);
            memo->setFont(mono);
            memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setTabChangesFocus(true);
            w = memo;
            break;
        }
        }
        w->setObjectName(QLatin1String(c.name));
        w->setGeometry(c.left, c.top, c.width, c.height);
    }

    GroupBox1 = findChild<QGroupBox*>(QStringLiteral("GroupBox1"));
    cbbDriver = findChild<DriverCombo*>(QStringLiteral("cbbDriver"));
    RadioButton1 = findChild<QRadioButton*>(QStringLiteral("RadioButton1"));
    RadioButton2 = findChild<QRadioButton*>(QStringLiteral("RadioButton2"));
    RadioButton3 = findChild<QRadioButton*>(QStringLiteral("RadioButton3"));
    RadioButton4 = findChild<QRadioButton*>(QStringLiteral("RadioButton4"));
    RadioButton5 = findChild<QRadioButton*>(QStringLiteral("RadioButton5"));
    lbPulso = findChild<QLabel*>(QStringLiteral("lbPulso"));
    lbFeed = findChild<QLabel*>(QStringLiteral("lbFeed"));
    lbTampa = findChild<QLabel*>(QStringLiteral("lbTampa"));
    lbPapel = findChild<QLabel*>(QStringLiteral("lbPapel"));
    txtAlturaCod = findChild<QLineEdit*>(QStringLiteral("txtAlturaCod"));
    txtCompCod = findChild<QLineEdit*>(QStringLiteral("txtCompCod"));
    edLogo = findChild<QLineEdit*>(QStringLiteral("edLogo"));
    btStatus = findChild<QPushButton*>(QStringLiteral("btStatus"));
    CheckBox1 = findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
    CheckBox2 = findChild<QCheckBox*>(QStringLiteral("CheckBox2"));
    Memo1 = findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));

    findChild<QPushButton*>(QStringLiteral("btLogo"))
        ->setToolTip(
            QStringLiteral("O Logo deve ser previamente carregado utilizando o VelkoPrinterTool"));
    edLogo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edLogo));

    // Alignment and channel handlers run only when their button becomes selected.
    const std::pair<QRadioButton*, std::int32_t> alignments[] = {
        {RadioButton1, 48}, {RadioButton2, 49}, {RadioButton3, 50}};
    for (const auto& [radio, code] : alignments)
        connect(radio, &QRadioButton::toggled, this, [this, code = code](bool selected) {
            if (selected)
                console_.opJustify = code;
        });
    connect(RadioButton4, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            guarded([this] { chooseChannel(true); });
    });
    connect(RadioButton5, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            guarded([this] { chooseChannel(false); });
    });
    // activated comes from the list, the arrow keys and the wheel; never from setting the list.
    connect(cbbDriver, &QComboBox::activated, this, &TForm1::cbbDriverSelect);
    connect(CheckBox1, &QCheckBox::toggled, this,
            [this] { guarded([this] { CheckBox1Click(); }); });
    connect(CheckBox2, &QCheckBox::toggled, this,
            [this](bool checked) { console_.limparMemo = checked; });
}

void TForm1::FormCreate() {
    console_.FormCreate();
    setDriverList(console_.portas);
    CheckBox1Click();
}

void TForm1::CheckBox1Click() {
    const int step = Memo1->height() + 20;
    if (!console_.debug) {
        console_.debug = true;
        resize(width(), height() + step);
        memoGap_ =
            QSize(width() - Memo1->x() - Memo1->width(), height() - Memo1->y() - Memo1->height());
        memoFollows_ = true;
        clearTrace();
        Memo1->show();
        CheckBox2->show();
    } else {
        console_.debug = false;
        // Let go of the bottom edge first, so the panel comes back at the height it had.
        memoFollows_ = false;
        resize(width(), height() - step);
        Memo1->hide();
        CheckBox2->hide();
    }
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (memoFollows_)
        Memo1->resize(std::max(0, width() - Memo1->x() - memoGap_.width()),
                      std::max(0, height() - Memo1->y() - memoGap_.height()));
}

void TForm1::chooseChannel(bool com) {
    GroupBox1->setTitle(com ? QStringLiteral("Selecione a porta")
                            : QStringLiteral("Selecione a impressora"));
    cbbDriver->clearEditText();
    setDriverList(com ? console_.RadioButton4Click() : console_.RadioButton5Click());
    btStatus->setVisible(com);
    if (!com)
        rereadPrinters();
}

void TForm1::rereadPrinters() {
    // A read on its way brings a list as fresh as this one would.
    if (printerReader_.joinable())
        return;
    printerReader_ = std::thread([this] {
        std::vector<Text16> names;
        guarded([&] { names = console_.readPrinterNames(); });
        // The last call of the thread: the window joins it when it takes the list.
        post([this, names = std::move(names)] {
            printerReader_.join();
            showPrinters(names);
        });
    });
}

void TForm1::showPrinters(const std::vector<Text16>& names) {
    const std::vector<Text16>& list = console_.printersRead(names);
    // The radio button, not formaEnvio, which a status reading's thread may be changing.
    if (!RadioButton5->isChecked())
        return;
    std::vector<Text16> shown;
    shown.reserve(static_cast<std::size_t>(cbbDriver->count()));
    for (int i = 0; i < cbbDriver->count(); ++i)
        shown.push_back(toText16(cbbDriver->itemText(i)));
    if (shown == list)
        return; // an open list stays as the operator sees it
    const QString text = cbbDriver->currentText();
    setDriverList(list);
    cbbDriver->setEditText(text);
}

void TForm1::typePortName(const QString& name) {
    cbbDriver->setEditText(name);
}

void TForm1::setDriverList(const std::vector<Text16>& names) {
    cbbDriver->clear();
    for (const Text16& name : names)
        cbbDriver->addItem(toQString(name));
    // An editable combo box selects its first entry when filled; the list starts unpicked.
    cbbDriver->setCurrentIndex(-1);
}

void TForm1::cbbDriverSelect(int index) {
    if (driverEdit_->typing())
        return;
    guarded([&] {
        cbbDriver->setEditText(cbbDriver->itemText(index));
        console_.cbbDriverSelect(toText16(cbbDriver->currentText()));
    });
}

void TForm1::guarded(const std::function<void()>& handler) noexcept {
    // A stopped job ends quietly: the window that would show its report is closing.
    try {
        try {
            handler();
        } catch (const JobStopped&) {
        } catch (const std::exception& error) {
            present(QMessageBox::Critical, QString::fromUtf8(error.what()), {});
        } catch (...) {
            present(QMessageBox::Critical, QStringLiteral("Unknown error"), {});
        }
    } catch (const JobStopped&) {
    }
}

void TForm1::present(QMessageBox::Icon icon, const QString& text, const QString& details) {
    onGui([this, icon, text, details] {
        QMessageBox box(icon, kBoxTitle, text, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText); // an error text may hold '<'
        if (!details.isEmpty())
            box.setDetailedText(details);
        box.installEventFilter(this);
        presenter_(box);
    });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Operators paste the text of a message into their support requests.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            QString text = box->text();
            if (!box->detailedText().isEmpty())
                text += QStringLiteral("\n\n") + box->detailedText();
            QGuiApplication::clipboard()->setText(text);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

Text16 TForm1::portName() {
    return onGui([this] { return toText16(cbbDriver->currentText()); });
}

void TForm1::showMessage(const Text16& text, const Text16& details) {
    present(QMessageBox::NoIcon, toQString(text), toQString(details));
}

void TForm1::appendTraceLine(const Text16& line) {
    onGui([this, line] { appendToPanel(line); });
}

void TForm1::appendToPanel(const Text16& line) {
    QTextCursor end(Memo1->document());
    end.movePosition(QTextCursor::End);
    // An empty document holds one empty block: the first line goes into it, unless it was
    // itself an empty line already appended.
    if (traceHasLines_ || !Memo1->document()->isEmpty())
        end.insertBlock();
    end.insertText(toQString(line));
    traceHasLines_ = true;
    Memo1->setTextCursor(end);
}

void TForm1::clearTrace() {
    onGui([this] {
        Memo1->clear();
        traceHasLines_ = false;
    });
}

Text16 TForm1::alturaText() {
    return onGui([this] { return toText16(txtAlturaCod->text()); });
}
Text16 TForm1::compText() {
    return onGui([this] { return toText16(txtCompCod->text()); });
}
Text16 TForm1::logoText() {
    return onGui([this] { return toText16(edLogo->text()); });
}

void TForm1::setStatusLabel(vq371::StatusLabel label, const Text16& text) {
    onGui([this, label, text] { showStatusLabel(label, text); });
}

void TForm1::showStatusLabel(vq371::StatusLabel label, const Text16& text) {
    QLabel* shown = nullptr;
    switch (label) {
    case vq371::StatusLabel::Pulso:
        shown = lbPulso;
        break;
    case vq371::StatusLabel::Feed:
        shown = lbFeed;
        break;
    case vq371::StatusLabel::Tampa:
        shown = lbTampa;
        break;
    case vq371::StatusLabel::Papel:
        shown = lbPapel;
        break;
    }
    shown->setText(toQString(text));
    // The labels size themselves to their text, as the designed 38 pixels fit "Não lido" only.
    shown->resize(shown->sizeHint().width(), shown->height());
}
