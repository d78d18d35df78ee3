#pragma once

#include "database/DbError.h"
#include "settings/IniFile.h"
#include "windows/Window.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tovirel {
class Session;
class Workstation;
namespace db {
class Query;
struct Rows;
} // namespace db
namespace grid {
class LookupCombo;
}
} // namespace tovirel

// The settings dialog: the central connection, the till paths and periods,
// the pharmacy, the till number, the expiry threshold and the look.
// Created once, hidden, right after the main window; closing it hides it.
// Its creation also applies the stored look, has the workstation register
// the two hot keys, and asks the central worker for the chain's pharmacy
// list; when the rows come, the pharmacy's name goes into the main window's
// title (a failure is told then). A display reads a closed list again the
// same way, showing at once meanwhile. Saving writes the pharmacy and the
// expiry threshold into the session and has the catalog loaded again.
class TConfigForm : public QWidget {
    Q_OBJECT
public:
    explicit TConfigForm(tovirel::Workstation &workstation, QWidget *parent = nullptr);
    ~TConfigForm() override;

    std::unique_ptr<tovirel::IniFile> ConfigFile;

    // The workstation's pharmacy list; its current row is the chosen pharmacy.
    tovirel::db::Query *FDQuery1 = nullptr;

    // The folder choice: returns the chosen folder, or nothing when the user
    // cancelled. The system's dialog unless a test sets its own.
    std::function<QString(QWidget *parent, const QString &caption)> chooseFolder;

    void FormCreate();
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void DataSource1DataChange();
    void TheamsBoxChange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Controls.
    // Group "База данных".
    QLineEdit *bdEdit = nullptr;
    QLineEdit *UserEdit = nullptr;
    QLineEdit *PassEdit = nullptr;
    QLineEdit *ServerEdit = nullptr;
    QLineEdit *PortEdit = nullptr;
    QLineEdit *PathTransEdit = nullptr;
    QPushButton *Button3 = nullptr;
    QLineEdit *IntervalTransEdit = nullptr;
    QLineEdit *PathLogTrans = nullptr;
    QPushButton *Button4 = nullptr;
    QLineEdit *IntLogTran = nullptr;
    // Group "Аптека".
    tovirel::grid::LookupCombo *DBLookupComboboxEh1 = nullptr;
    QLineEdit *AptNumberEdit = nullptr;
    QLineEdit *srokEdit = nullptr;
    QLineEdit *kassa_num = nullptr;
    // Group "Оформление".
    QComboBox *TheamsBox = nullptr;
    QPushButton *Button1 = nullptr; // Сохранить
    QPushButton *Button2 = nullptr; // Отмена

    void createControls();
    void SetMainTitle();
    // Sends the pharmacy list's statement to the central worker, unless an
    // answer is on its way already.
    void askForPharmacies();
    // The list's answer: the rows bound, or the failure told to whoever
    // asked (the creation always, a display while the dialog is up).
    void PharmaciesCame(const std::optional<tovirel::db::DbError> &error, bool reached,
                        tovirel::db::Rows &rows);
    void showListLoading(bool on);
    // What the pharmacist is told when a field holds characters the
    // configuration file cannot store; empty when every field can be stored.
    QString unstorableField() const;
    // Sets an edit's text from the file and remembers it, so that a save
    // writes only the edits the pharmacist changed.
    void fill(QLineEdit *edit, const QString &text);
    bool changed(const QLineEdit *edit) const;

    std::map<const QLineEdit *, QString> m_filled;
    int m_filledStyle = -1;
    // Who waits for the pharmacy list on its way.
    bool m_creationWaits = false;
    bool m_displayWaits = false;

    tovirel::Workstation &m_workstation;
    tovirel::Session &m_session;
};
