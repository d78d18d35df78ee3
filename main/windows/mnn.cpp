/*
 * Runs a search in two steps against the central database. Search() hands a LIKE statement to the
 * central runner, bindAnswer() puts the rows that come back into the upper list, and SearchPause
 * then lets a moment pass before LoadProducts() asks for the products of the current row. Choosing
 * a row in the upper list reaches LoadProducts() too, through the shorter Timer1. When the
 * products are listed, MoveCatalog() passes the current one's name to the workstation. The answers
 * arrive later through callbacks, so they check that the window still exists, and m_loading keeps
 * the lists' own row changes from being taken for a choice.
 */
#include "windows/mnn.h"

#include "app/Workstation.h"
#include "database/CentralConnection.h"
#include "database/Query.h"
#include "database/StatementRunner.h"
#include "grid/DBGrid.h"
#include "ui/Application.h"
#include "ui/Look.h"
#include "ui/MessageBoxes.h"
#include "windows/mnnStatements.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <memory>

using namespace tovirel;
using tovirel::db::StatementRunner;
using tovirel::grid::DBGrid;

namespace {

// The alias innProducts() gives its name column. MoveCatalog() reads the column by it, so the two
// must change together.
const QString kName = QStringLiteral("Наименование");
// The message in Search() spells this number out: a new limit needs a new text there as well.
constexpr int kMinimumLength = 4;
constexpr int kPauseMs = 1000;
// The runner knows each list's work by these keys: read, cancel and pending must use the same one
// for the same list.
const QString kInnPane = QStringLiteral("inn search");
const QString kInnProductsPane = QStringLiteral("inn products");

// A list's statement as the worker runs it: the rows it read come back.
StatementRunner::Job rowsOf(const db::Statement &statement, std::shared_ptr<db::Rows> rows) {
    // The job holds its own copy of the statement and a share in rows. The callback holds the
    // other share, so what the worker fills is still there when the answer is handled, whatever
    // becomes of the caller.
    return [statement, rows](db::Connection &link) { db::readRows(link, statement, rows.get()); };
}

// What fails here goes to the general error report.
template <class F> void reported(F &&handler) {
    // The handlers run from Qt signals, and an exception must not travel through Qt's event loop;
    // it ends here. What the handler had left to do is skipped.
    try {
        handler();
    } catch (...) {
        reportError(std::current_exception(), QStringLiteral("Поиск по МНН не выполнен."));
    }
}

// The grid and its layout are children of box and go with it; the caller keeps a plain pointer.
DBGrid *newGrid(QGroupBox *box, const char *name) {
    auto *grid = new DBGrid(box);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setAccessibleName(box->title());
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(grid);
    return grid;
}

} // namespace

