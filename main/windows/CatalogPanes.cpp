#include "windows/CatalogPanes.h"

#include "app/Workstation.h"
#include "database/CentralConnection.h"
#include "database/ColumnsFile.h"
#include "database/DbError.h"
#include "database/Query.h"
#include "database/StatementRunner.h"
#include "logic/NameSearch.h"
#include "logic/RowColours.h"
#include "settings/Session.h"
#include "windows/ListLooks.h"
#include "windows/MainStatements.h"
#include "windows/Window.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace tovirel;
using tovirel::grid::CellParams;
using tovirel::grid::DBGrid;

namespace {

const QString kName = QStringLiteral("Наименование");
// At the name of the batch to sell first.
const QString kSellFirstMark = QStringLiteral("первой");

constexpr int kFilterWidth = 225;
constexpr int kFilterHeight = 21;
constexpr double kNameFraction = 0.868;
// What the INN column of the batches keeps at least: a few letters of it.
constexpr int kInnMinimum = 60;

// The main window's repaints and resizes reach the column layout.
class FormEvents : public QObject {
public:
    FormEvents(QWidget *form, TCatalogPanes *panes)
        : QObject(panes), m_form(form), m_panes(panes) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_form) {
            if (event->type() == QEvent::Paint)
                m_panes->FormPaint();
            else if (event->type() == QEvent::Resize)
                m_panes->FormResize();
        }
        return false;
    }

private:
    QWidget *m_form;
    TCatalogPanes *m_panes;
};

// A widget's resizes reach a handler.
class ResizeEvents : public QObject {
public:
    ResizeEvents(QObject *parent, std::function<void()> resized)
        : QObject(parent), m_resized(std::move(resized)) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize)
            m_resized();
        return false;
    }

private:
    std::function<void()> m_resized;
};

} // namespace

namespace {
// As the analogs': a quick answer replaces the rows without a flicker; a
// late one lets the product's before go, so that its balance and price do
// not stand beside the product the catalog is on.
constexpr int kBatchesLateMs = 300;
} // namespace

