// The one routine that sends a job on the chosen channel and reports its failures.
#pragma once

#include "channels/Devices.h"
#include "channels/Job.h"

namespace vq371 {

// What the dispatch routine needs from the window: the port text, messages and the trace panel.
class ChannelOperator {
public:
    virtual ~ChannelOperator() = default;
    // The text of the combo box: the port, or the printer on the spooler channel; read at each job.
    virtual Text16 portName() = 0;
    // A modal message box; details carry the system's reason where there is one.
    virtual void showMessage(const Text16& text, const Text16& details) = 0;
    virtual void appendTraceLine(const Text16& line) = 0;
};

struct ChannelState {
    std::int32_t formaEnvio = 0; // 0 = COM port, otherwise spooler
    Text16 driverselecionado;    // entry last picked from the list
    bool conexao = false;        // recorded by recording COM jobs, read by gated ones
};

struct DispatchResult {
    bool spoolerOpened = false; // the spooler job got past opening the printer
};

inline constexpr char16_t kPortaComIncorreta[] = u"Porta COM incorreta!";
inline constexpr char16_t kImpressoraNaoEncontrada[] = u"Erro: Impressora não encontrada";
inline constexpr char kDocumentTitle[] = "Minha impressão";

// Runs the job on the channel that formaEnvio selects (COM for unguarded jobs). Throws IoError
// from gated and unguarded COM jobs; every other failure is shown to the operator here.
DispatchResult dispatch(const Job& job, ChannelState& state, ComPorts& ports, Spooler& spooler,
                        ChannelOperator& op);

} // namespace vq371
