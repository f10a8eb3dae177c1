// Qt's own texts (the buttons and links of message boxes) in the window's language.
#pragma once

#include <QLocale>

class QCoreApplication;

// The window speaks Portuguese: for a Portuguese locale Qt's own texts follow ("Cancelar"
// rather than "Cancel"); for any other locale they stay as Qt has them. Returns whether a
// translation was installed (false also when Debian's qt6-translations-l10n is missing).
bool installQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());
