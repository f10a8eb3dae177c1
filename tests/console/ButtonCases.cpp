// The expected bytes and trace of every button, spelled out from the printed documents' layout.
#include "ButtonCases.h"

#include <cstdio>

#include "console/Samples.h"
#include "printer/CodePage.h"
#include "trace/Trace.h"

namespace vq371::test {
namespace {

using namespace std::string_literals;

// Every line write on the COM channel ends in CRLF. Spooler documents use a bare LF where the
// console ends a line.
const std::string CRLF = "\r\n";
const std::string LF = "\n";
const std::string kFeed(13, '\n');

// Copies the command bytes into a std::string so that they can be concatenated with the literals.
std::string str(const CommandBytes& bytes) {
    return {bytes.begin(), bytes.end()};
}
// Applies textoCondensado to the text, then narrows it to single bytes.
std::string cond(const Text16& text) {
    return narrow(TVQ371::textoCondensado(text));
}
// Narrows UTF-16 text to bytes, so that accented trace descriptions compare as the console records
// them.
std::string cp1252(const Text16& text) {
    return narrow(text);
}

// Appends the lines that traceBlock builds from the function name, description and command.
void block(std::vector<Text16>& trace, const std::string& func, const std::string& desc,
           const std::string& cmd) {
    for (const Text16& line : traceBlock(func, desc, cmd))
        trace.push_back(line);
}
// The alignment trace block that aligned buttons write first, carrying the bytes of
// TVQ371::justify(j).
void alignBlock(std::vector<Text16>& trace, std::int32_t j) {
    block(trace, "ESC a n", cp1252(u"Seleção de Alinhamento"), str(TVQ371::justify(j)));
}
void separator(std::vector<Text16>& trace) {
    // A separator line of 117 dashes, which the trace holds between the jobs of a multi-job
    // button.
    trace.emplace_back(117, u'-');
}

// A job whose pieces are all line writes on the COM channel and written as they are into one
// spooler document, the description getting its line end there.
struct UsualJob {
    using Pieces = std::vector<std::pair<std::string, std::string>>; // label, bytes
    // bareOnCom names the one piece written without CRLF on COM. The empty default matches no
    // label, since every label here is non-empty.
    UsualJob(Pieces p, std::string bareOnCom = {})
        : pieces(std::move(p)), comBareLast(std::move(bareOnCom)) {}
    Pieces pieces;
    std::string comBareLast; // label of a last piece written bare on the COM channel
};

// For example, a piece ("command", "K") becomes "K\r\n", unless its label is comBareLast, as with
// the UPCA feed.
ExpectedStream comOf(const UsualJob& job) {
    ExpectedStream s;
    for (const auto& [label, bytes] : job.pieces)
        s.add(label, label == job.comBareLast ? bytes : bytes + CRLF);
    return s;
}
// Writes the pieces as they are. Only the description gains an LF, unless descriptionLineEnd is
// false, as for the logo on the spooler.
ExpectedStream spoolerOf(const UsualJob& job, bool descriptionLineEnd = true) {
    ExpectedStream s;
    for (const auto& [label, bytes] : job.pieces)
        s.add(label, label == "description" && descriptionLineEnd ? bytes + LF : bytes);
    return s;
}

// Fills only the identity fields. The caller adds the trace and the expected bytes.
ButtonCase makeCase(std::string name, std::string objectName, void (Console::*action)(),
                    Channel channel, std::int32_t j) {
    ButtonCase c;
    c.name = std::move(name);
    c.objectName = std::move(objectName);
    c.action = action;
    c.channel = channel;
    c.opJustify = j;
    return c;
}

// A COM case gets one stream, and a spooler case gets exactly one document. The caller must have
// filled the trace already.
void addUsual(std::vector<ButtonCase>& out, ButtonCase c, const UsualJob& job,
              bool descriptionLineEnd = true) {
    if (c.channel == Channel::Com)
        c.com = comOf(job);
    else
        c.documents = {spoolerOf(job, descriptionLineEnd)};
    out.push_back(std::move(c));
}

// Single-feature buttons ------------------------------------------------------------------------

void textStyles(std::vector<ButtonCase>& out, Channel ch, std::int32_t j) {
    const std::string J = str(TVQ371::justify(j));
    struct Style {
        const char* name;
        const char* object;
        void (Console::*action)();
        std::string description;
        std::string command;
    };
    // The "s" suffix keeps the embedded \x00 bytes. Each literal is split after \xff or \x01
    // because the 'E' that follows is a hex digit.
    const Style styles[] = {
        {"Normal", "btTextoNormal", &Console::btTextoNormalClick, "Impressao de texto Normal",
         "Exemplo texto Normal"},
        {"Negrito", "btTextoNegrito", &Console::btTextoNegritoClick, "Impressao de texto Negrito",
         "\x1b!\x00\x1bG\xff"
         "Exemplo texto negrito\x1bG\x00"s},
        {"Condensado", "btTextoCondensado", &Console::btTextoCondensadoClick,
         "Impressao de texto Condensado",
         "\x1b!\x00\x1bM\x01"
         "Exemplo texto condensado\x1bM\x00"s},
    };
    for (const Style& s : styles) {
        ButtonCase c = makeCase(s.name, s.object, s.action, ch, j);
        alignBlock(c.trace, j);
        block(c.trace, "ESC ! n", s.description, s.command);
        addUsual(out, std::move(c),
                 {{{"prefix", J},
                   {"description", s.description},
                   {"command", s.command},
                   {"feed", kFeed}}});
    }

    // Underline on and off are each a separate piece and a separate trace block around the sample
    // text.
    ButtonCase c = makeCase("Sublinhado", "Button5", &Console::Button5Click, ch, j);
    alignBlock(c.trace, j);
    block(c.trace, "ESC - n", "Ativar modo Sublinhado", "\x1b-1");
    block(c.trace, "ESC ! n", "Impressao de texto Sublinhado", "Exemplo texto Sublinhado");
    block(c.trace, "ESC - n", "Desativar modo Sublinhado", "\x1b-0");
    addUsual(out, std::move(c),
             {{{"prefix", J},
               {"description", "Impressao de texto Sublinhado"},
               {"underline on", "\x1b-1"},
               {"command", "Exemplo texto Sublinhado"},
               {"underline off", "\x1b-0"},
               {"feed", kFeed}}});

    // "Invertido" writes the port whatever the channel, and traces nothing.
    ButtonCase inv = makeCase("Invertido", "Button7", &Console::Button7Click, ch, j);
    // Only a COM stream is filled, even when the case is for the spooler channel. The case has no
    // documents and no trace.
    inv.com.add("underline on", "\x1b-1" + CRLF).add("feed", kFeed + CRLF);
    out.push_back(std::move(inv));
}

void paperDrawerLogo(std::vector<ButtonCase>& out, Channel ch, std::int32_t j) {
    const std::string J = str(TVQ371::justify(j));

    // The cut piece has five line feeds before the cut bytes and the usual feed after them.
    ButtonCase cut = makeCase("Cortar Papel", "btGuilhotina", &Console::btGuilhotinaClick, ch, j);
    block(cut.trace, "ESC i (for cut)", "Exemplo Corte Papel", "\x1bm");
    addUsual(out, std::move(cut),
             {{{"prefix", J},
               {"description", "Exemplo Corte Papel"},
               {"five feeds", std::string(5, '\n')},
               {"cut", "\x1bm"},
               {"feed", kFeed}}});

    // The explicit length keeps the NUL inside the literal; the char* constructor alone would stop
    // at it. The logo literal below takes 4 for the same reason.
    const std::string drawer("\x10\x14\x01\x00\x04", 5);
    ButtonCase gav = makeCase("Abrir Gaveta", "btGaveta", &Console::btGavetaClick, ch, j);
    block(gav.trace, "DLE DC4 n m t", "Exemplo Abre Gaveta\n", drawer);
    addUsual(out, std::move(gav),
             {{{"prefix", J},
               {"description", "Exemplo Abre Gaveta\n"},
               {"drawer", drawer},
               {"feed", kFeed}}});

    const std::string logo("\x1cp\x01\x00", 4);
    ButtonCase lg = makeCase("Imprimir Logo", "btLogo", &Console::btLogoClick, ch, j);
    block(lg.trace, "FS p n m", "Exemplo Imprimir Logo\n", logo);
    // On the spooler channel, the logo document has no alignment prefix, and its description gets
    // no added LF.
    if (ch == Channel::Com) {
        addUsual(out, std::move(lg),
                 {{{"prefix", J},
                   {"description", "Exemplo Imprimir Logo\n"},
                   {"logo", logo},
                   {"feed", kFeed}}});
    } else {
        // No alignment prefix and no added line end on the spooler channel.
        addUsual(out, std::move(lg),
                 {{{"description", "Exemplo Imprimir Logo\n"}, {"logo", logo}, {"feed", kFeed}}},
                 false);
    }
}

void barcodes(std::vector<ButtonCase>& out, Channel ch, std::int32_t j) {
    const std::string J = str(TVQ371::justify(j));
    const std::string H = "\x1dh\x32";
    const std::string W = "\x1dw\x02";
    struct Retail {
        const char* name;
        const char* object;
        void (Console::*action)();
        std::string description;
        std::string command;
        bool bareFeed;
    };
    // The trailing '\0' is appended as a char, because a literal would lose it. Only UPCA has
    // bareFeed set, so its feed goes without CRLF on COM.
    const Retail retail[] = {
        {"EAN13", "btCod1dEAN13", &Console::btCod1dEAN13Click, "Exemplo EAN13. Altura: 50",
         "\x1dk\x02"
         "123456789012"s +
             '\0',
         false},
        {"EAN8", "btCod1dEAN8", &Console::btCod1dEAN8Click, "Exemplo EAN8. Altura: 50",
         "\x1dk\x03"
         "1234567"s +
             '\0',
         false},
        {"UPCA", "btCod1dUPCA", &Console::btCod1dUPCAClick, "Exemplo UPCA. Alt.: 50 Comp.: 2",
         "\x1dk"s + '\0' + "12345678901" + '\0', true},
    };
    for (const Retail& r : retail) {
        ButtonCase c = makeCase(r.name, r.object, r.action, ch, j);
        alignBlock(c.trace, j);
        block(c.trace, "GS h n", cp1252(u"Seleção de altura do codigo"), H);
        block(c.trace, "GS w n", cp1252(u"Seleção de comprimento do codigo"), W);
        block(c.trace, "GS k m n d1...dn", r.description, r.command);
        // bareFeed picks "feed" as the bare last piece. The empty string matches no label.
        addUsual(out, std::move(c),
                 UsualJob({{"prefix", J},
                           {"height", H},
                           {"width", W},
                           {"description", r.description},
                           {"command", r.command},
                           {"feed", kFeed}},
                          r.bareFeed ? "feed" : ""));
    }

    // CODE128: three jobs, each its own port opening or spooler document.
    const std::string d1 = "Exemplo CODE128B linha simples Alt.: 50 Comp.: 2\n";
    const std::string k1 = "\x1dkI\x0c{B0123456789";
    const std::string d2 = "Exemplo CODE128B linha dupla Alt.: 50 Comp.: 2\n";
    const std::string k2 = "\x1dkI\x18{B0201900000000000000009"
                           "\x1dkI\x18{B9000000000000000020190";
    const std::string d3 = "Exemplo CODE128C. Altura: 50\n";
    const std::string k3 = "\x1dkI\x18{C\x01\x17\x2d\x43\x59\x01\x17\x2d\x43\x59\x01\x17\x2d\x43"
                           "\x59\x01\x17\x2d\x43\x59\x0c\x22";
    // CODE128 runs three jobs. The trace puts a separator between them, and only the first has the
    // alignment, height and width blocks.
    ButtonCase c = makeCase("CODE128", "btCod1d128", &Console::btCod1d128Click, ch, j);
    alignBlock(c.trace, j);
    block(c.trace, "GS h n", cp1252(u"Seleção de altura do codigo"), H);
    block(c.trace, "GS w n", cp1252(u"Seleção de comprimento do codigo"), W);
    block(c.trace, "GS k m n d1...dn", d1, k1);
    separator(c.trace);
    block(c.trace, "GS k m n d1...dn", d2, k2);
    separator(c.trace);
    block(c.trace, "GS k m n d1...dn", d3, k3);
    if (ch == Channel::Com) {
        // On COM this is one stream. Job 1 carries the prefix, height and width, job 2 only the
        // prefix, and job 3 the final feed. Every piece gets CRLF, so each description ends in
        // \n\r\n.
        c.com.add("job 1 prefix", J + CRLF)
            .add("job 1 height", H + CRLF)
            .add("job 1 width", W + CRLF)
            .add("job 1 description", d1 + CRLF)
            .add("job 1 barcode", k1 + CRLF)
            .add("job 2 prefix", J + CRLF)
            .add("job 2 description", d2 + CRLF)
            .add("job 2 barcode", k2 + CRLF)
            .add("job 3 description", d3 + CRLF)
            .add("job 3 barcode", k3 + CRLF)
            .add("job 3 feed", kFeed + CRLF);
    } else {
        // On the spooler channel there are three documents, with the prefix, height and width only
        // in the first and the feed only in the last. The descriptions, which already end in \n,
        // are added unchanged.
        ExpectedStream doc1, doc2, doc3;
        doc1.add("prefix", J)
            .add("height", H)
            .add("width", W)
            .add("description", d1)
            .add("barcode", k1);
        doc2.add("description", d2).add("barcode", k2);
        doc3.add("description", d3).add("barcode", k3).add("feed", kFeed);
        c.documents = {doc1, doc2, doc3};
    }
    out.push_back(std::move(c));
}

void qrCodes(std::vector<ButtonCase>& out, Channel ch, std::int32_t j) {
    const std::string J = str(TVQ371::justify(j));
    struct Qr {
        const char* name;
        const char* object;
        void (Console::*action)();
        std::string description;
        std::string payload;
        std::string storeLength; // pL pH
    };
    const Qr qrs[] = {
        {"NFCe", "btQrNFCe", &Console::btQrNFCe1, "Exemplo QRCode NFCe", samples::nfcePayload(),
         "\x5a\x01"},
        {"SAT", "btQrSAT", &Console::btQrSAT1, "Exemplo QRCode SAT", samples::satPayload(),
         "\x9f\x01"},
    };
    for (const Qr& q : qrs) {
        // Built from split "s" literals, so that the \x00 bytes survive and no hex escape swallows
        // the next character. storeLength goes between "\x1d(k" and "1P0", and the command ends
        // with LF.
        const std::string command = "\x1d(k\x04\x00"
                                    "1A2\x00"
                                    "\x1d(k\x03\x00"
                                    "1C\x04"
                                    "\x1d(k\x03\x00"
                                    "1E\x03"
                                    "\x1d(k"s +
                                    q.storeLength + "1P0" + q.payload +
                                    "\x1d(k\x03\x00"
                                    "1Q0"s +
                                    LF;
        ButtonCase c = makeCase(q.name, q.object, q.action, ch, j);
        alignBlock(c.trace, j);
        block(c.trace, "GS ( k pL pH cn fn", q.description, command);
        separator(c.trace);
        // On COM only the prefix and description get CRLF, while the QR command and feed go bare.
        // On the spooler channel the description gets LF instead.
        if (ch == Channel::Com) {
            c.com.add("prefix", J + CRLF)
                .add("description", q.description + CRLF)
                .add("QR command", command)
                .add("feed", kFeed);
        } else {
            ExpectedStream doc;
            doc.add("prefix", J)
                .add("description", q.description + LF)
                .add("QR command", command)
                .add("feed", kFeed);
            c.documents = {doc};
        }
        out.push_back(std::move(c));
    }
}

// Sample documents ------------------------------------------------------------------------------

const std::string kCouponRule(63, '-');
const std::string kAccessKeyText = "3519 0112 3456 7800 0195 5900 0007 7760 0132 8123 4566";
// The "s" suffix keeps the embedded \x00 bytes in the string.
const std::string kAccessKeyCode = "\x1dkI\x18{C\x23\x13\x01\x0c\x22\x38\x4e\x00\x01\x5f\x3b"
                                   "\x00\x00\x07\x4d\x3c\x01\x20\x51\x17\x2d\x42"s;
const std::string kDevice = "No.Serie do SAT:000.0007.776 | 01/01/2019 - 16:14:37";
const std::string kNotice = "Consulte o QR Code pelo aplicativo \"De olho na nota\",";
const std::string kStores = "disponivel na AppStore (Apple) e PlayStore (Android)";
const std::string kFooter = "Projeto Velko - https://velko.example";

// Widens the text to UTF-16 for the condensed form, which cond narrows back to bytes.
std::string condNarrow(const std::string& text) {
    return cond(widen(text));
}
// Widens the text and returns textoNegrito's result as it is.
std::string boldOf(const std::string& text) {
    return TVQ371::textoNegrito(widen(text));
}
// The console's own QR builder, with 4 as its first argument and the SAT sample payload.
std::string qrSat() {
    return TVQ371::qrcode(4, samples::satPayload());
}

// Builds the coupon case for one barcode height and width. altura and comp are set on the case,
// and H and W are their command bytes. The trace's CODE128C description uses altura, while its
// barcode bytes stay the same for both calls.
void coupon(std::vector<ButtonCase>& out, Channel ch, const Text16& altura, const Text16& comp,
            const std::string& H, const std::string& W) {
    ButtonCase c = makeCase("Cupom Fiscal", "Button2", &Console::Button2Click, ch, 0);
    c.altura = altura;
    c.comp = comp;
    block(c.trace, "ESC ! n", "Impressao de texto Negrito", boldOf("Kelpra Informatica"));
    block(c.trace, "ESC ! n", "Impressao de texto Normal", boldOf("R. das Acacias Amarelas, 1480"));
    block(c.trace, "ESC a n", cp1252(u"Seleção de Alinhamento"), "\x1b\x61\x31");
    block(c.trace, "GS k m n d1...dn", "Exemplo CODE128C. Altura: " + narrow(altura) + "\n",
          "\x1dkI\x18{C\x01\x17\x2d\x43\x59\x01\x17\x2d\x43\x59\x01\x17\x2d\x43"
          "\x59\x01\x17\x2d\x43\x59\x0c\x22");
    block(c.trace, "GS ( k pL pH cn fn", "Exemplo QRCode SAT", qrSat());

    const bool com = ch == Channel::Com;
    // label, bytes on the spooler channel, bytes on the COM channel (before its line end),
    // COM line write or bare write; an empty side is not sent there.
    struct Row {
        const char* label;
        std::string spooler;
        std::string com;
        bool line;
        // onCom and onSpooler default to true. Rows 5, 6 and 33 clear onCom, so they go only into
        // the spooler document.
        bool onCom = true;
        bool onSpooler = true;
    };
    const std::string items = "#  COD   DESC   QTD   UN   VL   UN R$   (VL TR R$)*   VL ITEM R$";
    const std::string item1 = "001 387614 Micro i3 4GbRAM               1 UN x 600,00    600,00";
    const std::string item2 = "001 387615 Micro i5 8GbRAM               2 UN x 750,00   1400,00";
    const std::string total = "TOTAL R$                 2000,00";
    const std::string payment = "Cartao de Debito                                  2000,00";
    const std::string law = "Conforme Lei Fed. 12/741/2012                             R$0,00";
    // Mixes condensed and bold fragments into one line.
    const std::string title = condNarrow("Extrato No ") + boldOf("001328 ") +
                              condNarrow("do CUPOM FISCAL ELETRONICO - SAT");
    const std::string tax = "ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional";
    const std::string app =
        "01.01.01.01 - Consulte o QRCode deste extrato atraves do App DeOlhoNaNota";
    const std::string trib = "Trib aprox: R$ x,xx Federais, x,xx Estaduais e x,xx Municipais.";
    const std::string consumer = "Consumidor: CONSUMIDOR NAO IDENTIFICADO";
    // Where the spooler side ends in "\n\n", the COM side ends in one LF, which CRLF then follows.
    // For example, row 14 goes to COM as item2 plus "\n\r\n". Row 32's COM text carries the device
    // line that row 33 sends only to the spooler.
    const std::vector<Row> rows = {
        {"1 align right", "\x1b\x61\x32", "\x1b\x61\x32", false},
        {"2 merchant", boldOf("Kelpra Informatica\n"), boldOf("Kelpra Informatica"), true},
        {"3 street", condNarrow("R. das Acacias Amarelas, 1480\n"),
         condNarrow("R. das Acacias Amarelas, 1480"), true},
        {"4 district", condNarrow("Jardim Primavera, Campo Alegre - SP") + "\n\n",
         condNarrow("Jardim Primavera, Campo Alegre - SP") + "\n\n", true},
        {"5 print page", "\x1b\x0c", "", false, false},
        {"6 standard mode", "\x1bS", "", false, false},
        {"7 align centre", "\x1b\x61\x31", "\x1b\x61\x31", false},
        {"8 tax numbers", condNarrow("CNPJ: 12.345.678/0001-95 IE: 123.456.789.110") + LF,
         condNarrow("CNPJ: 12.345.678/0001-95 IE: 123.456.789.110"), true},
        {"9 extract title", title + LF, title, true},
        {"10 column heads", condNarrow(items) + LF, condNarrow(items), true},
        {"11 rule", condNarrow(kCouponRule) + LF, condNarrow(kCouponRule), true},
        {"12 align left", "\x1b\x61\x30", "\x1b\x61\x30", false},
        {"13 item 1", condNarrow(item1) + LF, condNarrow(item1), true},
        {"14 item 2", condNarrow(item2) + "\n\n", condNarrow(item2) + LF, true},
        {"15 total", "\x1b!1" + total + "\n\n", "\x1b!1" + total + LF, true},
        {"16 payment", condNarrow(payment) + "\n\n", condNarrow(payment) + LF, true},
        {"17 tax note", condNarrow(tax) + LF, condNarrow(tax), true},
        {"18 app note", condNarrow(app) + "\n\n", condNarrow(app) + LF, true},
        {"19 observations", "OBSERVACOES DO CONTRIBUINTE\n", "OBSERVACOES DO CONTRIBUINTE", true},
        {"20 tax estimate", condNarrow(trib) + LF, condNarrow(trib), true},
        {"21 source", condNarrow("Fonte: IBPT") + "\n\n", condNarrow("Fonte: IBPT") + LF, true},
        {"22 note", condNarrow("*Valor aproximado dos tributos do item") + LF,
         condNarrow("*Valor aproximado dos tributos do item"), true},
        {"23 note", condNarrow("Valor aproximado dos tributos deste cupom") + LF,
         condNarrow("Valor aproximado dos tributos deste cupom"), true},
        {"24 note", condNarrow(law) + LF, condNarrow(law), true},
        {"25 align centre", "\x1b\x61\x31", "\x1b\x61\x31", false},
        {"26 rule", condNarrow(kCouponRule + "\n"), condNarrow(kCouponRule), true},
        {"27 access key", condNarrow(kAccessKeyText) + LF, condNarrow(kAccessKeyText), true},
        {"28 barcode height", H, H, false},
        {"29 barcode width", W, W, false},
        {"30 barcode", kAccessKeyCode, kAccessKeyCode, false},
        {"31 QR code", qrSat(), qrSat(), true},
        {"32 consumer", condNarrow(consumer) + LF, condNarrow(consumer) + LF + condNarrow(kDevice),
         true},
        {"33 device", condNarrow(kDevice) + LF, "", false, false},
        {"34 app notice", condNarrow(kNotice) + LF + condNarrow(kStores) + LF,
         condNarrow(kNotice) + LF + condNarrow(kStores), true},
        {"35 align centre", "\x1b\x61\x31", "\x1b\x61\x31", false},
        {"36 rule", condNarrow(kCouponRule) + LF, condNarrow(kCouponRule), true},
        {"37 footer", condNarrow(kFooter), condNarrow(kFooter), true},
        {"38 six feeds", std::string(6, '\n'), std::string(6, '\n'), false},
        {"39 cut", "\x1bm", "\x1bm", true},
    };
    ExpectedStream doc;
    // Only one channel's expectations are filled per case; com picks which.
    for (const Row& row : rows) {
        if (com && row.onCom)
            c.com.add(row.label, row.line ? row.com + CRLF : row.com);
        if (!com && row.onSpooler)
            doc.add(row.label, row.spooler);
    }
    if (!com)
        c.documents = {doc};
    out.push_back(std::move(c));
}

// Outros has justify 0 on the case, yet its trace shows alignment 49 twice. On the spooler channel
// there are two documents, ticket and report.
void outros(std::vector<ButtonCase>& out, Channel ch) {
    ButtonCase c = makeCase("Outros", "Button3", &Console::Button3Click, ch, 0);
    const std::string dateLine = "Data 01/01/2019  Hora 18:00  004-001";
    alignBlock(c.trace, 49);
    block(c.trace, "ESC ! n", "Impressao de texto Negrito", boldOf("Black Party"));
    block(c.trace, "ESC ! n", "Impressao de texto Normal", boldOf("Data: 01/01/2019"));
    block(c.trace, "GS ( k pL pH cn fn", "Exemplo QRCode SAT", qrSat());
    separator(c.trace);
    alignBlock(c.trace, 49);
    block(c.trace, "ESC ! n", "Impressao de texto Normal", boldOf(dateLine));

    const bool com = ch == Channel::Com;
    ExpectedStream ticket, report;
    // A text line ends in CRLF on COM and in LF on the spooler channel.
    auto text = [&](ExpectedStream& s, const char* label, const std::string& t) {
        s.add(label, com ? t + CRLF : t + LF);
    };
    ticket.add("1 align centre", "\x1b\x61\x31");
    text(ticket, "2 title", boldOf("Black Party"));
    text(ticket, "3 date", "Data: 01/01/2019");
    text(ticket, "4 opening", "Abertura: 21:00h");
    text(ticket, "5 place", "Local: Chacara Estrela");
    text(ticket, "6 kind", "Masculino");
    text(ticket, "7 price", "Universitario - R$00.00");
    // The sample-name line exists only in the spooler ticket.
    if (!com)
        ticket.add("8 sample name", "Exemplo Bilhete Festa\n");
    ticket.add("9 QR code", qrSat()).add("10 feed", kFeed).add("11 cut", "\x1bm");

    const std::string rule(41, '-');
    report.add("1 align centre", "\x1b\x61\x31");
    text(report, "2 date line", dateLine);
    text(report, "3 rule", rule);
    text(report, "4 mark", "*** CUPOM NAO FISCAL ***");
    // Text that already ends in \n then gets the channel's line end, giving "\n\r\n" on COM and
    // "\n\n" on the spooler.
    report.add("5 title", com ? "RELATORIO DE FECHAMENTO\n" + CRLF : "RELATORIO DE FECHAMENTO\n\n");
    text(report, "6 operator", "Operador: 0001");
    text(report, "7 opening", "Abertura: 12:13 Caixa: 004");
    text(report, "8 rule", rule);
    text(report, "9 section", "RESUMO");
    report.add("10 align left", "\x1b\x61\x30");
    text(report, "11 M1", "Valor Inicial                 :             0,00");
    text(report, "12 M2", "Dinheiro                   (+):           420,00");
    text(report, "13 M3", "Entrada de Caixa           (+):             0,00");
    text(report, "14 M4", "Sangria de Dinheiro        (-):             0,00");
    text(report, "15 M5", "Saida de Caixa             (-):             0,00");
    text(report, "16 M6", "Valor Final                (-):             0,00");
    const std::string m7 = "Falta                         :          -420,00";
    report.add("17 M7", com ? m7 + "\n\n" + CRLF : m7 + "\n\n\n");
    text(report, "18 M8", "Venda Bruta                   :           420,00");
    text(report, "19 M9", "Venda Liquida                 :           420,00");
    report.add("20 align centre", "\x1b\x61\x31");
    text(report, "21 rule", rule);
    report.add("22 date line", dateLine).add("23 feed", kFeed).add("24 cut", "\x1bm");

    // COM writes the ticket and then the report as one stream. The prefixes keep labels unique, so
    // that mismatch messages point to one row.
    if (com) {
        for (const auto& r : ticket.rows)
            c.com.add("ticket " + r.first, r.second);
        for (const auto& r : report.rows)
            c.com.add("report " + r.first, r.second);
    } else {
        c.documents = {ticket, report};
    }
    out.push_back(std::move(c));
}

} // namespace

// Concatenates the rows in order. This is what the whole stream or document must equal.
std::string ExpectedStream::bytes() const {
    std::string all;
    for (const auto& row : rows)
        all += row.second;
    return all;
}

// Returns *this so that calls can be chained.
ExpectedStream& ExpectedStream::add(std::string label, std::string rowBytes) {
    rows.emplace_back(std::move(label), std::move(rowBytes));
    return *this;
}

// For example, a coupon case gives "Cupom Fiscal / spooler / justify 0 / height 120 width 3".
std::string ButtonCase::label() const {
    return name + (channel == Channel::Com ? " / COM" : " / spooler") + " / justify " +
           std::to_string(opJustify) + " / height " + narrow(altura) + " width " + narrow(comp);
}

// Both channels are covered, COM first. Each justify value, 0 and 49, gets 5 style, 3 paper,
// drawer and logo, 4 barcode and 2 QR cases, then two coupons and one Outros follow. That makes 31
// cases per channel and 62 in all.
std::vector<ButtonCase> buttonCases() {
    std::vector<ButtonCase> out;
    for (Channel ch : {Channel::Com, Channel::Spooler}) {
        for (std::int32_t j : {0, 49}) {
            textStyles(out, ch, j);
            paperDrawerLogo(out, ch, j);
            barcodes(out, ch, j);
            qrCodes(out, ch, j);
        }
        coupon(out, ch, u"50", u"2", "\x1dh\x32", "\x1dw\x02");
        coupon(out, ch, u"120", u"3", "\x1dh\x78", "\x1dw\x03");
        outros(out, ch);
    }
    return out;
}

// Walks the expected rows with a running stream offset and reports the first byte that differs,
// naming the row, the byte's index in the row, the stream offset and both values in hex. It also
// reports a stream that ends early or has extra bytes, and returns an empty string when everything
// matches.
std::string describeMismatch(const ExpectedStream& expected, const std::string& actual) {
    std::size_t offset = 0;
    auto hex = [](unsigned char b) {
        char buf[3];
        // Two hex digits and the terminator fill the three-byte buffer. The parameter is unsigned
        // char, so bytes above 0x7F print as two digits, not sign-extended.
        std::snprintf(buf, sizeof buf, "%02X", b);
        return std::string(buf);
    };
    for (const auto& [label, row] : expected.rows) {
        for (std::size_t i = 0; i < row.size(); ++i, ++offset) {
            if (offset >= actual.size())
                return "stream ends at byte " + std::to_string(offset) + ", inside row '" + label +
                       "' (its byte " + std::to_string(i) + ", expected " + hex(row[i]) + ")";
            // For example, with a 3-byte prefix row, a wrong second description byte is reported
            // as "row 'description', its byte 1 (stream byte 4)".
            if (actual[offset] != row[i])
                return "row '" + label + "', its byte " + std::to_string(i) + " (stream byte " +
                       std::to_string(offset) + "): expected " + hex(row[i]) + ", got " +
                       hex(actual[offset]);
        }
    }
    // Extra trailing bytes are counted, and the first of them is shown.
    if (actual.size() > offset)
        return std::to_string(actual.size() - offset) + " bytes more than expected after the " +
               "last row, starting with " + hex(actual[offset]);
    return {};
}

} // namespace vq371::test