TCatalogPanes::TCatalogPanes(Workstation &workstation, QWidget *form, QGroupBox *CatalogBox,
                             QGroupBox *NomenklaturaBox)
    : QObject(form), m_workstation(workstation), m_form(form) {
    FDQuery1 = new db::Query(workstation.central(), this);
    // The catalog outlives the link: Escape closes it, and the next showing
    // asks the server only whether the products changed.
    FDQuery1->setKeepsRows(true);
    FDQueryNomenklatura = new db::Query(workstation.central(), this);

    MainGrid = new DBGrid(CatalogBox);
    MainGrid->setObjectName(QStringLiteral("MainGrid"));
    MainGrid->setAccessibleName(QStringLiteral("Каталог номенклатуры"));
    auto *catalogLayout = new QVBoxLayout(CatalogBox);
    AwayLabel = new QLabel(CatalogBox);
    AwayLabel->setObjectName(QStringLiteral("AwayLabel"));
    AwayLabel->setStyleSheet(QStringLiteral("QLabel { background: #FFE08A; color: #000000; "
                                            "font-weight: bold; padding: 2px; }"));
    AwayLabel->hide();
    catalogLayout->addWidget(AwayLabel);
    catalogLayout->addWidget(MainGrid);

    DBGridEh1 = new DBGrid(NomenklaturaBox);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setAccessibleName(QStringLiteral("Номенклатура соответсвующая каталогу"));
    DBGridEh1->horizontalHeader()->setSectionsMovable(false);
    // The INN, the last shown column, takes what the name leaves.
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    // Its columns are fitted to its width, so it never needs a horizontal
    // scroll bar; one shown for a moment while the columns were fitted stayed
    // where rows are taller than Tahoma's (Wine's Tahoma): with it the second
    // batch no longer fit, a vertical bar came, and the two held each other.
    DBGridEh1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *nomenklaturaLayout = new QVBoxLayout(NomenklaturaBox);
    // The grid fills its 90-pixel box: two batches and the titles fit.
    nomenklaturaLayout->setContentsMargins(2, 2, 2, 2);
    nomenklaturaLayout->addWidget(DBGridEh1);
    // The boxes have their final size: the grids' widths are known from now on.
    catalogLayout->activate();
    nomenklaturaLayout->activate();
    windows::titleMarkColumns(DBGridEh1);
    DBGridEh1->setTitle(QStringLiteral("mnn"), QStringLiteral("МНН"));
    DBGridEh1->setDataset(FDQueryNomenklatura);
    BatchesLoadingLabel = new QLabel(QStringLiteral("Загрузка партий…"), DBGridEh1->viewport());
    BatchesLoadingLabel->setObjectName(QStringLiteral("BatchesLoadingLabel"));
    BatchesLoadingLabel->move(8, 4);
    BatchesLoadingLabel->adjustSize();
    BatchesLoadingLabel->hide();
    m_batchesLate = new QTimer(this);
    m_batchesLate->setSingleShot(true);
    m_batchesLate->setInterval(kBatchesLateMs);
    connect(m_batchesLate, &QTimer::timeout, this, &TCatalogPanes::showBatchesLate);

    // Over the catalog's lower left corner; typing goes to the grid, which
    // writes into it, so it never takes the focus.
    FiltrTuneEdit = new QLineEdit(CatalogBox);
    FiltrTuneEdit->setObjectName(QStringLiteral("FiltrTuneEdit"));
    FiltrTuneEdit->setFocusPolicy(Qt::NoFocus);
    FiltrTuneEdit->resize(kFilterWidth, kFilterHeight);
    FiltrTuneEdit->hide();
    // Inside the edit's right end: how the catalog found the row, when not
    // by the name's start.
    FiltrKindLabel = new QLabel(FiltrTuneEdit);
    FiltrKindLabel->setObjectName(QStringLiteral("FiltrKindLabel"));
    FiltrKindLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont noteFont = FiltrKindLabel->font();
    noteFont.setItalic(true);
    FiltrKindLabel->setFont(noteFont);
    FiltrKindLabel->setGeometry(FiltrTuneEdit->rect().adjusted(0, 0, -4, 0));
    FiltrKindLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(400);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(500);

    connect(Timer1, &QTimer::timeout, this, &TCatalogPanes::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TCatalogPanes::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &TCatalogPanes::Timer3Timer);
    connect(FiltrTuneEdit, &QLineEdit::textChanged, this, &TCatalogPanes::FiltrTuneEditChange);

    connect(FDQuery1, &db::Query::currentChanged, this, &TCatalogPanes::MainDataSourceDataChange);
    connect(FDQuery1, &db::Query::currentChanged, this, [this] {
        m_rowsOutlivedLink = false;
        ++m_moves;
    });
    const auto outlived = [this] { m_rowsOutlivedLink = true; };
    connect(workstation.central(), &db::Connection::error, this, outlived);
    connect(workstation.central(), &db::Connection::lost, this, outlived);
    connect(workstation.central(), &db::Connection::afterDisconnect, this, outlived);
    connect(workstation.centralRunner(), &db::StatementRunner::linkError, this, outlived);
    connect(workstation.centralRunner(), &db::StatementRunner::linkLost, this, outlived);
    // Escape closes both links; the window's may have been closed already
    // (the panes ask on the worker's), and then says nothing of it.
    connect(&workstation, &Workstation::mainWindowPutAwayByEscape, this, outlived);
    connect(MainGrid, &DBGrid::cellClick, this, &TCatalogPanes::MainGridCellClick);
    connect(MainGrid, &DBGrid::gridSelectionChanged, this,
            &TCatalogPanes::MainGridSelectionChanged);
    connect(MainGrid, &DBGrid::dblClick, this, &TCatalogPanes::MainGridDblClick);
    connect(MainGrid, &DBGrid::keyDown, this, [this](int key) { MainGridKeyDown(key); });
    connect(MainGrid, &DBGrid::keyPress, this, &TCatalogPanes::MainGridKeyPress);
    MainGrid->setGetCellParams(
        [this](int row, int column, CellParams &p) { MainGridGetCellParams(row, column, p); });

    connect(FDQueryNomenklatura, &db::Query::currentChanged, this,
            &TCatalogPanes::DataSource1DataChange);
    connect(FDQueryNomenklatura, &db::Query::opened, this, &TCatalogPanes::findSellFirst);
    connect(FDQueryNomenklatura, &db::Query::reset, this, &TCatalogPanes::findSellFirst);
    connect(FDQueryNomenklatura, &db::Query::closed, this, &TCatalogPanes::findSellFirst);
    connect(DBGridEh1, &DBGrid::cellClick, this, &TCatalogPanes::DBGridEh1CellClick);
    connect(DBGridEh1, &DBGrid::gridSelectionChanged, this,
            &TCatalogPanes::DBGridEh1SelectionChanged);
    connect(DBGridEh1, &DBGrid::dblClick, this, &TCatalogPanes::DBGridEh1DblClick);
    connect(DBGridEh1, &DBGrid::keyDown, this, [this](int key) { DBGridEh1KeyDown(key); });
    connect(DBGridEh1, &DBGrid::keyPress, this, &TCatalogPanes::DBGridEh1KeyPress);
    DBGridEh1->setGetCellParams(
        [this](int row, int column, CellParams &p) { DBGridEh1GetCellParams(row, column, p); });
    DBGridEh1->setDrawColumnCell(
        [this](QPainter *painter, const QStyleOptionViewItem &option, int row, int column,
               const CellParams &p) { DBGridEh1DrawColumnCell(painter, option, row, column, p); });

    m_form->installEventFilter(new FormEvents(m_form, this));
    // The batches come after the layout has run: a vertical scroll bar that
    // their rows bring (or take away) changes the room the columns share.
    DBGridEh1->viewport()->installEventFilter(new ResizeEvents(this, [this] {
        if (!FDQueryNomenklatura->isEmpty())
            FormatTableNomenklatura();
    }));
    connect(&m_workstation, &Workstation::catalogMoveAsked, this, &TCatalogPanes::MoveTo);
    // Hides the filter edit a second after start.
    Timer1->start();
}

