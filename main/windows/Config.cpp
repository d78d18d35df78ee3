#include "windows/Config.h"

#include "app/Workstation.h"
#include "database/CentralConnection.h"
#include "database/Query.h"
#include "database/StatementRunner.h"
#include "grid/LookupCombo.h"
#include "looks/Looks.h"
#include "settings/AnsiCodec.h"
#include "settings/BuildConfig.h"
#include "settings/FirstRun.h"
#include "settings/Keys.h"
#include "settings/Scrambler.h"
#include "settings/Session.h"
#include "ui/Application.h"
#include "ui/FolderDialog.h"
#include "ui/Look.h"
#include "ui/MessageBoxes.h"
#include "workers/loader/ThreadLoadTransactions.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

using namespace tovirel;

constexpr int kClientWidth = 379;
constexpr int kClientHeight = 558;
// The drop-down is wider than the window itself, leaving room for long pharmacy names.
constexpr int kDropDownWidth = 400;

// The pharmacy list's jobs on the central worker.
const QString kPharmaciesPane = QStringLiteral("pharmacies");

const QString kDefaultTempTransaction = keys::defaultTempTransaction();

// What the conversion of a number field says when it holds no integer.
class NotAnInteger : public UserError {
public:
    explicit NotAnInteger(const QString &text)
        : UserError(QStringLiteral("'%1' is not a valid integer value").arg(text)) {}
};

QString refusalText(const QString &label, const QString &missing) {
    return QStringLiteral("Поле «%1»: %2. Настройки не сохранены.")
        .arg(label, unstorableText(missing, false));
}

int StrToInt(const QString &text) {
    int value = 0;
    // Surrounding blanks are allowed: " 180 " gives 180. The exception carries the text as it was
    // typed.
    if (!parseIniInteger(text.trimmed(), &value))
        throw NotAnInteger(text);
    return value;
}

// An event handler's error goes to the general error report, as it would
// if it left the handler through the event loop.
template <typename F> void guarded(F &&f) {
    try {
        f();
    } catch (...) {
        // Passes the exception on with its own type, so a database error and a NotAnInteger stay
        // distinguishable. What the handler had still to do after the throw is skipped.
        reportError(std::current_exception());
    }
}

QLineEdit *addEdit(QFormLayout *form, const QString &label, const QString &name,
                   const QString &text = QString()) {
    // Created without a parent; adding it to the form's layout gives it one, and with that an
    // owner.
    auto *edit = new QLineEdit(text);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    form->addRow(label, edit);
    return edit;
}

// An edit with a small "..." button at its right.
QLineEdit *addPathEdit(QFormLayout *form, const QString &label, const QString &name,
                       const QString &buttonName, QPushButton **button) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    auto *edit = new QLineEdit(row);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    *button = new QPushButton(QStringLiteral("..."), row);
    (*button)->setObjectName(buttonName);
    (*button)->setAccessibleName(label + QStringLiteral(" ..."));
    (*button)->setFixedWidth(25);
    (*button)->setProperty("compact", true);
    // Bold: the three dots of the regular face are single grey pixels.
    QFont dots = (*button)->font();
    dots.setBold(true);
    (*button)->setFont(dots);
    h->addWidget(edit);
    h->addWidget(*button);
    form->addRow(label, row);
    return edit;
}

QFormLayout *newForm(QGroupBox *box) {
    auto *form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(5);
    form->setContentsMargins(8, 12, 8, 8);
    return form;
}

} // namespace

