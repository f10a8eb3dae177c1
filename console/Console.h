// The console's shared state and its test actions, free of any window toolkit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "channels/Devices.h"
#include "channels/Dispatch.h"
#include "channels/Job.h"
#include "printer/VQ371.h"
#include "status/SerialLink.h"

namespace vq371 {

enum class StatusLabel { Pulso, Feed, Tampa, Papel };

// Everything the test actions need from the operator's window.
class ConsoleOperator : public ChannelOperator {
public:
    virtual void clearTrace() = 0;
    virtual Text16 alturaText() = 0; // txtAlturaCod
    virtual Text16 compText() = 0;   // txtCompCod
    virtual Text16 logoText() = 0;   // edLogo
    virtual void setStatusLabel(StatusLabel label, const Text16& text) = 0;
};

// The globals every test action shares, under the names the console has always used.
struct ConsoleState : ChannelState {
    bool debug = false;
    bool limparMemo = true;
    std::int32_t opJustify = 0;
    std::vector<Text16> portas;
    CommandString FuncaoAnsiString;
    CommandString DescricaoAnsiString;
    CommandString ComandoAnsiString;
    CommandBytes ComandoTBytes;
    CommandBytes justifyTBytes;
    CommandBytes AlturaTBytes;
    CommandBytes LarguraTBytes;
};

class Console : public ConsoleState {
public:
    Console(ConsoleOperator& op, ComPorts& ports, Spooler& spooler, SerialLinks& serial);

    // Window creation: the clear option, the port names. The window runs its Debug toggle.
    void FormCreate();

    // Channel selection; each returns the list the combo box shows next. The printer list is
    // the one last read (empty before the first read): the window reads it again whenever the
    // spooler channel is chosen or the list is opened, away from its own thread.
    const std::vector<Text16>& RadioButton4Click();
    const std::vector<Text16>& RadioButton5Click();
    // Asks the spooler; touches no state, so it may run on any thread.
    std::vector<Text16> readPrinterNames() const { return spooler_.printerNames(); }
    const std::vector<Text16>& printersRead(std::vector<Text16> names);
    void cbbDriverSelect(const Text16& picked) { driverselecionado = picked; }

    // Trace panel.
    void DebugCommandAnsi(const CommandString& func, const CommandString& desc,
                          const CommandString& cmd);
    void DebugCommandTBy(const CommandString& func, const CommandString& desc,
                         const CommandBytes& cmd);
    void appendSeparator();

    // Text styles.
    void btTextoNormalClick();
    void btTextoNegritoClick();
    void btTextoCondensadoClick();
    void Button5Click();
    void Button7Click();
    // Paper, drawer, logo.
    void btGuilhotinaClick();
    void btGavetaClick();
    void btLogoClick();
    // Barcodes.
    void btCod1dEAN13Click();
    void btCod1dEAN8Click();
    void btCod1dUPCAClick();
    void btCod1d128Click();
    void Cod128A();
    void Cod128ACupom();
    void Cod128C();
    // QR codes.
    void btQrNFCe1();
    void btQrSAT1();
    // Sample documents.
    void Button2Click();
    void Button3Click();
    void Exemplo01();
    void Exemplo02();
    // Status.
    void btStatusClick();
    bool VerificaStatus();
    std::optional<std::uint8_t> GetByte();

private:
    DispatchResult send(const Job& job);
    void clearTraceIfAsked();
    void styledText(const CommandString& description, const CommandString& command);
    void prepareBarcode(const Text16& description, const CommandString& command);
    void retailBarcode(const Text16& description, const CommandString& command, ComWrite feedWrite);
    void qrTest(const CommandString& description, const CommandString& payload);

    ConsoleOperator& op_;
    ComPorts& ports_;
    Spooler& spooler_;
    SerialLinks& serial_;
    std::vector<Text16> printers_;
    std::unique_ptr<SerialLink> Serial;
};

} // namespace vq371