namespace {

const QString kCatalogPane = QStringLiteral("catalog");
const QString kBatchesPane = QStringLiteral("batches");

// Whether rows read under stamp are still those of the table; on true the
// stamp becomes the sharper one read now. On false, fresh (when given) gets
// the stamp just read, which is as good as one read before the next rows
// (its checksum taken when its change time is recent), so that a showing
// after a change takes the table's checksum once, not twice; it stays
// invalid when the stamp cannot be read. False also then: the statement
// itself says what is wrong, if anything.
bool stampStillCurrent(db::Connection *connection, db::TableStamp &stamp,
                       db::TableStamp *fresh = nullptr) {
    if (!stamp.valid)
        return false;
    try {
        const QString table = QStringLiteral("products");
        db::TableStamp now = db::TableStamp::read(connection, table);
        if (now.needsChecksumFor(stamp))
            now = db::TableStamp::read(connection, table, true);
        if (!now.sameAs(stamp)) {
            if (fresh)
                *fresh = now;
            return false;
        }
        // Unchanged up to now: the later stamp is the sharper one.
        if (!now.checksum.isValid())
            now.checksum = stamp.checksum;
        stamp = now;
        return true;
    } catch (const db::DbError &) {
        return false;
    }
}

// The catalog as the worker reads it: the link, the stamp and, when the
// rows held are not current, the rows.
struct CatalogAnswer {
    bool reached = false; // the link opened
    bool current = false; // the rows held are still those of the server
    quint64 movesAtAsk = 0; // the catalog's moves when it was asked for
    db::TableStamp stamp;
    db::Rows rows;
};

} // namespace

// Showing: the window comes at once with the rows it has; the worker
// connects, asks whether the server's products changed since they were
// read and reads them again when they did (or when there are none), and the
// grid takes what comes back.
bool TCatalogPanes::OpenCatalog() {
    MainGrid->setDataset(FDQuery1);
    if (!m_savedTried && FDQuery1->isEmpty()) {
        m_savedTried = true;
        loadSavedCatalog();
    }
    askForCatalog(!FDQuery1->isEmpty());
    // The kept rows answer a look-up by name at once; an empty catalog
    // takes the keys when its rows come.
    return true;
}

void TCatalogPanes::ReloadCatalog() {
    askForCatalog(false);
}

void TCatalogPanes::askForCatalog(bool haveRows) {
    auto answer = std::make_shared<CatalogAnswer>();
    answer->stamp = m_stamp;
    answer->movesAtAsk = m_moves;
    const QStringList lines = windows::sql::catalog();
    // The worker's link follows the window's settings as they are now.
    const db::CentralConnection::Setup setup = m_workstation.central()->setup();
    m_workstation.centralRunner()->read(
        kCatalogPane,
        [answer, haveRows, lines, setup](db::Connection &link) {
            if (auto *central = qobject_cast<db::CentralConnection *>(&link))
                central->follow(setup);
            link.open();
            answer->reached = true;
            db::TableStamp fresh;
            if (haveRows && stampStillCurrent(&link, answer->stamp, &fresh)) {
                answer->current = true;
                return;
            }
            // Read before the rows: a change committed while they are read
            // then shows as a difference at the next showing, never as none.
            if (fresh.valid) {
                answer->stamp = fresh;
            } else {
                try {
                    answer->stamp = db::TableStamp::read(&link, QStringLiteral("products"));
                } catch (const db::DbError &) {
                    answer->stamp = {};
                }
            }
            db::Query q(&link);
            for (const QString &line : lines)
                q.addSql(line);
            q.open();
            q.takeRows(&answer->rows.fields, &answer->rows.cells);
        },
        [this, answer](const std::optional<db::DbError> &error) { catalogArrived(*answer, error); });
    showLoading();
}

