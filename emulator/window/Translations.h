// The window's texts in the desktop's language: English as written, Portuguese from a table.
#pragma once

class QCoreApplication;

namespace vq371::emu {

// Installs the Portuguese texts when the desktop's language (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG, as Qt reads them) is Portuguese; any other language keeps the English ones.
void installTranslations(QCoreApplication& app);

} // namespace vq371::emu
