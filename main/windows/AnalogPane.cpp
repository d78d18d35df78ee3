/*
 * Lists the products linked to the catalog's current one and keeps that list in step while the
 * catalog moves on and answers arrive late. Each load goes through GetAnalog, which drops repeats,
 * hands the read to the central runner and binds the rows in its completion callback if the
 * catalog is still on the product asked for. m_settled and m_asked together tell a repeat from a
 * new request; m_binding marks selection changes that come from loading, not from the user. Clicks
 * and keys in the grid are passed on to the position panel and the workstation.
 */
#include "windows/AnalogPane.h"

#include "app/Workstation.h"
#include "database/CentralConnection.h"
#include "database/DbError.h"
#include "database/Query.h"
#include "database/StatementRunner.h"
#include "logic/RowColours.h"
#include "settings/Session.h"
#include "windows/CatalogPanes.h"
#include "windows/ListLooks.h"
#include "windows/MainStatements.h"
#include "windows/PrepInfoPanel.h"
#include "windows/Window.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

using namespace tovirel;
using tovirel::grid::CellParams;
using tovirel::grid::DBGrid;

namespace {

// Field names as well as captions: values are fetched and cells recognised by them, so they must
// match the statement's columns to the letter.
const QString kPrice = QStringLiteral("Цена");
const QString kExpiry = QStringLiteral("Срок");
constexpr int kAnalogCodeColumn = 2;
constexpr int kKindsHeight = 34;
// The runner knows this pane's read by this name; read, pending and cancel have to use the same
// one.
const QString kAnalogsPane = QStringLiteral("analogs");
// An answer that takes longer is late: the rows of the product before go,
// and the pane says it is loading. A quick one comes without a flicker.
constexpr int kLateMs = 300;

} // namespace