TConfigForm::TConfigForm(Workstation &workstation, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_workstation(workstation),
      m_session(workstation.session()) {
    setUpWindow(this, QStringLiteral("Настройки"), QSize(kClientWidth, kClientHeight));
    setAccessibleName(QStringLiteral("Настройки"));
    setFixedSize(kClientWidth, kClientHeight);
    chooseFolder = [](QWidget *owner, const QString &caption) {
        return tovirel::chooseFolder(owner, caption);
    };
    createControls();
    guarded([this] { FormCreate(); });
}

TConfigForm::~TConfigForm() = default;

void TConfigForm::createControls() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto *dbBox = new QGroupBox(QStringLiteral("База данных"), this);
    QFormLayout *db = newForm(dbBox);
    bdEdit = addEdit(db, QStringLiteral("База данных"), QStringLiteral("bdEdit"));
    UserEdit = addEdit(db, QStringLiteral("Пользователь"), QStringLiteral("UserEdit"));
    PassEdit = addEdit(db, QStringLiteral("Пароль"), QStringLiteral("PassEdit"));
    PassEdit->setEchoMode(QLineEdit::Password);
    // One "*" for each character, in every look (the styles draw a dot).
    PassEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    ServerEdit = addEdit(db, QStringLiteral("Сервер"), QStringLiteral("ServerEdit"));
    PortEdit = addEdit(db, QStringLiteral("Порт"), QStringLiteral("PortEdit"));
    PathTransEdit =
        addPathEdit(db, QStringLiteral("Путь к транз."), QStringLiteral("PathTransEdit"),
                    QStringLiteral("Button3"), &Button3);
    IntervalTransEdit =
        addEdit(db, QStringLiteral("Интервал транз."), QStringLiteral("IntervalTransEdit"));
    PathLogTrans = addPathEdit(db, QStringLiteral("Лог Транзакций"), QStringLiteral("PathLogTrans"),
                               QStringLiteral("Button4"), &Button4);
    IntLogTran =
        addEdit(db, QStringLiteral("Интервал загрузки транз."), QStringLiteral("IntLogTran"));
    column->addWidget(dbBox);

    auto *aptBox = new QGroupBox(QStringLiteral("Аптека"), this);
    QFormLayout *apt = newForm(aptBox);
    DBLookupComboboxEh1 = new grid::LookupCombo(aptBox);
    DBLookupComboboxEh1->setObjectName(QStringLiteral("DBLookupComboboxEh1"));
    DBLookupComboboxEh1->setAccessibleName(QStringLiteral("Аптека"));
    apt->addRow(QStringLiteral("Аптека"), DBLookupComboboxEh1);
    AptNumberEdit = addEdit(apt, QStringLiteral("Номер Аптеки"), QStringLiteral("AptNumberEdit"),
                            QStringLiteral("0"));
    srokEdit = addEdit(apt, QStringLiteral("Предельный срок"), QStringLiteral("srokEdit"),
                       QStringLiteral("180"));
    kassa_num = addEdit(apt, QStringLiteral("Номер кассы"), QStringLiteral("kassa_num"),
                        QStringLiteral("0"));
    column->addWidget(aptBox);

    auto *lookBox = new QGroupBox(QStringLiteral("Оформление"), this);
    auto *lookRow = new QVBoxLayout(lookBox);
    lookRow->setContentsMargins(8, 12, 8, 8);
    TheamsBox = new QComboBox(lookBox);
    TheamsBox->setObjectName(QStringLiteral("TheamsBox"));
    TheamsBox->setAccessibleName(QStringLiteral("Оформление"));
    lookRow->addWidget(TheamsBox);
    column->addWidget(lookBox);

    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Сохранить"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton *b : {Button1, Button2}) {
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);

    FDQuery1 = m_workstation.pharmacies();
    DBLookupComboboxEh1->setDataset(FDQuery1, QStringLiteral("code"), QStringLiteral("name"));

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    // Escape anywhere in the dialog is "Отмена", as in every other window of ours.
    new KeyPreview(this, [this](QKeyEvent *event) {
        if (event->key() != Qt::Key_Escape)
            return false;
        guarded([this] { Button2Click(); });
        return true;
    });
    // Both "..." buttons run the same folder choice.
    for (QPushButton *b : {Button3, Button4})
        connect(b, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
    connect(FDQuery1, &db::Query::currentChanged, this,
            [this] { guarded([this] { DataSource1DataChange(); }); });
    // A pick of the row that already was current moves nothing in the list,
    // yet the number must follow the pick.
    connect(DBLookupComboboxEh1, &grid::LookupCombo::keyValueChanged, this,
            [this] { guarded([this] { DataSource1DataChange(); }); });
    // Only the user's choice counts as a change, not the selection at creation.
    connect(TheamsBox, &QComboBox::activated, this,
            [this] { guarded([this] { TheamsBoxChange(); }); });
}

