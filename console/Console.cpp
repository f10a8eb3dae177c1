// The console's test actions: each builds its commands, traces them and sends one job.
#include "console/Console.h"

#include "console/Samples.h"
#include "printer/CodePage.h"
#include "printer/Conversion.h"
#include "trace/Trace.h"

namespace vq371 {
namespace {

using tp = TVQ371; // the command set's builders, all static

// Mnemonic and description that head the trace entry for the alignment prefix, which most actions
// trace before their own command.
const CommandString kAlignMnemonic = "ESC a n";
const CommandString kAlignDescription = narrow(u"Seleção de Alinhamento");
// Left in FuncaoAnsiString by prepareBarcode; Cod128ACupom and Cod128C trace under it without
// setting it again.
const CommandString kBarcodeMnemonic = "GS k m n d1...dn";
const CommandString kQrMnemonic = "GS ( k pL pH cn fn";

// A feed piece bound for the spooler (third field true) with role Feed; send() looks for exactly
// that pair after a spooler send.
Piece feed(ComWrite how = ComWrite::Line) {
    return Piece{FeedPaperCOM(), how, true, PieceRole::Feed};
}

} // namespace

// Holds references only, so the operator, ports, spooler and serial links must outlive the
// Console.
Console::Console(ConsoleOperator& op, ComPorts& ports, Spooler& spooler, SerialLinks& serial)
    : op_(op), ports_(ports), spooler_(spooler), serial_(serial) {}

// Turns debug and the clear-before-each-action option on and rebuilds portas; clearing first keeps
// a second call from doubling the list.
void Console::FormCreate() {
    debug = true;
    limparMemo = true;
    portas.clear();
    for (int n = 1; n <= 12; ++n)
        portas.push_back(u"COM" + fromUtf8(std::to_string(n)));
}

// formaEnvio 0 goes with the port list returned here.
const std::vector<Text16>& Console::RadioButton4Click() {
    formaEnvio = 0;
    return portas;
}

// formaEnvio 1 goes with the printer list, which is whatever printersRead stored last and is empty
// before any read.
const std::vector<Text16>& Console::RadioButton5Click() {
    formaEnvio = 1;
    return printers_;
}

// Moves the names into printers_, the same vector RadioButton5Click returns, so an earlier
// returned reference sees the new list.
const std::vector<Text16>& Console::printersRead(std::vector<Text16> names) {
    printers_ = std::move(names);
    return printers_;
}

// traceBlock turns the three strings into lines, appended in order; nothing here checks the debug
// flag.
void Console::DebugCommandAnsi(const CommandString& func, const CommandString& desc,
                               const CommandString& cmd) {
    for (const Text16& line : traceBlock(func, desc, cmd))
        op_.appendTraceLine(line);
}

// Bytes go through TBytesToAnsiString first, then take the same path as a command string.
void Console::DebugCommandTBy(const CommandString& func, const CommandString& desc,
                              const CommandBytes& cmd) {
    const CommandString comando = TBytesToAnsiString(cmd);
    DebugCommandAnsi(func, desc, comando);
}

void Console::appendSeparator() {
    op_.appendTraceLine(separatorLine());
}

// Honors limparMemo; the cut, drawer and logo actions call clearTrace directly and so clear
// whatever the option says.
void Console::clearTraceIfAsked() {
    if (limparMemo)
        op_.clearTrace();
}

// dispatch does the sending; only when the spooler document was opened are the shared strings
// brought in line with it. Example: styledText's job ends with feed(), so after a spooler send
// ComandoAnsiString holds FeedPaperCOM() instead of the sample text.
DispatchResult Console::send(const Job& job) {
    const DispatchResult result = dispatch(job, *this, ports_, spooler_, op_);
    if (result.spoolerOpened) {
        // The job's third field; btLogoClick and the Code 128 jobs pass false, leaving the
        // description as set. A description already ending in a newline, as the drawer's, ends in
        // two.
        if (job.descriptionLineEnd)
            DescricaoAnsiString += '\n';
        // Every spooler-bound feed piece writes the same value, so several feeds give the same
        // result as one.
        for (const Piece& piece : job.pieces) {
            if (piece.role == PieceRole::Feed && piece.toSpooler)
                ComandoAnsiString = FeedPaperCOM();
        }
    }
    return result;
}

// Text styles ------------------------------------------------------------------------------

void Console::styledText(const CommandString& description, const CommandString& command) {
    // Shared by the normal, bold and condensed buttons; the fields are filled before tracing
    // because send() may change DescricaoAnsiString and ComandoAnsiString afterwards.
    justifyTBytes = tp::justify(opJustify);
    FuncaoAnsiString = "ESC ! n";
    DescricaoAnsiString = description;
    ComandoAnsiString = command;
    clearTraceIfAsked();
    DebugCommandTBy(kAlignMnemonic, kAlignDescription, justifyTBytes);
    DebugCommandAnsi(FuncaoAnsiString, DescricaoAnsiString, ComandoAnsiString);
    send({{line(justifyTBytes), line(DescricaoAnsiString, PieceRole::Description),
           line(ComandoAnsiString), feed()}});
}

void Console::btTextoNormalClick() {
    styledText("Impressao de texto Normal", "Exemplo texto Normal");
}

void Console::btTextoNegritoClick() {
    styledText("Impressao de texto Negrito", tp::textoNegrito(u"Exemplo texto negrito"));
}

// textoCondensado yields 16-bit text and is narrowed, while textoNegrito already yields a command
// string.
void Console::btTextoCondensadoClick() {
    styledText("Impressao de texto Condensado",
               narrow(tp::textoCondensado(u"Exemplo texto condensado")));
}

// Like styledText, but the sample text sits between modoSublinhado(49) and modoSublinhado(48),
// which the trace labels as switching the mode on and off; FuncaoAnsiString keeps "ESC ! n" though
// three entries are traced.
void Console::Button5Click() {
    justifyTBytes = tp::justify(opJustify);
    FuncaoAnsiString = "ESC ! n";
    DescricaoAnsiString = "Impressao de texto Sublinhado";
    ComandoAnsiString = "Exemplo texto Sublinhado";
    clearTraceIfAsked();
    DebugCommandTBy(kAlignMnemonic, kAlignDescription, justifyTBytes);
    DebugCommandAnsi("ESC - n", "Ativar modo Sublinhado", tp::modoSublinhado(49));
    DebugCommandAnsi("ESC ! n", "Impressao de texto Sublinhado", "Exemplo texto Sublinhado");
    DebugCommandAnsi("ESC - n", "Desativar modo Sublinhado", tp::modoSublinhado(48));
    send({{line(justifyTBytes), line(DescricaoAnsiString, PieceRole::Description),
           line(tp::modoSublinhado(49)), line(ComandoAnsiString), line(tp::modoSublinhado(48)),
           feed()}});
}

void Console::Button7Click() {
    // Straight to the COM port: no prefix, no trace, no channel test.
    send({{line(tp::modoSublinhado(49)), line(FeedPaperCOM())}, ComForm::Unguarded});
}

// Paper, drawer and logo --------------------------------------------------------------------

void Console::btGuilhotinaClick() {
    // Five newlines sent as their own piece between the description and the cut command.
    const CommandString pulaLinha(5, '\n');
    justifyTBytes = tp::justify(opJustify);
    FuncaoAnsiString = "ESC i (for cut)";
    DescricaoAnsiString = "Exemplo Corte Papel";
    // The cut command goes in ComandoTBytes; ComandoAnsiString keeps its earlier value unless
    // send() replaces it after the feed.
    ComandoTBytes = tp::cortePapel();
    // Only the cut command is traced; the alignment prefix is sent but not traced.
    op_.clearTrace();
    DebugCommandTBy(FuncaoAnsiString, DescricaoAnsiString, ComandoTBytes);
    send({{line(justifyTBytes), line(DescricaoAnsiString, PieceRole::Description), line(pulaLinha),
           line(ComandoTBytes), feed()}});
}

void Console::btGavetaClick() {
    justifyTBytes = tp::justify(opJustify);
    FuncaoAnsiString = "DLE DC4 n m t";
    DescricaoAnsiString = "Exemplo Abre Gaveta\n";
    ComandoAnsiString = tp::abreGaveta(0, 4);
    op_.clearTrace();
    DebugCommandAnsi(FuncaoAnsiString, DescricaoAnsiString, ComandoAnsiString);
    send({{line(justifyTBytes), line(DescricaoAnsiString, PieceRole::Description),
           line(ComandoAnsiString), feed()}});
}

void Console::btLogoClick() {
    justifyTBytes = tp::justify(opJustify);
    FuncaoAnsiString = "FS p n m";
    DescricaoAnsiString = "Exemplo Imprimir Logo\n";
    ComandoAnsiString = tp::logoNV(StrToInt(op_.logoText()));
    op_.clearTrace();
    DebugCommandAnsi(FuncaoAnsiString, DescricaoAnsiString, ComandoAnsiString);
    // The spooler document carries no alignment prefix and no description line end.
    send({{comOnly(TBytesToAnsiString(justifyTBytes), ComWrite::Line),
           line(DescricaoAnsiString, PieceRole::Description), line(ComandoAnsiString), feed()},
          ComForm::Guarded,
          false});
}

// Barcodes ----------------------------------------------------------------------------------

void Console::prepareBarcode(const Text16& description, const CommandString& command) {
    // Fills every shared barcode field and writes four trace entries without sending anything;
    // Cod128ACupom and Cod128C rely on the alignment and mnemonic it leaves.
    justifyTBytes = tp::justify(opJustify);
    // Height and width come from the operator's height and length fields, read fresh on each call.
    AlturaTBytes = tp::setHeightCode(StrToInt(op_.alturaText()));
    LarguraTBytes = tp::setWidthCode(StrToInt(op_.compText()));
    FuncaoAnsiString = kBarcodeMnemonic;
    DescricaoAnsiString = narrow(description);
    ComandoAnsiString = command;
    clearTraceIfAsked();
    DebugCommandTBy(kAlignMnemonic, kAlignDescription, justifyTBytes);
    DebugCommandTBy("GS h n", narrow(u"Seleção de altura do codigo"), AlturaTBytes);
    DebugCommandTBy("GS w n", narrow(u"Seleção de comprimento do codigo"), LarguraTBytes);
    DebugCommandAnsi(FuncaoAnsiString, DescricaoAnsiString, ComandoAnsiString);
}

// Sends six pieces in order: alignment, height, width, description, barcode, feed; feedWrite lets
// UPC-A write its feed Bare while EAN-13 and EAN-8 use Line.
void Console::retailBarcode(const Text16& description, const CommandString& command,
                            ComWrite feedWrite) {
    prepareBarcode(description, command);
    send({{line(justifyTBytes), line(AlturaTBytes), line(LarguraTBytes),
           line(DescricaoAnsiString, PieceRole::Description), line(ComandoAnsiString),
           feed(feedWrite)}});
}

void Console::btCod1dEAN13Click() {
    retailBarcode(u"Exemplo EAN13. Altura: " + op_.alturaText(), tp::codEAN13(samples::kEan13),
                  ComWrite::Line);
}

void Console::btCod1dEAN8Click() {
    retailBarcode(u"Exemplo EAN8. Altura: " + op_.alturaText(), tp::codEAN8(samples::kEan8),
                  ComWrite::Line);
}

void Console::btCod1dUPCAClick() {
    retailBarcode(u"Exemplo UPCA. Alt.: " + op_.alturaText() + u" Comp.: " + op_.compText(),
                  tp::codUPCA(samples::kUpcA), ComWrite::Bare);
}

// Order matters: Cod128A runs prepareBarcode, which may clear the trace and sets the fields the
// other two reuse; the three are separate jobs.
void Console::btCod1d128Click() {
    Cod128A();
    Cod128ACupom();
    Cod128C();
}

// No feed piece and descriptionLineEnd false; sent in Recording form.
void Console::Cod128A() {
    prepareBarcode(u"Exemplo CODE128B linha simples Alt.: " + op_.alturaText() + u" Comp.: " +
                       op_.compText() + u"\n",
                   tp::cod128B(samples::kCode128Simple));
    // The separator follows this job's trace entries so the panel marks where each of the three
    // jobs ends.
    appendSeparator();
    send({{line(justifyTBytes), line(AlturaTBytes), line(LarguraTBytes),
           line(DescricaoAnsiString, PieceRole::Description), line(ComandoAnsiString)},
          ComForm::Recording,
          false});
}

// Neither clears the trace nor rebuilds the alignment: the alignment from Cod128A goes to the COM
// channel only, and height and width are not sent again.
void Console::Cod128ACupom() {
    DescricaoAnsiString = narrow(u"Exemplo CODE128B linha dupla Alt.: " + op_.alturaText() +
                                 u" Comp.: " + op_.compText() + u"\n");
    ComandoAnsiString = tp::cod128B(samples::kCode128Double);
    DebugCommandAnsi(FuncaoAnsiString, DescricaoAnsiString, ComandoAnsiString);
    appendSeparator();
    send({{comOnly(TBytesToAnsiString(justifyTBytes), ComWrite::Line),
           line(DescricaoAnsiString, PieceRole::Description), line(ComandoAnsiString)},
          ComForm::Gated,
          false});
}

// The only one of the three with no alignment piece and with a feed; its barcode goes in
// ComandoTBytes.
void Console::Cod128C() {
    DescricaoAnsiString = narrow(u"Exemplo CODE128C. Altura: " + op_.alturaText() + u"\n");
    ComandoTBytes = tp::cod128C(samples::kCode128C);
    DebugCommandTBy(FuncaoAnsiString, DescricaoAnsiString, ComandoTBytes);
    send({{line(DescricaoAnsiString, PieceRole::Description), line(ComandoTBytes), feed()},
          ComForm::Gated,
          false});
}

// QR codes ------------------------------------------------------------------------------------

void Console::qrTest(const CommandString& description, const CommandString& payload) {
    justifyTBytes = tp::justify(opJustify);
    FuncaoAnsiString = kQrMnemonic;
    DescricaoAnsiString = description;
    // The newline joins the command itself, so the trace and both channels get it; the command and
    // the feed are then written Bare.
    ComandoAnsiString = tp::qrcode(4, payload) + '\n';
    clearTraceIfAsked();
    DebugCommandTBy(kAlignMnemonic, kAlignDescription, justifyTBytes);
    DebugCommandAnsi(FuncaoAnsiString, DescricaoAnsiString, ComandoAnsiString);
    appendSeparator();
    send({{line(justifyTBytes), line(DescricaoAnsiString, PieceRole::Description),
           bare(ComandoAnsiString), feed(ComWrite::Bare)},
          ComForm::Recording});
}

void Console::btQrNFCe1() {
    qrTest("Exemplo QRCode NFCe", samples::nfcePayload());
}

void Console::btQrSAT1() {
    qrTest("Exemplo QRCode SAT", samples::satPayload());
}

} // namespace vq371