// The form is the QObject parent and deletes the pane. The other objects are kept by reference and
// must outlive it; the catalog's query and grid must already exist, because their signals are
// connected here.
TAnalogPane::TAnalogPane(Workstation &workstation, QWidget *form, TCatalogPanes &catalog,
                         TPrepInfoPanel &prepInfo, QGroupBox *AnalogBox)
    : QObject(form), m_workstation(workstation), m_form(form), m_catalog(catalog),
      m_prepInfo(prepInfo) {
    AnalogFDQuery = new db::Query(workstation.central(), this);
    // The panel shares this very object, so GetAnalog adopts new rows into it instead of replacing
    // it.
    prepInfo.AnalogFDQuery = AnalogFDQuery;

    RadioGroup1 = new QGroupBox(AnalogBox);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setAccessibleName(QStringLiteral("Вид аналогов"));
    RadioGroup1->setFixedHeight(kKindsHeight);
    RadioGroup1Items = new QButtonGroup(RadioGroup1);
    RadioGroup1Items->setObjectName(QStringLiteral("RadioGroup1Items"));
    auto *kinds = new QHBoxLayout(RadioGroup1);
    kinds->setContentsMargins(6, 2, 6, 2);
    const QStringList captions = {QStringLiteral("Аналоги по МНН"),
                                  QStringLiteral("Тов.для выбора"),
                                  QStringLiteral("Сопутствующие")};
    for (int i = 0; i < captions.size(); ++i) {
        auto *item = new QRadioButton(captions[i], RadioGroup1);
        // The caption's position becomes the button's id, and RadioGroup1Click sends id + 1:
        // "Сопутствующие" has id 2 and asks for kind 3. Reordering the captions would change what
        // is asked.
        RadioGroup1Items->addButton(item, i);
        kinds->addWidget(item, 1); // three equal columns
    }
    // Checked before idToggled is connected, so building the pane starts no load. The group is
    // exclusive, so from here on ItemIndex has a checked button to report.
    RadioGroup1Items->button(0)->setChecked(true);

    AnalogGrid = new DBGrid(AnalogBox);
    AnalogGrid->setObjectName(QStringLiteral("AnalogGrid"));
    AnalogGrid->setAccessibleName(QStringLiteral("Аналоги"));
    AnalogGrid->horizontalHeader()->setSectionsMovable(false);
    auto *layout = new QVBoxLayout(AnalogBox);
    layout->addWidget(RadioGroup1);
    layout->addWidget(AnalogGrid, 1);
    // The box has its final size: the grid's width is known from now on.
    layout->activate();
    windows::titleMarkColumns(AnalogGrid);
    AnalogGrid->setDataset(AnalogFDQuery);
    // A child of the viewport and in no layout, so it lies over the rows without taking room from
    // them.
    LoadingLabel = new QLabel(QStringLiteral("Загрузка аналогов…"), AnalogGrid->viewport());
    LoadingLabel->setObjectName(QStringLiteral("AnalogLoadingLabel"));
    LoadingLabel->move(8, 8);
    LoadingLabel->adjustSize();
    LoadingLabel->hide();
    m_late = new QTimer(this);
    m_late->setSingleShot(true);
    m_late->setInterval(kLateMs);
    connect(m_late, &QTimer::timeout, this, &TAnalogPane::showLate);
    // Put away, the pane waits for nothing: the link has closed, and the
    // next showing asks again.
    connect(&workstation, &Workstation::mainWindowPutAwayByEscape, this, [this] {
        if (loading()) {
            m_workstation.centralRunner()->cancel(kAnalogsPane);
            // Rows of an earlier request may still be bound; with m_settled left set, GetAnalog
            // would take them for the answer to the cancelled one.
            m_settled = false;
        }
        endLoading();
    });

    // The analogs follow the batches: those of the product before go with
    // its batches, and the product's own are asked once its batches came.
    connect(&catalog, &TCatalogPanes::batchesLate, this, [this] {
        const QScopedValueRollback binding(m_binding, true);
        AnalogFDQuery->close();
        m_settled = false;
    });

    // Only a change of the selected item is a click on the selector.
    connect(RadioGroup1Items, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // A change toggles two buttons, the old one off and the new one on; only the second may
        // start a load.
        if (checked)
            RadioGroup1Click();
    });
    connect(AnalogGrid, &DBGrid::cellClick, this, &TAnalogPane::AnalogGridCellClick);
    connect(AnalogGrid, &DBGrid::gridSelectionChanged, this,
            &TAnalogPane::AnalogGridSelectionChanged);
    connect(AnalogGrid, &DBGrid::dblClick, this, &TAnalogPane::AnalogGridDblClick);
    connect(AnalogGrid, &DBGrid::keyDown, this, [this](int key) { AnalogGridKeyDown(key); });
    connect(AnalogGrid, &DBGrid::keyPress, this, &TAnalogPane::AnalogGridKeyPress);
    AnalogGrid->setGetCellParams(
        [this](int row, int column, CellParams &p) { AnalogGridGetCellParams(row, column, p); });
    AnalogGrid->setDrawColumnCell(
        [this](QPainter *painter, const QStyleOptionViewItem &option, int row, int column,
               const CellParams &p) { AnalogGridDrawColumnCell(painter, option, row, column, p); });

    // The catalog's own change handlers: a move or a click there starts a
    // new settled row.
    connect(catalog.FDQuery1, &db::Query::currentChanged, this, &TAnalogPane::catalogChanged);
    connect(catalog.FDQuery1, &db::Query::reset, this, &TAnalogPane::catalogChanged);
    // A click counts even on the row already current: it clears m_settled, so the next GetAnalog
    // is sent although the product is the same.
    connect(catalog.MainGrid, &DBGrid::cellClick, this, &TAnalogPane::catalogChanged);
    connect(catalog.MainGrid, &DBGrid::gridSelectionChanged, this, &TAnalogPane::catalogChanged);
}

int TAnalogPane::ItemIndex() const {
    return RadioGroup1Items->checkedId();
}

// An index without a button is ignored. Choosing another kind fires idToggled and so starts a
// load; choosing the checked one does nothing.
void TAnalogPane::setItemIndex(int index) {
    if (QAbstractButton *item = RadioGroup1Items->button(index))
        item->setChecked(true);
}

QString TAnalogPane::analogCode() const {
    return AnalogFDQuery->value(AnalogFDQuery->currentRow(), kAnalogCodeColumn).toString();
}