void TConfigForm::FormCreate() {
    using namespace keys;
    ConfigFile = std::make_unique<IniFile>(m_session.configFileName());

    TheamsBox->addItems(looks::lookNames());
    const int style = ConfigFile->readInteger(kVisual, kStyle, 0);
    TheamsBox->setCurrentIndex(style >= 0 && style < TheamsBox->count() ? style : -1);
    m_filledStyle = TheamsBox->currentIndex();
    if (TheamsBox->currentIndex() >= 0)
        looks::applyLook(TheamsBox->currentText());

    m_workstation.registerHotKeys();

    // Filled whether or not the server answers: a save must find what the
    // file holds, not the window's design-time texts.
    fill(bdEdit, ConfigFile->readString(kDataBase, kDb, kDefaultDb));
    fill(UserEdit, ConfigFile->readString(kDataBase, kDbUser, QStringLiteral("root")));
    fill(PassEdit, readDbPassword(*ConfigFile));
    fill(ServerEdit, ConfigFile->readString(kDataBase, kServer, defaultServerA()));
    fill(PortEdit, ConfigFile->readString(kDataBase, kPort, kDefaultPort));
    fill(AptNumberEdit, QString::number(ConfigFile->readInteger(kApteka, kNumber, 0)));
    fill(PathTransEdit,
         ConfigFile->readString(kDataBase, kTempTransaction, kDefaultTempTransaction));
    fill(IntervalTransEdit, QString::number(ConfigFile->readInteger(
                                kDataBase, kTempTransactionInterval, kDefaultTempTransactionInterval)));

    // The list comes from the central worker: a server that does not answer
    // at start holds neither the start nor this window. The rest of the
    // creation (the drop-down's width, the pharmacy chosen, the main
    // window's title) and its box wait for the answer.
    m_creationWaits = true;
    askForPharmacies();
}

void TConfigForm::askForPharmacies() {
    db::StatementRunner *runner = m_workstation.centralRunner();
    // The answer on its way serves this request too: the worker runs one
    // statement at a time, so a second one could only come after it, with
    // the same rows.
    if (!runner->pending(kPharmaciesPane)) {
        struct Answer {
            bool reached = false; // the link opened
            db::Rows rows;
        };
        auto answer = std::make_shared<Answer>();
        const db::Statement statement{FDQuery1->sqlLines(), {}};
        // The worker's link follows the window's settings as they are now.
        const db::CentralConnection::Setup setup = m_workstation.central()->setup();
        QPointer<TConfigForm> self(this);
        runner->read(
            kPharmaciesPane,
            [answer, statement, setup](db::Connection &link) {
                if (auto *central = qobject_cast<db::CentralConnection *>(&link))
                    central->follow(setup);
                link.open();
                answer->reached = true;
                db::readRows(link, statement, &answer->rows);
            },
            [self, answer](const std::optional<db::DbError> &error) {
                if (self)
                    guarded([&] { self->PharmaciesCame(error, answer->reached, answer->rows); });
            });
    }
    showListLoading(runner->pending(kPharmaciesPane));
}

void TConfigForm::PharmaciesCame(const std::optional<tovirel::db::DbError> &error, bool reached,
                                 tovirel::db::Rows &rows) {
    showListLoading(false);
    const bool creation = std::exchange(m_creationWaits, false);
    // A display the pharmacist has closed meanwhile hears nothing of it.
    const bool display = std::exchange(m_displayWaits, false) && isVisible();
    if (error) {
        // A failed connect tells its own text; a failed statement is told
        // as a failed connect too.
        if (creation)
            showDbError(this, *error, reached ? std::optional(db::DbError::Connect) : std::nullopt);
        if (display)
            reportError(std::make_exception_ptr(*error));
        return;
    }
    // The number the edit holds now chooses the pharmacy, as the file or
    // the pharmacist left it, not the row the list comes back on.
    const QString number = AptNumberEdit->text();
    FDQuery1->adoptRows(std::move(rows.fields), std::move(rows.cells));
    DBLookupComboboxEh1->setDropDownWidth(kDropDownWidth);
    DBLookupComboboxEh1->setKeyValue(number);
    if (creation)
        SetMainTitle();
}