bool TCatalogPanes::loading() const {
    return m_workstation.centralRunner()->pending(kCatalogPane);
}

void TCatalogPanes::showLoading() {
    if (FDQuery1->isEmpty() && loading()) {
        AwayLabel->setText(QStringLiteral("Загрузка каталога…"));
        AwayLabel->show();
    }
}

template <class Answer>
void TCatalogPanes::catalogArrived(Answer &answer, const std::optional<db::DbError> &error) {
    // Put away meanwhile: a box over a hidden window would greet the next
    // showing out of turn, which asks again anyway.
    const bool shown = m_form->isVisible();
    if (!answer.reached) {
        if (shown && !m_away && error)
            showDbError(m_form, *error);
        if (shown || !m_away)
            setAway(true);
        return;
    }
    const bool wasAway = m_away;
    setAway(false);
    // What the panes showed while away was nothing: they follow again.
    if (wasAway)
        m_rowsOutlivedLink = true;
    if (error) {
        AwayLabel->hide();
        if (shown)
            showDbError(m_form, *error, db::DbError::Execute);
        return;
    }
    // Where the pharmacist moved (by key, click or type-ahead) while the
    // answer was on its way stays: the answer must not take the row back.
    const bool movedMeanwhile = m_moves != answer.movesAtAsk;
    if (answer.current) {
        m_stamp = answer.stamp;
        if (m_rowsOutlivedLink) {
            // The panes that follow the catalog closed with the link: they
            // follow again, the first row as after a load, or the row moved
            // to meanwhile (while away, a move asked nothing).
            if (!movedMeanwhile)
                FDQuery1->setCurrentRow(0);
            MainDataSourceDataChange();
        }
    } else {
        const QString movedTo =
            movedMeanwhile ? FDQuery1->text(QStringLiteral("code")) : QString();
        const QStringList lines = windows::sql::catalog();
        if (FDQuery1->sqlLines() != lines) {
            FDQuery1->clearSql();
            for (const QString &line : lines)
                FDQuery1->addSql(line);
        }
        m_stamp = {};
        FDQuery1->adoptRows(std::move(answer.rows.fields), std::move(answer.rows.cells));
        m_stamp = answer.stamp;
        if (!movedTo.isEmpty()) {
            const int row = FDQuery1->find(QStringLiteral("code"), movedTo);
            if (row > 0)
                FDQuery1->setCurrentRow(row);
        }
        m_loadedAt = QDateTime::currentDateTime();
        saveCatalog();
        FormatTable();
        if (shown && !MainGrid->hasFocus() && m_form->isActiveWindow())
            MainGrid->setFocus();
    }
    m_rowsOutlivedLink = false;
    emit catalogBound();
}

