// The one dispatch routine: every test action's job goes out through here.
#include "channels/Dispatch.h"

#include "channels/IoError.h"
#include "printer/CodePage.h"

namespace vq371 {
namespace {

void runCom(const Job& job, const Text16& name, ComPorts& ports) {
    auto device = ports.open(name);
    for (const Piece& piece : job.pieces) {
        switch (piece.com) {
        case ComWrite::Line:
            device->write(piece.bytes + "\r\n");
            break;
        case ComWrite::Bare:
            device->write(piece.bytes);
            break;
        case ComWrite::NotSent:
            break;
        }
    }
    device->close();
}

void comJob(const Job& job, ChannelState& state, ComPorts& ports, ChannelOperator& op) {
    const bool gated = job.comForm == ComForm::Gated;
    if (job.comForm != ComForm::Unguarded) {
        if (op.portName().empty() || (gated && !state.conexao))
            return;
    }
    // The name is read again when the port is opened, as typed.
    const Text16 name = op.portName();
    if (gated || job.comForm == ComForm::Unguarded) {
        runCom(job, name, ports);
        return;
    }
    try {
        runCom(job, name, ports);
    } catch (const IoError& e) {
        if (job.comForm == ComForm::Recording)
            state.conexao = false;
        op.showMessage(kPortaComIncorreta, fromUtf8(e.what()));
        return;
    }
    if (job.comForm == ComForm::Recording)
        state.conexao = true;
}

void spoolerJob(const Job& job, Spooler& spooler, ChannelOperator& op, DispatchResult& result) {
    // The printer the box shows, picked or typed: an earlier pick the box no longer shows would
    // send the job to a printer the operator does not see.
    const Text16 name = op.portName();
    auto printer = spooler.openPrinter(name);
    if (!printer) {
        op.appendTraceLine(kImpressoraNaoEncontrada);
        return;
    }
    result.spoolerOpened = true;
    try {
        printer->startDocument(kDocumentTitle);
        for (const Piece& piece : job.pieces) {
            if (!piece.toSpooler)
                continue;
            if (piece.role == PieceRole::Description && job.descriptionLineEnd)
                printer->write(piece.bytes + '\n');
            else
                printer->write(piece.bytes);
        }
        printer->endDocument();
    } catch (const SpoolerError& e) {
        // The connection's destructor cancels the unfinished document.
        op.appendTraceLine(u"Erro: falha ao imprimir em " + name + u": " + fromUtf8(e.what()));
    }
}

} // namespace

DispatchResult dispatch(const Job& job, ChannelState& state, ComPorts& ports, Spooler& spooler,
                        ChannelOperator& op) {
    DispatchResult result;
    if (state.formaEnvio == 0 || job.comForm == ComForm::Unguarded)
        comJob(job, state, ports, op);
    else
        spoolerJob(job, spooler, op, result);
    return result;
}

} // namespace vq371