void TConfigForm::showListLoading(bool on) {
    DBLookupComboboxEh1->setPlaceholderText(on ? QStringLiteral("Загрузка списка аптек…")
                                               : QString());
}

void TConfigForm::fill(QLineEdit *edit, const QString &text) {
    edit->setText(text);
    m_filled[edit] = text;
}

bool TConfigForm::changed(const QLineEdit *edit) const {
    const auto it = m_filled.find(edit);
    return it != m_filled.end() && edit->text() != it->second;
}

void TConfigForm::SetMainTitle() {
    if (QWidget *main = m_workstation.mainWindow())
        main->setWindowTitle(QStringLiteral("Tovirel   v.") + QLatin1String(build::kVersion) +
                             QLatin1Char(' ') + DBLookupComboboxEh1->text());
}

void TConfigForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Filling the fields then would throw away what the user has typed.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TConfigForm::FormShow() {
    using namespace keys;
    // The file first: a list that cannot be opened (the server down or
    // hung) must not leave the edits with what they held before.
    fill(bdEdit, ConfigFile->readString(kDataBase, kDb, kDefaultDb));
    fill(UserEdit, ConfigFile->readString(kDataBase, kDbUser, QStringLiteral("root")));
    fill(PassEdit, readDbPassword(*ConfigFile));
    fill(ServerEdit, ConfigFile->readString(kDataBase, kServer, defaultServerB()));
    fill(PortEdit, ConfigFile->readString(kDataBase, kPort, kDefaultPort));
    fill(AptNumberEdit, QString::number(ConfigFile->readInteger(kApteka, kNumber, 0)));
    fill(kassa_num, QString::number(ConfigFile->readInteger(kApteka, kKassaNum, 0)));
    fill(srokEdit, QString::number(ConfigFile->readInteger(kApteka, kSrok, kDefaultSrok)));
    fill(PathTransEdit,
         ConfigFile->readString(kDataBase, kTempTransaction, kDefaultTempTransaction));
    fill(IntervalTransEdit, QString::number(ConfigFile->readInteger(
                                kDataBase, kTempTransactionInterval, kDefaultTempTransactionInterval)));
    fill(PathLogTrans, ConfigFile->readString(kDataBase, kLogTransaction, QString()));
    fill(IntLogTran, QString::number(ConfigFile->readInteger(kDataBase, kLoadTransactionInterval,
                                                             kDefaultLoadTransactionInterval)));

    DBLookupComboboxEh1->setKeyValue(AptNumberEdit->text());
    // A closed list is read again on the central worker; the dialog shows
    // meanwhile with the rows it had, or empty and saying it loads. A
    // failure goes to the general error report, if the dialog is still up.
    if (!FDQuery1->isOpen()) {
        m_displayWaits = true;
        askForPharmacies();
    }
}