void TCatalogPanes::setAway(bool away) {
    m_away = away;
    if (away && !FDQuery1->isEmpty()) {
        AwayLabel->setText(QStringLiteral("Нет связи с сервером — каталог на %1")
                               .arg(m_loadedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        AwayLabel->show();
    } else {
        AwayLabel->hide();
    }
}

namespace {

// What saved rows are of: the statement, and the server and account that
// answered it.
QString savedKey(db::Connection *connection) {
    const QSqlDatabase db = connection->database();
    return windows::sql::catalog().join(QLatin1Char('\n')) + QLatin1Char('\n') +
           QStringLiteral("%1:%2/%3 %4")
               .arg(db.hostName(), QString::number(db.port()), db.databaseName(), db.userName());
}

} // namespace

QString TCatalogPanes::savedCatalogPath() const {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        return {};
    const QByteArray id =
        QCryptographicHash::hash(savedKey(m_workstation.central()).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QDir(folder).filePath(QStringLiteral("catalog-%1.rows").arg(QString::fromLatin1(id)));
}

bool TCatalogPanes::loadSavedCatalog() {
    const QString path = savedCatalogPath();
    db::SavedRows saved;
    if (path.isEmpty() || !db::ColumnsFile::load(path, savedKey(m_workstation.central()), &saved))
        return false;
    const QStringList lines = windows::sql::catalog();
    if (FDQuery1->sqlLines() != lines) {
        FDQuery1->clearSql();
        for (const QString &line : lines)
            FDQuery1->addSql(line);
    }
    FDQuery1->adoptRows(std::move(saved.fields), std::move(saved.cells));
    m_stamp = saved.stamp;
    m_loadedAt = saved.loadedAt;
    FormatTable();
    return true;
}

void TCatalogPanes::saveCatalog() {
    const QString path = savedCatalogPath();
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    db::SavedRows rows;
    rows.key = savedKey(m_workstation.central());
    rows.fields = FDQuery1->fieldNames();
    rows.cells = FDQuery1->columns();
    rows.stamp = m_stamp;
    rows.loadedAt = m_loadedAt;
    // A catalog that cannot be saved is still shown; the next start loads it.
    db::ColumnsFile::save(path, rows);
}

void TCatalogPanes::GetNomenklatura(std::function<void()> then) {
    if (FDQuery1->isEmpty() || FDQuery1->text(QStringLiteral("code")).isEmpty())
        return;
    // Without the server the batches stay empty, without a box per move.
    if (m_away)
        return;
    const db::Statement statement{
        windows::sql::nomenklatura(),
        {{QStringLiteral("apt_number"), m_workstation.session().AptNumber()},
         {QStringLiteral("code"), FDQuery1->text(QStringLiteral("code"))}}};
    auto rows = std::make_shared<db::Rows>();
    // A later move supersedes this one: only the batches of the product
    // the catalog is on come back.
    m_workstation.centralRunner()->read(
        kBatchesPane,
        [rows, statement](db::Connection &link) { db::readRows(link, statement, rows.get()); },
        [this, rows, statement, then = std::move(then)](
            const std::optional<db::DbError> &error) {
            endBatchesLate();
            if (error) {
                // The batches of the product before are not this one's.
                FDQueryNomenklatura->close();
                if (error->kind() == db::DbError::Connect) {
                    // The box once per outage, as at the showing.
                    if (!m_away && m_form->isVisible())
                        showDbError(m_form, *error);
                    setAway(true);
                } else if (m_form->isVisible()) {
                    showDbError(m_form, *error, db::DbError::Execute);
                }
                return;
            }
            FDQueryNomenklatura->adoptAnswer(statement, *rows);
            if (!FDQueryNomenklatura->isEmpty())
                FormatTableNomenklatura();
            if (then)
                then();
        });
    if (batchesLoading())
        m_batchesLate->start();
}

bool TCatalogPanes::batchesLoading() const {
    return m_workstation.centralRunner()->pending(kBatchesPane);
}

void TCatalogPanes::showBatchesLate() {
    if (!batchesLoading())
        return;
    FDQueryNomenklatura->close();
    BatchesLoadingLabel->show();
    BatchesLoadingLabel->raise();
    emit batchesLate();
}

void TCatalogPanes::endBatchesLate() {
    m_batchesLate->stop();
    BatchesLoadingLabel->hide();
}

void TCatalogPanes::FormatTable() {
    try {
        // A grid 1000 pixels wide gives the name column about 868. Of the first seven columns only
        // this one stays visible.
        const int w = MainGrid->widthFraction(kNameFraction);
        MainGrid->setColumnVisible(0, false);
        MainGrid->setColumnVisible(1, true);
        MainGrid->setColumnWidthAt(1, w);
        for (int i = 2; i <= 6; ++i)
            MainGrid->setColumnVisible(i, false);
    } catch (const std::exception &) {
        // A grid without these columns keeps the layout it has.
    }
}

void TCatalogPanes::FormatTableNomenklatura() {
    try {
        DBGridEh1->setColumnVisible(0, true);
        DBGridEh1->setColumnWidthAt(0, 10);
        DBGridEh1->setColumnVisible(1, true);
        DBGridEh1->setColumnWidthAt(1, 10);
        DBGridEh1->setColumnVisible(2, false);
        DBGridEh1->setColumnVisible(3, true);
        for (int i = 4; i <= 14; ++i)
            DBGridEh1->setColumnVisible(i, false);
        DBGridEh1->setColumnVisible(15, true);
        // The name as wide as in the catalog above, and the INN the rest of
        // the pane: a column past the right edge would bring a horizontal
        // scroll bar that covers the second batch of the 90-pixel pane. The
        // name gives way where the INN would have almost nothing.
        const int room = DBGridEh1->availableWidth() - 20;
        const int name = std::max(0, std::min(MainGrid->widthFraction(kNameFraction),
                                              room - kInnMinimum));
        DBGridEh1->setColumnWidthAt(3, name);
        DBGridEh1->setColumnWidthAt(15, std::max(0, room - name));
    } catch (const std::exception &) {
        // A grid without these columns keeps the layout it has.
    }
}

void TCatalogPanes::MainDataSourceDataChange() {
    // Restarting pushes the tick back by the full 400 ms. Moves at 0, 150 and 300 ms lead to one
    // tick at 700 ms, so running through the list loads only the row where it comes to rest.
    Timer2->stop();
    Timer2->start();
}

void TCatalogPanes::MainGridCellClick() {
    // A click counts even when it hits the row that is already current, where the query reports no
    // move.
    Timer2->stop();
    Timer2->start();
}

void TCatalogPanes::MainGridSelectionChanged() {
    Timer2->stop();
    Timer2->start();
}

void TCatalogPanes::Timer2Timer() {
    if (FDQuery1->isEmpty())
        return;
    // A box shown while the panes follow must not see the pause end again.
    Timer2->stop();
    // While away, the panes that need the server stay empty; the next
    // showing tries it again. A move does not: a server that hangs would
    // hold the keyboard for the connect time-out at every pause.
    if (m_away)
        return;
    const QString product = FDQuery1->text(QStringLiteral("code"));
    // The panes that follow come once the batches are there: the server
    // has answered, and they follow the same product.
    GetNomenklatura([this, product] { emit catalogSettled(product); });
}

void TCatalogPanes::MainGridDblClick() {
    openCurrent({});
}

void TCatalogPanes::openCurrent(const std::function<void(const std::function<void()> &)> &around) {
    if (m_away)
        return;
    const QString product = FDQuery1->text(QStringLiteral("code"));
    GetNomenklatura([this, product, around] {
        const auto open = [this, product] { emit opened(product); };
        if (around)
            around(open);
        else
            open();
    });
}

void TCatalogPanes::MainGridKeyDown(int key) {
    if (key == Qt::Key_F12 && !FDQueryNomenklatura->isEmpty())
        m_workstation.askForOffers(FDQuery1->text(QStringLiteral("code")));
}

void TCatalogPanes::MainGridKeyPress(QChar key) {
    const char16_t c = key.unicode();
    if (c == 43) {
        // Only the product's own batches say it is missing: right after a
        // move, and for as long as the server keeps its batches, the pane
        // still holds the product's before.
        const QString product =
            FDQuery1->isEmpty() ? QString() : FDQuery1->text(QStringLiteral("code"));
        if (!product.isEmpty() && !FDQueryNomenklatura->isEmpty() &&
            FDQueryNomenklatura->text(QStringLiteral("code")) == product &&
            FDQueryNomenklatura->text(QStringLiteral("price")).isEmpty())
            emit rejectionAsked(m_workstation.session().AptNumber(),
                                FDQuery1->text(QStringLiteral("code")));
    } else if (c == 13) {
        if (!FDQuery1->isEmpty())
            MainGridDblClick();
    } else if (c == 8) {
        if (!FDQuery1->isEmpty())
            FiltrTuneEdit->setText(
                FiltrTuneEdit->text().chopped(FiltrTuneEdit->text().isEmpty() ? 0 : 1));
    } else if (c > 45 || c == 32 ||
               (m_workstation.session().helpers().layout && (c == 39 || c == 44 || c == 34))) {
        // The keys of "э", "б" and "Э" on the Latin layout go in too when
        // that layout is read as the Russian one.
        // Names have several words: a blank goes into the filter too.
        if (!FDQuery1->isEmpty()) {
            FiltrTuneEdit->setText(FiltrTuneEdit->text() + key);
            FiltrTuneEdit->show();
            FiltrTuneEdit->raise();
            if (!Timer1->isActive())
                Timer1->start();
        }
    }
}

void TCatalogPanes::MainGridGetCellParams(int row, int, CellParams &params) {
    // The grid asks for any row it paints, so the values are read by row and not from the current
    // record.
    windows::applyLook(logic::catalogRowLook(FDQuery1->value(row, QStringLiteral("marketing")),
                                             FDQuery1->value(row, QStringLiteral("promoAction"))),
                       MainGrid, params);
}

void TCatalogPanes::MoveTo(const QString &name) {
    // The type-ahead's sort and locate: the same order, the same first match.
    FDQuery1->sortBy(kName);
    FDQuery1->locatePrefix(kName, name);
}

TCatalogPanes::FilterMatch TCatalogPanes::locateTyped(const QString &text) {
    if (FDQuery1->locatePrefix(kName, text))
        return FilterMatch::NameStart;
    if (m_workstation.session().helpers().anyWord &&
        FDQuery1->locateFirst(kName, [&text](QStringView name) {
            return logic::wordsBeginWords(name, text);
        }))
        return FilterMatch::AnyWord;
    return FilterMatch::None;
}

QString TCatalogPanes::filterMatchText(FilterMatch match, bool layout) {
    QString kind;
    switch (match) {
    case FilterMatch::NameStart:
        break;
    case FilterMatch::AnyWord:
        kind = QStringLiteral("по словам");
        break;
    case FilterMatch::None:
        return QStringLiteral("не найдено");
    }
    if (!layout)
        return kind;
    return kind.isEmpty() ? QStringLiteral("раскладка") : QStringLiteral("раскладка, ") + kind;
}

void TCatalogPanes::FiltrTuneEditChange() {
    const QString text = FiltrTuneEdit->text();
    if (text.isEmpty()) {
        m_latinLayout = false;
        showFilterMatch(QString());
        return;
    }
    // Sorting again by the same column keeps the order: the server's order
    // is confirmed once per load, each keystroke is a binary search.
    FDQuery1->sortBy(kName);
    const bool layoutOn =
        m_workstation.session().helpers().layout && logic::hasLatinLayoutKeys(text);
    const QString meant = layoutOn ? logic::latinToCyrillicLayout(text) : QString();
    // Once the Latin layout has been read as the Russian one, the keys that
    // follow are taken the same way first: "," after "nf" is the "б" of
    // "таб", not a separator.
    FilterMatch match = FilterMatch::None;
    bool layout = false;
    if (layoutOn && m_latinLayout) {
        match = locateTyped(meant);
        layout = match != FilterMatch::None;
    }
    if (match == FilterMatch::None)
        match = locateTyped(text);
    if (match == FilterMatch::None && layoutOn && !m_latinLayout) {
        match = locateTyped(meant);
        layout = match != FilterMatch::None;
    }
    if (layout) {
        m_latinLayout = true;
        // The edit shows what was searched; the next keys go on from it.
        const QSignalBlocker quiet(FiltrTuneEdit);
        FiltrTuneEdit->setText(meant);
    }
    // The note keeps saying so while the edit holds the converted text.
    showFilterMatch(filterMatchText(match, m_latinLayout));
    keepCurrentRowAboveFilter();
    Timer1->stop();
    Timer1->setInterval(2000);
    Timer1->start();
}

void TCatalogPanes::showFilterMatch(const QString &kind) {
    FiltrKindLabel->setText(kind);
    FiltrKindLabel->setGeometry(FiltrTuneEdit->rect().adjusted(0, 0, -4, 0));
    // The typed text stops short of the note.
    FiltrTuneEdit->setTextMargins(
        0, 0, kind.isEmpty() ? 0 : FiltrKindLabel->fontMetrics().horizontalAdvance(kind) + 8, 0);
    FiltrTuneEdit->setAccessibleDescription(kind);
}

void TCatalogPanes::Timer1Timer() {
    FiltrTuneEdit->clear();
    Timer1->stop();
    FiltrTuneEdit->hide();
    // A search near the end of the list may have moved the edit to the top; the next one starts
    // from the bottom again.
    placeFilterEdit(false);
}

void TCatalogPanes::keepCurrentRowAboveFilter() {
    const QModelIndex current = MainGrid->currentIndex();
    if (!current.isValid())
        return;
    // The check below is made against the lower position, even if the previous search left the
    // edit at the top.
    placeFilterEdit(false);
    // visualRect() answers in viewport coordinates while the edit's position belongs to the box,
    // so the edit's top is converted before the two are compared.
    const auto editTop = [&] {
        return MainGrid->viewport()
            ->mapFrom(FiltrTuneEdit->parentWidget(), FiltrTuneEdit->pos())
            .y();
    };
    // The grid has scrolled the row just into view, which at the bottom is
    // under the edit: scroll on until it stands above it.
    QScrollBar *bar = MainGrid->verticalScrollBar();
    // With the edit's top at 378 and a row ending at 395, one step that moves the rows by 20
    // pixels brings the end to 375 and the loop stops. The test against the maximum ends it when
    // the list can scroll no further.
    while (MainGrid->visualRect(current).bottom() >= editTop() && bar->value() < bar->maximum())
        bar->setValue(bar->value() + bar->singleStep());
    // The last rows cannot scroll up so far: then the edit makes way.
    if (MainGrid->visualRect(current).bottom() >= editTop())
        placeFilterEdit(true);
}

void TCatalogPanes::placeFilterEdit(bool atTop) {
    const QRect g = MainGrid->geometry();
    // The 22 is the edit's height of 21 plus one pixel: in a grid with top 20 and height 300 the
    // edit starts at 298 and ends one pixel inside the grid. At the top, the viewport's offset
    // keeps it below the column header.
    const int top = atTop ? g.top() + MainGrid->viewport()->y() + 1 : g.top() + g.height() - 22;
    FiltrTuneEdit->move(g.left() + 5, top);
}

void TCatalogPanes::DataSource1DataChange() {
    Timer3->stop();
    Timer3->start();
    if (!FDQueryNomenklatura->isEmpty())
        emit nomenklaturaMoved(true);
}

void TCatalogPanes::DBGridEh1CellClick() {
    DataSource1DataChange();
}

void TCatalogPanes::DBGridEh1SelectionChanged() {
    Timer3->stop();
    Timer3->start();
    if (!FDQueryNomenklatura->isEmpty())
        emit nomenklaturaMoved(false);
}

void TCatalogPanes::Timer3Timer() {
    Timer3->stop();
    if (FDQueryNomenklatura->isEmpty())
        return;
    emit nomenklaturaSettled(FDQueryNomenklatura->text(QStringLiteral("code")));
}

void TCatalogPanes::DBGridEh1DblClick() {
    Timer2->stop();
    Timer3->stop();
    emit opened(FDQueryNomenklatura->text(QStringLiteral("code")));
}

void TCatalogPanes::DBGridEh1KeyDown(int key) {
    if (key == Qt::Key_F12 && !FDQueryNomenklatura->isEmpty())
        m_workstation.askForOffers(FDQuery1->text(QStringLiteral("code")));
}

void TCatalogPanes::DBGridEh1KeyPress(QChar key) {
    // Enter is taken here, because MainGridKeyPress would answer it with the catalog's double
    // click and the catalog's product.
    if (key.unicode() == 13) {
        if (!FDQuery1->isEmpty())
            DBGridEh1DblClick();
        return;
    }
    // "+", Backspace and the letters act as in the catalog.
    MainGridKeyPress(key);
}

void TCatalogPanes::DBGridEh1GetCellParams(int row, int, CellParams &params) {
    const db::Query *q = FDQueryNomenklatura;
    const logic::NomenklaturaRow fields{
        q->value(row, QStringLiteral("price")),   q->value(row, QStringLiteral("expirationDate")),
        q->value(row, QStringLiteral("balance")), q->value(row, QStringLiteral("marketing")),
        q->value(row, QStringLiteral("srok")),    q->value(row, QStringLiteral("promoAction"))};
    windows::applyLook(logic::nomenklaturaRowLook(fields, m_workstation.session().srok()),
                       DBGridEh1, params);
}

void TCatalogPanes::DBGridEh1DrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option,
                                            int row, int column, const CellParams &params) {
    const QString field = FDQueryNomenklatura->fieldName(column);
    if (row == m_sellFirstRow && field == kName)
        windows::drawSellFirstMark(painter, option, kSellFirstMark);
    else if (field == QLatin1String("marketing"))
        windows::drawNoteMark(painter, option, DBGridEh1, FDQueryNomenklatura->value(row, column),
                              windows::kMarketingBlue, QStringLiteral("M"), params);
    else if (field == QLatin1String("promoAction"))
        windows::drawNoteMark(painter, option, DBGridEh1, FDQueryNomenklatura->value(row, column),
                              windows::kPromotionGreen, QStringLiteral("П"), params);
}

void TCatalogPanes::findSellFirst() {
    m_sellFirstRow = -1;
    const db::Query *q = FDQueryNomenklatura;
    if (m_workstation.session().helpers().sellFirst && q->isOpen() &&
        q->fieldIndex(QStringLiteral("expirationDate")) >= 0 &&
        q->fieldIndex(QStringLiteral("balance")) >= 0) {
        std::vector<logic::StockBatch> batches;
        for (int r = 0; r < q->recordCount(); ++r)
            batches.push_back({q->value(r, QStringLiteral("expirationDate")),
                               q->value(r, QStringLiteral("balance"))});
        m_sellFirstRow = logic::batchToSellFirst(batches);
    }
    // Read aloud with the grid: which batch goes first.
    DBGridEh1->setAccessibleDescription(
        m_sellFirstRow < 0 ? QString()
                           : QStringLiteral("Продать первой: партия %1 до %2")
                                 .arg(m_sellFirstRow + 1)
                                 .arg(q->value(m_sellFirstRow, QStringLiteral("expirationDate"))
                                          .toDate()
                                          .toString(QStringLiteral("dd.MM.yyyy"))));
    DBGridEh1->viewport()->update();
}

void TCatalogPanes::FormPaint() {
    // May run before the catalog is loaded; FormatTable copes with a grid that has no columns yet.
    FormatTable();
}

void TCatalogPanes::FormResize() {
    // The analogs look at their own rows.
    emit formResized();
    if (!FDQuery1->isEmpty())
        FormatTable();
    if (!FDQueryNomenklatura->isEmpty())
        FormatTableNomenklatura();
    placeFilterEdit(false);
}
