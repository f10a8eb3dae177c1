// Qt's own texts in Portuguese, from the translations Qt is installed with.
#include "console/window/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtTranslations(QCoreApplication& app, const QLocale& locale) {
    if (locale.language() != QLocale::Portuguese)
        return false;
    auto* translator = new QTranslator(&app);
    // "qt" is the catalogue that brings in qtbase, where the message boxes' texts are.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