void TConfigForm::Button1Click() {
    using namespace keys;
    // Below a second the loader would hit the central server without pause;
    // nothing is saved or applied, and the dialog stays open.
    if (int period = 0; parseIniInteger(IntLogTran->text().trimmed(), &period) &&
                        period < TThreadLoadTransactions::kMinInterval) {
        messageBoxes().error(this, QStringLiteral("Интервал загрузки транзакций не может быть "
                                                  "меньше %1 мс (одной секунды)")
                                       .arg(TThreadLoadTransactions::kMinInterval));
        return;
    }
    const bool complete = !bdEdit->text().isEmpty() && !UserEdit->text().isEmpty() &&
                          !PassEdit->text().isEmpty() && !ServerEdit->text().isEmpty() &&
                          !PortEdit->text().isEmpty() && !AptNumberEdit->text().isEmpty();
    // Stored as "?", such a character would make the next login or path
    // fail without a word; the pharmacist is told before anything changes.
    if (complete) {
        const QString refusal = unstorableField();
        if (!refusal.isEmpty()) {
            messageBoxes().show(this, MessageBoxes::Icon::Warning, refusal);
            return;
        }
    }

    m_session.setAptNumber(AptNumberEdit->text());
    m_session.setSrok(StrToInt(srokEdit->text()));

    // Only what the pharmacist changed is written, in the dialog's order: a
    // value the dialog filled in and nobody touched is already what the file
    // says (or the default the program runs on), so an unchanged save leaves
    // the file as it was.
    if (complete) {
        IniFile &ini = *ConfigFile;
        const auto text = [&](QLatin1StringView section, QLatin1StringView key, QLineEdit *edit) {
            if (changed(edit))
                ini.writeString(section, key, edit->text());
        };
        const auto number = [&](QLatin1StringView section, QLatin1StringView key,
                                QLineEdit *edit) {
            if (changed(edit))
                ini.writeInteger(section, key, StrToInt(edit->text()));
        };
        text(kDataBase, kDb, bdEdit);
        text(kDataBase, kDbUser, UserEdit);
        if (changed(PassEdit))
            ini.writeString(kDataBase, kDbPass, ScramblePassword(PassEdit->text(), scramblerKey()));
        text(kDataBase, kServer, ServerEdit);
        text(kDataBase, kPort, PortEdit);
        number(kApteka, kNumber, AptNumberEdit);
        number(kApteka, kSrok, srokEdit);
        if (TheamsBox->currentIndex() != m_filledStyle) {
            ini.writeInteger(kVisual, kStyle, TheamsBox->currentIndex());
            m_filledStyle = TheamsBox->currentIndex();
        }
        text(kDataBase, kTempTransaction, PathTransEdit);
        number(kDataBase, kTempTransactionInterval, IntervalTransEdit);
        text(kDataBase, kLogTransaction, PathLogTrans);
        number(kDataBase, kLoadTransactionInterval, IntLogTran);
        number(kApteka, kKassaNum, kassa_num);
        // Written: what the edits hold is now what the file says.
        for (auto &[edit, shown] : m_filled)
            shown = edit->text();
    }

    m_session.setAptNumber(AptNumberEdit->text());
    m_session.setSrok(StrToInt(srokEdit->text()));

    // Sent to the worker: the dialog does not wait for the rows, and a
    // failure is the catalog's to tell, as at a showing.
    m_workstation.reloadCatalog();
    SetMainTitle();
    hide();
}

QString TConfigForm::unstorableField() const {
    struct Field {
        QString label;
        const QLineEdit *edit;
        // The password is scrambled from its code-page bytes, whatever the
        // file's own encoding.
        bool codePage = false;
    };
    // These are the seven values that Button1Click stores with writeString; another text setting
    // saved there needs its row here too. Numbers are written as integers and need no check.
    const Field fields[] = {{QStringLiteral("База данных"), bdEdit},
                            {QStringLiteral("Пользователь"), UserEdit},
                            {QStringLiteral("Пароль"), PassEdit, true},
                            {QStringLiteral("Сервер"), ServerEdit},
                            {QStringLiteral("Порт"), PortEdit},
                            {QStringLiteral("Путь к транз."), PathTransEdit},
                            {QStringLiteral("Лог Транзакций"), PathLogTrans}};
    for (const Field &f : fields) {
        // The first field with a character that cannot be stored gives the message, naming the
        // field and the characters; an empty result means that all of them can be written.
        const QString missing =
            f.codePage ? ansiMissing(f.edit->text()) : ConfigFile->unstorable(f.edit->text());
        if (!missing.isEmpty())
            return refusalText(f.label, missing);
    }
    return QString();
}

void TConfigForm::Button2Click() {
    hide();
}

void TConfigForm::Button3Click() {
    const QString folder = chooseFolder(this, QStringLiteral("Выберите каталог"));
    // A cancelled choice keeps the path already there. Qt returns folders with forward slashes; on
    // Windows "C:/Log" becomes "C:\Log".
    if (!folder.isEmpty())
        PathLogTrans->setText(QDir::toNativeSeparators(folder));
}

void TConfigForm::DataSource1DataChange() {
    // Without a selected entry the number stays as it is, so one typed by hand is not wiped.
    if (DBLookupComboboxEh1->hasKey())
        AptNumberEdit->setText(DBLookupComboboxEh1->keyValue().toString());
}

void TConfigForm::TheamsBoxChange() {
    m_workstation.unregisterMainHotKey();
    looks::applyLook(TheamsBox->currentText());
    m_workstation.registerMainHotKey();
}