// Order matters here: the boxes are laid out before the grids are measured, and the datasets are
// bound before the signals are connected. The workstation is kept by reference and has to outlive
// the window.
TMnnForm::TMnnForm(Workstation &workstation, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_workstation(workstation) {
    setUpWindow(this, QStringLiteral("МНН"), QSize(382, 711));
    setAccessibleName(QStringLiteral("МНН"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    GroupBox1 = new QGroupBox(QStringLiteral("Поиск по МНН"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedHeight(89);
    GroupBox2 = new QGroupBox(QStringLiteral("Найденные МНН"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setFixedHeight(192);
    GroupBox3 = new QGroupBox(QStringLiteral("Позиции соответствующие МНН"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    column->addWidget(GroupBox1);
    column->addWidget(GroupBox2);
    column->addWidget(GroupBox3, 1);

    Label1 = new QLabel(QStringLiteral("Введите МНН"), GroupBox1);
    Label1->move(16, 24);
    Label1->adjustSize();
    MNNEdit = new QLineEdit(GroupBox1);
    MNNEdit->setObjectName(QStringLiteral("MNNEdit"));
    MNNEdit->setAccessibleName(QStringLiteral("Введите МНН"));
    MNNEdit->setGeometry(16, 44, 289, 21);
    Label1->setBuddy(MNNEdit);
    SearchingLabel = new QLabel(QStringLiteral("Поиск…"), GroupBox1);
    SearchingLabel->setObjectName(QStringLiteral("SearchingLabel"));
    SearchingLabel->move(312, 47);
    SearchingLabel->adjustSize();
    SearchingLabel->hide();

    MnnDBGridEh = newGrid(GroupBox2, "MnnDBGridEh");
    ProductsDBGridEh = newGrid(GroupBox3, "ProductsDBGridEh");
    // The boxes have their final size: the grids' widths are known from now on.
    column->activate();
    // The outer layout comes first, because it gives the boxes the widths that these two pass on
    // to the grids.
    GroupBox2->layout()->activate();
    GroupBox3->layout()->activate();

    db::Connection *connection = workstation.central();
    // The window owns both queries. They are not opened here: the worker reads the rows, and
    // bindAnswer() hands them over.
    MNNFDQuery = new db::Query(connection, this);
    ProductsFDQuery = new db::Query(connection, this);
    for (DBGrid *g : {MnnDBGridEh, ProductsDBGridEh})
        g->setTitle(QStringLiteral("code"), QStringLiteral("Код"));
    MnnDBGridEh->setDataset(MNNFDQuery);
    ProductsDBGridEh->setDataset(ProductsFDQuery);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // A repeating timer: Timer1Timer() stops it, so that one click gives one load.
    Timer1->setInterval(500);
    SearchPause = new QTimer(this);
    SearchPause->setObjectName(QStringLiteral("SearchPause"));
    SearchPause->setInterval(kPauseMs);
    SearchPause->setSingleShot(true);
    // A coarse timer may fire a little early; the second is a second.
    SearchPause->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] { reported([this] { Timer1Timer(); }); });
    connect(SearchPause, &QTimer::timeout, this,
            [this] { reported([this] { SearchPauseTimer(); }); });

    // QLineEdit emits this for Return and for the keypad's Enter alike, so one key code stands for
    // both.
    connect(MNNEdit, &QLineEdit::returnPressed, this, [this] { MNNEditKeyDown(Qt::Key_Return); });
    connect(MnnDBGridEh, &DBGrid::cellClick, this, &TMnnForm::MnnDBGridEhCellClick);
    connect(MnnDBGridEh, &DBGrid::gridSelectionChanged, this,
            &TMnnForm::MnnDBGridEhSelectionChanged);
    connect(ProductsDBGridEh, &DBGrid::cellClick, this, &TMnnForm::ProductsDBGridEhCellClick);
    connect(ProductsDBGridEh, &DBGrid::gridSelectionChanged, this,
            &TMnnForm::ProductsDBGridEhSelectionChanged);

    // For other keys the first test already yields false, and FormKeyPress() is not called.
    new KeyPreview(this, [this](QKeyEvent *event) {
        return event->key() == Qt::Key_Escape && FormKeyPress(QChar(27));
    });
    connect(&m_workstation, &Workstation::innHotKeyPressed, this, &TMnnForm::InnHotKey);
}

void TMnnForm::InnHotKey() {
    // While the main window is missing or hidden the key does nothing, not even hide this window.
    const QWidget *main = m_workstation.mainWindow();
    if (!main || !main->isVisible())
        return;
    if (isVisible()) {
        hide();
    } else {
        // Placed before it is shown, so that it does not appear elsewhere first. With the main
        // frame at x = 100 and 1200 wide, the window goes to x = 1301, which leaves one free pixel
        // between them.
        const QRect frame = main->frameGeometry();
        moveFrame(this, QPoint(frame.x() + frame.width() + 1, frame.y()));
        show();
    }
}

TMnnForm::~TMnnForm() = default;

void TMnnForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    FormShow();
}

void TMnnForm::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Put away, the window waits for nothing: what comes would move the
    // catalog behind the pharmacist's back.
    SearchPause->stop();
    Timer1->stop();
    // The label is refreshed after both cancels, since loading() asks the runner what is still
    // pending.
    StatementRunner *runner = m_workstation.centralRunner();
    runner->cancel(kInnPane);
    runner->cancel(kInnProductsPane);
    showLoading();
}

void TMnnForm::FormShow() {
    activateWindow();
    setFocus();
    MNNEdit->setFocus();
    // The last search's text stays for a look, and what is typed replaces it.
    MNNEdit->selectAll();
}

bool TMnnForm::FormKeyPress(QChar key) {
    if (key != QChar(27))
        return false;
    hide();
    return true;
}

void TMnnForm::MNNEditKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        reported([this] { Search(); });
}

void TMnnForm::Search() {
    const QString text = MNNEdit->text();
    // The length is that of the text as typed, spaces included: three characters bring the
    // message, four start the search.
    if (text.size() < kMinimumLength) {
        messageBoxes().show(this, MessageBoxes::Icon::None, QStringLiteral("Минимум 4 символа!"));
        return;
    }
    // A search still waiting for its second, or for its products, is
    // overtaken by this one.
    SearchPause->stop();
    StatementRunner *runner = m_workstation.centralRunner();
    runner->cancel(kInnProductsPane);
    // The signs on both sides find the text anywhere in the name: "аспи" is bound as "%аспи%".
    const db::Statement statement{windows::sql::innSearch(),
                                  {{QStringLiteral("name"),
                                    QString(QLatin1Char('%') + text + QLatin1Char('%'))}}};
    auto rows = std::make_shared<db::Rows>();
    // Becomes null when the window is destroyed, which may happen before the answer comes.
    QPointer<TMnnForm> self(this);
    runner->read(kInnPane, rowsOf(statement, rows),
                 [self, statement, rows](const std::optional<db::DbError> &error) {
                     if (!self)
                         return;
                     // Done before the binding, so that a failed read, which throws below, still
                     // refreshes the label.
                     self->showLoading();
                     // A throw from bindAnswer() skips the formatting and the pause, so that no
                     // products are asked for after a failed search.
                     reported([&] {
                         self->bindAnswer(self->MNNFDQuery, statement, *rows, error);
                         self->FormatMnn();
                         // The second runs from the list on screen.
                         self->SearchPause->start();
                     });
                 });
    showLoading();
}

void TMnnForm::bindAnswer(db::Query *q, const db::Statement &statement, db::Rows &rows,
                          const std::optional<db::DbError> &error) {
    // The list is closed before the throw, so that rows of an earlier answer do not stand there as
    // the result of this one. The callers run this inside reported(), which catches the copy
    // thrown.
    if (error) {
        q->close();
        throw *error;
    }
    q->setStatement(statement);
    // Taking the rows moves the list's row: no pharmacist's choice.
    const QScopedValueRollback loading(m_loading, true);
    // The fields and cells are moved out: rows is spent after this call. The flag falls back at
    // the end of the scope, also when the call throws, and the lists react to the user again.
    q->adoptRows(std::move(rows.fields), std::move(rows.cells));
}

void TMnnForm::SearchPauseTimer() {
    if (MNNFDQuery->isEmpty())
        return;
    // The plain this is enough in the callback: LoadProducts() runs it after its own check that
    // the window still exists. The focus goes to the INN list even when it has no products.
    LoadProducts([this] {
        MnnDBGridEh->setFocus();
        if (ProductsFDQuery->isEmpty())
            return;
        MoveCatalog();
    });
}

void TMnnForm::Timer1Timer() {
    Timer1->stop();
    if (MNNFDQuery->isEmpty())
        return;
    // Unlike after a search, the focus stays where the user has it.
    LoadProducts([this] {
        if (!ProductsFDQuery->isEmpty())
            MoveCatalog();
    });
}

void TMnnForm::LoadProducts(std::function<void()> then) {
    // The code is taken from the current row now, not when the answer comes. The INN list must
    // have a row; both timer handlers check that before they call.
    const db::Statement statement{
        windows::sql::innProducts(),
        {{QStringLiteral("code_mnn"), MNNFDQuery->text(QStringLiteral("code"))}}};
    auto rows = std::make_shared<db::Rows>();
    QPointer<TMnnForm> self(this);
    m_workstation.centralRunner()->read(
        kInnProductsPane, rowsOf(statement, rows),
        [self, statement, rows, then = std::move(then)](const std::optional<db::DbError> &error) {
            if (!self)
                return;
            self->showLoading();
            reported([&] {
                self->bindAnswer(self->ProductsFDQuery, statement, *rows, error);
                self->FormatProducts();
                // The default argument is an empty function, and calling one would throw. A failed
                // read does not get this far, so the callback can rely on a fresh list.
                if (then)
                    then();
            });
        });
    showLoading();
}

bool TMnnForm::loading() const {
    const StatementRunner *runner = m_workstation.centralRunner();
    return runner->pending(kInnPane) || runner->pending(kInnProductsPane);
}

void TMnnForm::showLoading() {
    SearchingLabel->setVisible(loading());
}

void TMnnForm::MoveCatalog() {
    if (ProductsFDQuery->isEmpty())
        return;
    m_workstation.moveCatalogTo(ProductsFDQuery->text(kName));
}

void TMnnForm::FormatMnn() {
    if (MNNFDQuery->isEmpty())
        return;
    try {
        // Columns go by their place in the select: 0 is the code, 1 the name. The code is hidden
        // in the grid, but LoadProducts() still reads it from the query.
        MnnDBGridEh->setColumnVisible(0, false);
        MnnDBGridEh->setColumnWidthAt(1, MnnDBGridEh->widthFraction(0.95));
    } catch (const std::exception &) {
        // A grid without these columns keeps the layout it has.
    }
}

void TMnnForm::FormatProducts() {
    if (MNNFDQuery->isEmpty())
        return;
    try {
        ProductsDBGridEh->setColumnVisible(0, false);
        ProductsDBGridEh->setColumnWidthAt(1, ProductsDBGridEh->widthFraction(0.95));
    } catch (const std::exception &) {
        // A grid without these columns keeps the layout it has.
    }
}

// A click and the row change it causes may both come here, and one load serves them. With clicks
// at 0 and 300 ms the load starts at 500 ms, for the row that is current then.
void TMnnForm::StartTimer1() {
    // A running timer is not restarted: the first click sets the moment.
    if (!Timer1->isActive())
        Timer1->start();
}

void TMnnForm::MnnDBGridEhCellClick() {
    StartTimer1();
}

// Moving through the list by keyboard counts as a choice as well; rows taken over by bindAnswer()
// do not.
void TMnnForm::MnnDBGridEhSelectionChanged() {
    if (!m_loading)
        StartTimer1();
}

// No delay here: the name is already in the list, and no products have to be read first.
void TMnnForm::ProductsDBGridEhCellClick() {
    reported([this] { MoveCatalog(); });
}

void TMnnForm::ProductsDBGridEhSelectionChanged() {
    if (!m_loading)
        reported([this] { MoveCatalog(); });
}