// The work is split between two lambdas. The first is given the link and writes only to the shared
// Answer; the second is given the outcome and alone touches the pane, its query and its widgets.
void TAnalogPane::GetAnalog(const QString &code, int AnalogType) {
    const Session &session = m_workstation.session();
    // Nothing to show needs no server: the previous product's analogs stay.
    if (session.AptNumber() == QLatin1String("0") || m_catalog.FDQuery1->isEmpty())
        return;
    // Holds every parameter the statement is bound with, so a change in any of them, such as the
    // session's srok for the same code, makes a new request.
    const Asked asked{code, session.AptNumber(), AnalogType, session.srok()};
    // Being the same request is not enough: its rows must be open or on their way. Once showLate
    // has closed the query, loading() alone keeps a repeat from being sent.
    if (m_settled && asked == m_asked && (AnalogFDQuery->isOpen() || loading()))
        return;
    // Recorded before the read is handed over, so that a callback clearing m_settled cannot be
    // overwritten afterwards.
    m_settled = true;
    m_asked = asked;
    const db::Statement statement{windows::sql::analogs(),
                                  {{QStringLiteral("code"), asked.code},
                                   {QStringLiteral("apt"), asked.apt},
                                   {QStringLiteral("srok"), asked.srok},
                                   {QStringLiteral("AnalogType"), asked.kind}}};
    // Held by both lambdas through a shared pointer, since GetAnalog may return long before the
    // rows are read.
    struct Answer {
        bool reached = false; // the link opened
        db::Rows rows;
    };
    auto answer = std::make_shared<Answer>();
    // The pane may be destroyed while the read runs; the callback then finds a null pointer and
    // leaves.
    QPointer<TAnalogPane> self(this);
    m_workstation.centralRunner()->read(
        kAnalogsPane,
        [answer, statement](db::Connection &link) {
            link.open();
            // Stays false when open() throws, which lets the callback tell a failed connection
            // from a failed statement.
            answer->reached = true;
            db::readRows(link, statement, &answer->rows);
        },
        [self, answer, statement, asked](const std::optional<db::DbError> &error) {
            if (!self)
                return;
            TAnalogPane &pane = *self;
            // Comes before every return below except the one for a destroyed pane, so no outcome
            // leaves the label showing.
            pane.endLoading();
            // The catalog has moved on meanwhile: these are not its analogs,
            // and its own pause asks for them.
            if (pane.m_catalog.FDQuery1->text(QStringLiteral("code")) != asked.code) {
                // These rows are never bound. If the catalog was on A, is now on B and returns to
                // A, A has to be asked again.
                pane.m_settled = false;
                return;
            }
            // A box over a hidden window would greet the next showing out
            // of turn.
            const bool shown = pane.m_form->isVisible();
            if (error) {
                // A failed load has answered nothing, so the same request may be sent again.
                pane.m_settled = false;
                if (!answer->reached) {
                    // The grid keeps what it showed.
                    if (shown)
                        showDbError(pane.m_form, *error, db::DbError::Connect);
                    return;
                }
                {
                    // The link opened but the read failed: the old rows go, as they would pass for
                    // the answer to the new request.
                    const QScopedValueRollback binding(pane.m_binding, true);
                    pane.AnalogFDQuery->close();
                }
                if (shown)
                    showDbError(pane.m_form, *error, db::DbError::Execute);
                return;
            }
            db::Query *q = pane.AnalogFDQuery;
            // The read has already run; the query only takes over its result, together with the
            // statement that produced it.
            q->setStatement(statement);
            {
                // The grid follows the new rows; that is no selection of the user's.
                const QScopedValueRollback binding(pane.m_binding, true);
                q->adoptRows(std::move(answer->rows.fields), std::move(answer->rows.cells));
            }
            pane.FormatAnalog();
        });
    // A read that is already over has been through endLoading and must not start the timer. For a
    // newer request start() begins the 300 ms afresh.
    if (loading())
        m_late->start();
}

// The pane keeps no flag of its own; the runner's state is the only record of a load on its way.
bool TAnalogPane::loading() const {
    return m_workstation.centralRunner()->pending(kAnalogsPane);
}

void TAnalogPane::showLate() {
    // Only endLoading hides the label, so it must not appear when no answer is left to bring that
    // call.
    if (!loading())
        return;
    // The rows on show are another product's or another kind's.
    {
        const QScopedValueRollback binding(m_binding, true);
        AnalogFDQuery->close();
    }
    LoadingLabel->show();
    LoadingLabel->raise();
}

// Also called when nothing is loading; stopping an idle timer and hiding a hidden label change
// nothing.
void TAnalogPane::endLoading() {
    m_late->stop();
    LoadingLabel->hide();
}

void TAnalogPane::FormatAnalog() {
    try {
        // The shares are of the catalog grid's width, while contentWidth measures this grid's own
        // cells.
        const DBGrid *catalog = m_catalog.MainGrid;
        AnalogGrid->setColumnVisible(0, true);
        AnalogGrid->setColumnWidthAt(0, 10);
        AnalogGrid->setColumnVisible(1, true);
        AnalogGrid->setColumnWidthAt(1, 10);
        // Hidden, but still in the query: analogCode reads this column.
        AnalogGrid->setColumnVisible(2, false);
        AnalogGrid->setColumnVisible(3, true);
        AnalogGrid->setColumnVisible(4, true);
        AnalogGrid->setColumnVisible(5, true);
        for (int i = 6; i <= 15; ++i)
            AnalogGrid->setColumnVisible(i, false);
        // A bold row's price and expiry date are read whole ("205,5",
        // "28.05.2027"): their columns widen to them, and the name, which
        // ends in an ellipsis anyway, gives the pixels up.
        const int price = std::max(catalog->widthFraction(0.11), AnalogGrid->contentWidth(4));
        const int expiry = std::max(catalog->widthFraction(0.17), AnalogGrid->contentWidth(5));
        // What the two columns take beyond their shares. With shares of 66 and 102 and contents of
        // 70 and 110, extra is 4 + 8 = 12, and a name of 345 shrinks to 333.
        const int extra = price - catalog->widthFraction(0.11) + expiry -
                          catalog->widthFraction(0.17);
        AnalogGrid->setColumnWidthAt(3, std::max(40, catalog->widthFraction(0.575) - extra));
        AnalogGrid->setColumnWidthAt(4, price);
        AnalogGrid->setColumnWidthAt(5, expiry);
    } catch (const std::exception &) {
        // A grid without these columns keeps the layout it has.
    }
}

