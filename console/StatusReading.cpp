// "Ler Status": the four status queries over the serial link, the labels and the printed summary.
#include <array>

#include "console/Console.h"
#include "printer/CodePage.h"

namespace vq371 {
namespace {

// The limit for each single answer byte, passed to recvByte.
constexpr int kAnswerTimeoutMs = 500;
// When the Tampa query answers with this byte, the Papel query is not sent and its label shows
// "-".
constexpr std::uint8_t kLidOpenAnswer = 0x36; // the paper is not queried then
constexpr char16_t kSemResposta[] = u"Sem resposta";

// One row per status query: command gives the bytes to send, and test chooses between whenTrue and
// whenFalse for the byte that comes back.
struct Query {
    StatusLabel label;
    const char* heading; // its line of the printed summary
    const char16_t* description;
    CommandString (*command)();
    bool (*test)(std::int32_t);
    const char16_t* whenTrue;
    const char16_t* whenFalse;
};

// The order matters: Tampa must come before Papel so its answer is known when Papel is reached,
// and the summary lines follow this order.
const std::array<Query, 4> kQueries{{
    {StatusLabel::Pulso, "Pulso/Gaveta: ", u"Status Pulso/Gaveta", TVQ371::getStatusDrawer,
     TVQ371::statusDrawerOn, u"Fechada/Sem", u"Aberta"},
    {StatusLabel::Feed, "Botao Feed: ", u"Status Botão Feed", TVQ371::getStatusBotaoFeed,
     TVQ371::statusBotaoFeedPressed, u"ON", u"OFF"},
    {StatusLabel::Tampa, "Tampa: ", u"Status Tampa", TVQ371::getStatusTampa, TVQ371::statusTampa,
     u"Fechada", u"Aberta"},
    {StatusLabel::Papel, "Papel: ", u"Status Papel", TVQ371::getStatusPapel, TVQ371::statusPapel,
     u"Com Papel", u"Sem Papel"},
}};

// The reading always goes to the port: the button is shown only on the COM channel, and the
// reading must not depend on that.
class ComChannelOnly {
public:
    // Sets formaEnvio to 0 for the object's lifetime and puts the saved value back on destruction,
    // even when an exception leaves the scope.
    explicit ComChannelOnly(std::int32_t& formaEnvio)
        : formaEnvio_(formaEnvio), saved_(formaEnvio) {
        formaEnvio_ = 0;
    }
    ~ComChannelOnly() { formaEnvio_ = saved_; }
    ComChannelOnly(const ComChannelOnly&) = delete;
    ComChannelOnly& operator=(const ComChannelOnly&) = delete;

private:
    std::int32_t& formaEnvio_;
    std::int32_t saved_;
};

// The link lives only while the queries run, whatever ends them.
class FreeOnExit {
public:
    // Resets the pointer at scope exit, so afterwards Serial is null and GetByte returns nullopt.
    explicit FreeOnExit(std::unique_ptr<SerialLink>& link) : link_(link) {}
    ~FreeOnExit() { link_.reset(); }
    FreeOnExit(const FreeOnExit&) = delete;
    FreeOnExit& operator=(const FreeOnExit&) = delete;

private:
    std::unique_ptr<SerialLink>& link_;
};

} // namespace

void Console::btStatusClick() {
    // The message appears only when all the queries that were sent got an answer.
    if (VerificaStatus())
        op_.showMessage(u"Status lido com sucesso!", u"");
}

std::optional<std::uint8_t> Console::GetByte() {
    if (!Serial)
        return std::nullopt;
    return Serial->recvByte(kAnswerTimeoutMs);
}

bool Console::VerificaStatus() {
    // The trace of every query is written before the port name is checked, so it is there even
    // when nothing can be sent.
    justifyTBytes = TVQ371::justify(opJustify);
    DescricaoAnsiString = "Lendo Status...";
    clearTraceIfAsked();
    for (std::size_t i = 0; i < kQueries.size(); ++i) {
        DebugCommandAnsi("DLE EOT n", narrow(kQueries[i].description), kQueries[i].command());
        if (i + 1 < kQueries.size())
            appendSeparator();
    }
    if (op_.portName().empty())
        return false;

    const ComChannelOnly com(formaEnvio);
    send({{line(justifyTBytes), line(DescricaoAnsiString, PieceRole::Description)},
          ComForm::Recording});
    // If conexao is false after the send, the serial link is never opened.
    if (!conexao)
        return false;

    std::array<Text16, 4> texts;
    bool complete = true;
    {
        // This is an inner scope, so the link is freed before the summary job is sent.
        Serial = serial_.create();
        const FreeOnExit freeLink(Serial);
        Serial->connect(op_.portName());
        Serial->purge();
        std::optional<std::uint8_t> lid;
        for (std::size_t i = 0; i < kQueries.size(); ++i) {
            const Query& q = kQueries[i];
            // An empty optional never equals the byte, so a Tampa query with no answer still lets
            // Papel be queried.
            if (q.label == StatusLabel::Papel && lid == kLidOpenAnswer) {
                texts[i] = u"-";
            } else {
                // The first query needs no purge here because the link was just purged after
                // connecting.
                if (i > 0)
                    Serial->purge(); // the rest of a longer answer
                Serial->sendString(q.command());
                const std::optional<std::uint8_t> b = GetByte();
                if (q.label == StatusLabel::Tampa)
                    lid = b;
                // A skipped Papel query does not count against complete; only queries that were
                // sent without an answer do.
                complete = complete && b.has_value();
                texts[i] = !b ? kSemResposta : q.test(*b) ? q.whenTrue : q.whenFalse;
            }
            op_.setStatusLabel(q.label, texts[i]);
        }
    }

    // Each query adds its heading with no line end, then its label text as a line, and the summary
    // ends with ten newlines.
    Job summary{{}, ComForm::Gated};
    for (std::size_t i = 0; i < kQueries.size(); ++i) {
        summary.pieces.push_back(bare(kQueries[i].heading));
        summary.pieces.push_back(line(narrow(texts[i])));
    }
    summary.pieces.push_back(line(CommandString(10, '\n')));
    send(summary);
    return complete;
}

} // namespace vq371
