// Qt's own texts in the pharmacist's dialogs are Russian once the
// translations are installed, as both programs do at start.
#include "ui/Translations.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The box is never shown. A button takes its text when the box is built, so each call makes a new
// box and reads the translations installed at that moment.
QString cancelButton() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tovirel"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    return box.button(QMessageBox::Cancel)->text();
}

QStringList editMenu() {
    QLineEdit edit;
    // The caller owns this menu. Declared after edit, it is destroyed first, so edit, its parent,
    // does not delete it again.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction *a : menu->actions()) {
        // Separators have no text to compare. An entry may carry its shortcut after a tab:
        // "&Копировать\tCtrl+C" is kept as "&Копировать".
        if (!a->isSeparator())
            texts << a->text().section(QLatin1Char('\t'), 0, 0);
    }
    return texts;
}

} // namespace

class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void qtTextsBecomeRussian() {
        // Checked before installing, so that the Russian text below can only come from the call
        // between.
        QCOMPARE(cancelButton(), QStringLiteral("Cancel"));
        QVERIFY(tovirel::installQtTranslations(*qApp));
        QCOMPARE(cancelButton(), QStringLiteral("Отмена"));
        QCOMPARE(editMenu(), QStringList({"&Отменить действие", "&Повторить действие", "&Вырезать",
                                          "&Копировать", "В&ставить", "Удалить", "Выделить всё"}));
        // The folder picker of the settings dialog, Qt's own where the
        // desktop has none.
        QFileDialog picker(nullptr, QStringLiteral("Выберите каталог"));
        // A native dialog would draw the desktop's labels, not Qt's.
        picker.setOption(QFileDialog::DontUseNativeDialog);
        picker.setOption(QFileDialog::ShowDirsOnly);
        // Directory mode gives "Каталог:" and "&Выбрать" in place of the file labels, so it is set
        // before they are read.
        picker.setFileMode(QFileDialog::Directory);
        QCOMPARE(picker.labelText(QFileDialog::LookIn), QStringLiteral("Перейти к:"));
        QCOMPARE(picker.labelText(QFileDialog::FileName), QStringLiteral("Каталог:"));
        QCOMPARE(picker.labelText(QFileDialog::Accept), QStringLiteral("&Выбрать"));
        QCOMPARE(picker.labelText(QFileDialog::Reject), QStringLiteral("Отмена"));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "test_qt_translations.moc"
