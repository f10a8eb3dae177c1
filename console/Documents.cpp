// The sample documents: the SAT coupon extract, the party ticket and the till closing report,
// each a table of rows that differ between the spooler and the COM channel where they must.
#include "console/Console.h"

#include <initializer_list>

#include "console/Samples.h"
#include "printer/CodePage.h"
#include "printer/Conversion.h"
#include "trace/Trace.h"

namespace vq371 {
namespace {

using tp = TVQ371; // the command set's builders, all static
// The spooler side of most rows ends in LF where the COM side, written as a line, does not.
const CommandString LF = "\n";

// One printed row: its bytes on the spooler channel and on the COM channel, and how the COM
// channel writes it (NotSent: the row is printed on the spooler channel only).
struct Row {
    CommandString spooler;
    CommandString com;
    ComWrite comWrite = ComWrite::Line;
    // Passed through to each piece; Feed lets send() spot a spooler feed.
    PieceRole role = PieceRole::Plain;
};

// Both sides equal, so jobOf turns the row into a single shared piece.
Row same(const CommandString& bytes, ComWrite how) {
    return {bytes, bytes, how};
}
Row same(const CommandBytes& bytes, ComWrite how) {
    return same(TBytesToAnsiString(bytes), how);
}
// Rows are told apart by content: if both strings happen to be equal, jobOf still emits one shared
// piece.
Row differs(CommandString spooler, CommandString com, ComWrite how) {
    return {std::move(spooler), std::move(com), how};
}
// The empty COM side makes jobOf skip the COM piece; empty spooler bytes would equal it and
// collapse into one shared piece written NotSent.
Row spoolerOnlyRow(CommandString bytes) {
    return {std::move(bytes), {}, ComWrite::NotSent};
}
// Same bytes on both sides with role Feed, so it becomes one spooler-bound feed piece, the one
// send() looks for.
Row feedRow() {
    return {FeedPaperCOM(), FeedPaperCOM(), ComWrite::Bare, PieceRole::Feed};
}

// Keeps the rows' order and marks the job to end its description line. Equal sides give one piece
// for both channels; unequal sides give the COM piece (not to the spooler) first, unless NotSent,
// then the spooler piece written NotSent. Example: differs of "A" plus LF and "A" with Line yields
// "A" as a Line piece off the spooler, then "A" plus LF as a NotSent spooler piece.
Job jobOf(std::initializer_list<Row> rows, ComForm form) {
    Job job{{}, form, true};
    for (const Row& row : rows) {
        if (row.spooler == row.com) {
            job.pieces.push_back({row.spooler, row.comWrite, true, row.role});
            continue;
        }
        if (row.comWrite != ComWrite::NotSent)
            job.pieces.push_back({row.com, row.comWrite, false, row.role});
        job.pieces.push_back({row.spooler, ComWrite::NotSent, true, row.role});
    }
    return job;
}

// Condensed frame of a text, narrowed; `tail` is appended before narrowing.
CommandString cond(const Text16& text, const Text16& tail = {}) {
    return narrow(tp::textoCondensado(text) + tail);
}
CommandString bold(const Text16& text) {
    return tp::textoNegrito(text);
}

Text16 blanks(std::size_t n) {
    return Text16(n, u' ');
}
// Left text, then blanks, then right text, `width` characters in all.
Text16 spread(const Text16& left, const Text16& right, std::size_t width) {
    // Example: "TOTAL R$" (8) and "2000,00" (7) at width 32 get 17 blanks between; callers keep
    // both parts within width, since the blank count is unsigned.
    return left + blanks(width - left.size() - right.size()) + right;
}
Text16 joined(std::initializer_list<Text16> parts, const Text16& separator) {
    Text16 out;
    for (const Text16& part : parts)
        out += (out.empty() ? Text16{} : separator) + part;
    return out;
}

// Coupon texts -------------------------------------------------------------------------------

const Text16 kCouponRule(63, u'-');

Text16 columnHeads() {
    // "#" and two blanks, then the eight heads three blanks apart.
    return u"#" + blanks(2) +
           joined({u"COD", u"DESC", u"QTD", u"UN", u"VL", u"UN R$", u"(VL TR R$)*", u"VL ITEM R$"},
                  blanks(3));
}

// Description in a 41-column field, quantity and unit price, item total in a 10-column field.
Text16 itemLine(const Text16& description, const Text16& quantityPrice, const Text16& total) {
    // Example: item1's description has 26 characters and is padded to 41, then the 13-character
    // quantity text, then "600,00" with 4 blanks before it; 64 characters in all.
    return spread(description, u"", 41) + quantityPrice + spread(u"", total, 10);
}

Text16 accessKeyText() {
    const Text16 digits = fromUtf8(samples::kCouponAccessKey);
    Text16 out;
    // Splits the access key into groups of four joined by single spaces; substr clamps, so a final
    // group may be shorter. Example: eight digits give two groups and one space.
    for (std::size_t i = 0; i < digits.size(); i += 4)
        out += (i ? u" " : u"") + digits.substr(i, 4);
    return out;
}

const Text16 kDeviceText = u"No.Serie do SAT:000.0007.776 | 01/01/2019 - 16:14:37";
const Text16 kNoticeText = u"Consulte o QR Code pelo aplicativo \"De olho na nota\",";
const Text16 kNoticeStores = u"disponivel na AppStore (Apple) e PlayStore (Android)";
const Text16 kFooter = u"Projeto Velko - https://velko.example";

// Till report texts --------------------------------------------------------------------------

const CommandString kReportDateLine = "Data 01/01/2019  Hora 18:00  004-001";
const CommandString kReportRule(41, '-');

// Label, then "(+):", "(-):" or ":" so that every colon stands in column 31, then the amount
// right-aligned to column 48.
CommandString moneyLine(const Text16& label, const Text16& sign, const Text16& amount) {
    const Text16 left = spread(label, sign + u":", 31);
    // Example: "Dinheiro" (8) and "(+):" (4) take 19 blanks between, so left is 31 characters;
    // "420,00" then gets 11 blanks to reach 48.
    return narrow(left + spread(u"", amount, 48 - left.size()));
}

} // namespace

// "Cupom Fiscal" -----------------------------------------------------------------------------

void Console::Button2Click() {
    // Height and width come from the operator's fields and size the access-key barcode; the QR
    // command is built once for both trace and job.
    AlturaTBytes = tp::setHeightCode(StrToInt(op_.alturaText()));
    LarguraTBytes = tp::setWidthCode(StrToInt(op_.compText()));
    const CommandString qr = tp::qrcode(4, samples::satPayload());

    // The trace gives a summary of a few commands rather than one entry per row.
    clearTraceIfAsked();
    DebugCommandAnsi("ESC ! n", "Impressao de texto Negrito", bold(u"Kelpra Informatica"));
    DebugCommandAnsi("ESC ! n", "Impressao de texto Normal",
                     bold(u"R. das Acacias Amarelas, 1480"));
    DebugCommandTBy("ESC a n", narrow(u"Seleção de Alinhamento"), tp::justify(49));
    // DescricaoAnsiString and ComandoTBytes feed only the trace, as the job carries its own
    // barcode; send() may still add a newline to DescricaoAnsiString, since jobOf marks every job
    // for it.
    DescricaoAnsiString = narrow(u"Exemplo CODE128C. Altura: " + op_.alturaText() + u"\n");
    ComandoTBytes = tp::cod128C(samples::kCode128C);
    DebugCommandTBy("GS k m n d1...dn", DescricaoAnsiString, ComandoTBytes);
    DebugCommandAnsi("GS ( k pL pH cn fn", "Exemplo QRCode SAT", qr);

    const Text16 item1 = itemLine(u"001 387614 Micro i3 4GbRAM", u"1 UN x 600,00", u"600,00");
    const Text16 item2 = itemLine(u"001 387615 Micro i5 8GbRAM", u"2 UN x 750,00", u"1400,00");
    // The total is padded to 32 characters before printMode; payment and law note to 57 and 64.
    const CommandString total = narrow(spread(u"TOTAL R$", u"2000,00", 32));
    const Text16 payment = spread(u"Cartao de Debito", u"2000,00", 57);
    const Text16 lawNote = spread(u"Conforme Lei Fed. 12/741/2012", u"R$0,00", 64);
    // One 16-bit text from two condensed frames and the bold frame widened back.
    const Text16 extractTitle = tp::textoCondensado(u"Extrato No ") + widen(bold(u"001328 ")) +
                                tp::textoCondensado(u"do CUPOM FISCAL ELETRONICO - SAT");
    // Six newlines before the cut; also left in ComandoAnsiString after a spooler send.
    const CommandString sixFeeds(6, '\n');
    const Text16 consumer = u"Consumidor: CONSUMIDOR NAO IDENTIFICADO";
    // The condensed 63-dash rule, reused as the COM side of three rows.
    const CommandString rule = cond(kCouponRule);

    // Rows in print order, Guarded form. printMemory and desligaModoPagina go to the spooler only.
    // The consumer row's COM side already carries the device text, and the spooler-only row after
    // it prints that text on the spooler, so each channel gets it once.
    const Job coupon = jobOf(
        {
            same(tp::justify(50), ComWrite::Bare),
            differs(bold(u"Kelpra Informatica\n"), bold(u"Kelpra Informatica"), ComWrite::Line),
            differs(cond(u"R. das Acacias Amarelas, 1480\n"),
                    cond(u"R. das Acacias Amarelas, 1480"), ComWrite::Line),
            same(cond(u"Jardim Primavera, Campo Alegre - SP", u"\n\n"), ComWrite::Line),
            spoolerOnlyRow(TBytesToAnsiString(tp::printMemory())),
            spoolerOnlyRow(TBytesToAnsiString(tp::desligaModoPagina())),
            same(tp::justify(49), ComWrite::Bare),
            differs(cond(u"CNPJ: 12.345.678/0001-95 IE: 123.456.789.110", u"\n"),
                    cond(u"CNPJ: 12.345.678/0001-95 IE: 123.456.789.110"), ComWrite::Line),
            differs(narrow(extractTitle + u"\n"), narrow(extractTitle), ComWrite::Line),
            differs(cond(columnHeads(), u"\n"), cond(columnHeads()), ComWrite::Line),
            differs(rule + LF, rule, ComWrite::Line),
            same(tp::justify(48), ComWrite::Bare),
            differs(cond(item1, u"\n"), cond(item1), ComWrite::Line),
            differs(cond(item2, u"\n\n"), cond(item2, u"\n"), ComWrite::Line),
            differs(tp::printMode(total, "1") + LF + LF, tp::printMode(total, "1") + LF,
                    ComWrite::Line),
            differs(cond(payment, u"\n\n"), cond(payment, u"\n"), ComWrite::Line),
            differs(cond(u"ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional", u"\n"),
                    cond(u"ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional"),
                    ComWrite::Line),
            differs(cond(u"01.01.01.01 - Consulte o QRCode deste extrato atraves do App "
                         u"DeOlhoNaNota",
                         u"\n\n"),
                    cond(u"01.01.01.01 - Consulte o QRCode deste extrato atraves do App "
                         u"DeOlhoNaNota",
                         u"\n"),
                    ComWrite::Line),
            differs("OBSERVACOES DO CONTRIBUINTE\n", "OBSERVACOES DO CONTRIBUINTE", ComWrite::Line),
            differs(cond(u"Trib aprox: R$ x,xx Federais, x,xx Estaduais e x,xx Municipais.", u"\n"),
                    cond(u"Trib aprox: R$ x,xx Federais, x,xx Estaduais e x,xx Municipais."),
                    ComWrite::Line),
            differs(cond(u"Fonte: IBPT", u"\n\n"), cond(u"Fonte: IBPT", u"\n"), ComWrite::Line),
            differs(cond(u"*Valor aproximado dos tributos do item", u"\n"),
                    cond(u"*Valor aproximado dos tributos do item"), ComWrite::Line),
            differs(cond(u"Valor aproximado dos tributos deste cupom", u"\n"),
                    cond(u"Valor aproximado dos tributos deste cupom"), ComWrite::Line),
            differs(cond(lawNote, u"\n"), cond(lawNote), ComWrite::Line),
            same(tp::justify(49), ComWrite::Bare),
            differs(cond(kCouponRule + u"\n"), rule, ComWrite::Line),
            differs(cond(accessKeyText(), u"\n"), cond(accessKeyText()), ComWrite::Line),
            same(AlturaTBytes, ComWrite::Bare),
            same(LarguraTBytes, ComWrite::Bare),
            same(tp::cod128C(samples::kCouponAccessKey), ComWrite::Bare),
            same(qr, ComWrite::Line),
            // The COM channel sends the consumer and device lines as one piece.
            differs(cond(consumer, u"\n"), cond(consumer, u"\n") + cond(kDeviceText),
                    ComWrite::Line),
            spoolerOnlyRow(cond(kDeviceText, u"\n")),
            differs(cond(kNoticeText, u"\n") + cond(kNoticeStores, u"\n"),
                    cond(kNoticeText, u"\n") + cond(kNoticeStores), ComWrite::Line),
            same(tp::justify(49), ComWrite::Bare),
            differs(rule + LF, rule, ComWrite::Line),
            same(cond(kFooter), ComWrite::Line),
            same(sixFeeds, ComWrite::Bare),
            same(tp::cortePapel(), ComWrite::Line),
        },
        ComForm::Guarded);
    // The coupon has no feedRow, so send() leaves ComandoAnsiString alone and it is set here
    // instead.
    if (send(coupon).spoolerOpened)
        ComandoAnsiString = sixFeeds;
}

// "Outros": party ticket, then till closing report ---------------------------------------------

void Console::Button3Click() {
    // Two separate jobs in order; only Exemplo01 clears the trace, so both traces stay on the
    // panel.
    Exemplo01();
    Exemplo02();
}

void Console::Exemplo01() {
    // justifyTBytes serves only the trace; ComandoAnsiString holds the QR command, reused as a job
    // row.
    justifyTBytes = tp::justify(49);
    ComandoAnsiString = tp::qrcode(4, samples::satPayload());
    clearTraceIfAsked();
    DebugCommandTBy("ESC a n", narrow(u"Seleção de Alinhamento"), justifyTBytes);
    DebugCommandAnsi("ESC ! n", "Impressao de texto Negrito", bold(u"Black Party"));
    DebugCommandAnsi("ESC ! n", "Impressao de texto Normal", bold(u"Data: 01/01/2019"));
    DebugCommandAnsi("GS ( k pL pH cn fn", "Exemplo QRCode SAT", ComandoAnsiString);
    appendSeparator();

    // The spooler side gets LF, the COM side the bare text written as a line.
    auto textLine = [](const CommandString& text) {
        return differs(text + LF, text, ComWrite::Line);
    };
    // Recording form; the sample label prints on the spooler only, and the feedRow lets send()
    // replace ComandoAnsiString with the feed after a spooler send.
    send(jobOf(
        {
            same(tp::justify(49), ComWrite::Bare),
            textLine(bold(u"Black Party")),
            textLine("Data: 01/01/2019"),
            textLine("Abertura: 21:00h"),
            textLine("Local: Chacara Estrela"),
            textLine("Masculino"),
            textLine("Universitario - R$00.00"),
            spoolerOnlyRow("Exemplo Bilhete Festa\n"),
            same(ComandoAnsiString, ComWrite::Bare),
            feedRow(),
            same(tp::cortePapel(), ComWrite::Bare),
        },
        ComForm::Recording));
}

// Traces without clearing, so its entries follow Exemplo01's; the bold date line is for the trace,
// while the job prints kReportDateLine plain.
void Console::Exemplo02() {
    justifyTBytes = tp::justify(49);
    DebugCommandTBy("ESC a n", narrow(u"Seleção de Alinhamento"), justifyTBytes);
    DebugCommandAnsi("ESC ! n", "Impressao de texto Normal", bold(fromUtf8(kReportDateLine)));

    auto textLine = [](const CommandString& text) {
        return differs(text + LF, text, ComWrite::Line);
    };
    // Gated form; like the other rows, the Falta row gives the spooler one LF more than the COM
    // channel, three against two.
    const Job report = jobOf(
        {
            same(justifyTBytes, ComWrite::Bare),
            textLine(kReportDateLine),
            textLine(kReportRule),
            textLine("*** CUPOM NAO FISCAL ***"),
            differs("RELATORIO DE FECHAMENTO\n\n", "RELATORIO DE FECHAMENTO\n", ComWrite::Line),
            textLine("Operador: 0001"),
            textLine("Abertura: 12:13 Caixa: 004"),
            textLine(kReportRule),
            textLine("RESUMO"),
            same(tp::justify(48), ComWrite::Bare),
            textLine(moneyLine(u"Valor Inicial", u"", u"0,00")),
            textLine(moneyLine(u"Dinheiro", u"(+)", u"420,00")),
            textLine(moneyLine(u"Entrada de Caixa", u"(+)", u"0,00")),
            textLine(moneyLine(u"Sangria de Dinheiro", u"(-)", u"0,00")),
            textLine(moneyLine(u"Saida de Caixa", u"(-)", u"0,00")),
            textLine(moneyLine(u"Valor Final", u"(-)", u"0,00")),
            differs(moneyLine(u"Falta", u"", u"-420,00") + LF + LF + LF,
                    moneyLine(u"Falta", u"", u"-420,00") + LF + LF, ComWrite::Line),
            textLine(moneyLine(u"Venda Bruta", u"", u"420,00")),
            textLine(moneyLine(u"Venda Liquida", u"", u"420,00")),
            same(tp::justify(49), ComWrite::Bare),
            textLine(kReportRule),
            same(kReportDateLine, ComWrite::Bare),
            feedRow(),
            same(tp::cortePapel(), ComWrite::Bare),
        },
        ComForm::Gated);
    send(report);
}

} // namespace vq371