// Another kind differs from m_asked, so it is sent even while m_settled is set. Only the last
// request is remembered: going back to the kind before asks again.
void TAnalogPane::RadioGroup1Click() {
    GetAnalog(m_catalog.FDQuery1->text(QStringLiteral("code")), ItemIndex() + 1);
}

void TAnalogPane::AnalogGridGetCellParams(int row, int, CellParams &params) {
    const db::Query *q = AnalogFDQuery;
    // Filled by position from values fetched alike, so a swapped pair would compile unnoticed.
    const logic::AnalogRow fields{
        q->value(row, kPrice),       q->value(row, kExpiry),
        q->value(row, QStringLiteral("balance")), q->value(row, QStringLiteral("marketing")),
        q->value(row, QStringLiteral("srok")),    q->value(row, QStringLiteral("promoAction"))};
    windows::applyLook(logic::analogRowLook(fields, m_workstation.session().srok()), AnalogGrid,
                       params);
}

// Goes by the field's name, not the column's position. The two mark fields get their letter; in a
// row without a batch, price and expiry get the halves of "нет в наличии"; other cells get nothing
// extra.
void TAnalogPane::AnalogGridDrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option,
                                           int row, int column, const CellParams &params) {
    const db::Query *q = AnalogFDQuery;
    const QString field = q->fieldName(column);
    if (field == QLatin1String("marketing")) {
        windows::drawNoteMark(painter, option, AnalogGrid, q->value(row, column), windows::kMarketingBlue,
                              QStringLiteral("M"), params);
        return;
    }
    if (field == QLatin1String("promoAction")) {
        windows::drawNoteMark(painter, option, AnalogGrid, q->value(row, column), windows::kPromotionGreen,
                              QStringLiteral("П"), params);
        return;
    }
    if (!logic::isAnalogWithoutBatch(q->value(row, QStringLiteral("srok")), q->value(row, kPrice)))
        return;
    // The two cells read as one phrase across the columns.
    if (field == kPrice)
        windows::drawCornerText(painter, option, AnalogGrid, QStringLiteral("нет"), params);
    else if (field == kExpiry)
        windows::drawCornerText(painter, option, AnalogGrid, QStringLiteral("в наличии"), params);
}

// Does not look at m_binding: a click is the user's own, and on the row already current it fills
// the panel again.
void TAnalogPane::AnalogGridCellClick() {
    if (!AnalogFDQuery->isEmpty())
        m_prepInfo.FillFromAnalogs();
    if (m_workstation.detailsShown())
        m_prepInfo.GetPrepInfo(analogCode(), true);
}

void TAnalogPane::AnalogGridSelectionChanged() {
    // Without this, rows arriving for the catalog's product could put an analog into the panel
    // that nobody chose.
    if (m_binding)
        return;
    if (m_workstation.detailsShown())
        m_prepInfo.GetPrepInfo(analogCode(), true);
    if (!AnalogFDQuery->isEmpty())
        m_prepInfo.FillFromAnalogs();
}

// Opens the details whether or not they are shown already, unlike a click. The catalog's two
// timers are stopped first, so that nothing they had pending runs after the analog is opened.
void TAnalogPane::AnalogGridDblClick() {
    m_catalog.Timer2->stop();
    m_catalog.Timer3->stop();
    m_prepInfo.GetPrepInfo(analogCode(), true);
}

void TAnalogPane::AnalogGridKeyDown(int key) {
    if (key == Qt::Key_F12 && !AnalogFDQuery->isEmpty())
        m_workstation.askForOffers(analogCode());
}

void TAnalogPane::AnalogGridKeyPress(QChar key) {
    // 13 is the carriage return that Enter sends; it takes the double click's path, stopping the
    // timers too.
    if (key.unicode() == 13)
        AnalogGridDblClick();
}
