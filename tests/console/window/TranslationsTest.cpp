// Qt's own texts in the window's language: Portuguese for a Portuguese locale (run with
// LANG=pt_BR.UTF-8), as Qt has them for any other.
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "console/window/QtTranslations.h"

namespace {

QStringList buttonTexts(QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
        texts << button->text();
    return texts;
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    // First: no translation may be installed before it.
    void otherLocaleKeepsQtsTexts() {
        QVERIFY(!installQtTranslations(*QCoreApplication::instance(),
                                       QLocale(QLocale::English, QLocale::UnitedStates)));
        QMessageBox box(QMessageBox::NoIcon, "MR-440", "x", QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
    }

    void portugueseLocaleTranslatesMessageBoxes() {
        QCOMPARE(QLocale::system().language(), QLocale::Portuguese);
        QVERIFY(installQtTranslations(*QCoreApplication::instance()));
        QMessageBox box(QMessageBox::NoIcon, "MR-440", "x", QMessageBox::Ok | QMessageBox::Cancel);
        box.setDetailedText(QStringLiteral("details"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancelar"));
        const QStringList texts = buttonTexts(box);
        QVERIFY2(texts.contains(QStringLiteral("Mostrar detalhes...")),
                 qPrintable(texts.join('|')));
    }
};

QTEST_MAIN(TestTranslations)
#include "TranslationsTest.moc"
