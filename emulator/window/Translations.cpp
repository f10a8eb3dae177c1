// A translator over a table in code: the window has a few dozen texts, too few for a Linguist
// tool chain that Debian's Qt build packages apart.
#include "emulator/window/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <cstring>
#include <iterator>

namespace vq371::emu {

namespace {

struct Text {
    const char* english;
    const char* portuguese;
};

constexpr Text kPortuguese[] = {
    {"Virtual VQ-371", "VQ-371 virtual"},
    {"Drawer open", "Gaveta aberta"},
    {"Lid open", "Tampa aberta"},
    {"Feed button held down", "Botão de avanço pressionado"},
    {"No drawer pulse yet", "Nenhum pulso na gaveta ainda"},
    {"No cut yet", "Nenhum corte ainda"},
    {"Paper loaded", "Com papel"},
    {"Paper near its end", "Papel perto do fim"},
    {"Paper out", "Sem papel"},
    {"Sensors (read by DLE EOT)", "Sensores (lidos por DLE EOT)"},
    {"Drawer and cutter", "Gaveta e guilhotina"},
    {"Clear the roll", "Limpar o rolo"},
    {"Cut %1: %2", "Corte %1: %2"},
    {"full cut", "corte total"},
    {"partial cut", "corte parcial"},
    {"Drawer pulse %1 on %2: pin %3, %4 ms", "Pulso %1 na gaveta por %2: pino %3, %4 ms"},
    {"1 page on the roll", "1 página no rolo"},
    {"%1 pages on the roll", "%1 páginas no rolo"},
    {"Zoom", "Zoom"},
    {"Zoom in", "Ampliar"},
    {"Zoom out", "Reduzir"},
    {"Fit width", "Ajustar à largura"},
    {"Whole page", "Página inteira"},
    {"Ctrl++ or Ctrl+wheel", "Ctrl++ ou Ctrl+roda do mouse"},
    {"Ctrl+- or Ctrl+wheel", "Ctrl+- ou Ctrl+roda do mouse"},
};

class PortugueseTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char*, const char* source, const char*, int) const override {
        for (const Text& text : kPortuguese)
            if (std::strcmp(text.english, source) == 0)
                return QString::fromUtf8(text.portuguese);
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

void installTranslations(QCoreApplication& app) {
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty() || QLocale(languages.front()).language() != QLocale::Portuguese)
        return;
    QCoreApplication::installTranslator(new PortugueseTexts(&app));
}

} // namespace vq371::emu
