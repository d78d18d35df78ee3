/*
 * Shows other pharmacies' stock in a tool window above the main one and picks out the rows related
 * to the own pharmacy. The grid draws from AnotherAptQuery; FormatTable sets title and column
 * widths from its result at each show and resize, and the row callback takes colours from
 * logic::anotherAptRowLook. Escape hides the window and emits escaped, and the window is placed
 * anew when the main frame changes.
 */
#include "windows/Another.h"

#include "app/Workstation.h"
#include "database/CentralConnection.h"
#include "database/Query.h"
#include "grid/DBGrid.h"
#include "logic/OtherPharmacies.h"
#include "logic/RegionalFormat.h"
#include "ui/Look.h"
#include "windows/ListLooks.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include <exception>

using namespace tovirel;

namespace {

// $0078E8FF and $0078E8BE as RGB.
const QColor kSharedPrefixYellow(0xFF, 0xE8, 0x78);
// The $ notation runs blue, green, red: $0078E8BE is blue 78, green E8, red BE, so the bytes are
// reversed here.
const QColor kOwnGroupGreen(0xBE, 0xE8, 0x78);

} // namespace

// Qt::Window makes this a top-level window in spite of its parent, which still deletes it.
TAnotherApt::TAnotherApt(Workstation &workstation, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::Tool | Qt::WindowStaysOnTopHint),
      m_workstation(workstation) {
    setUpWindow(this, QStringLiteral("Остатки других аптек"), QSize(594, 440));
    setAccessibleName(QStringLiteral("Остатки других аптек"));

    AnotherAptQuery = new db::Query(workstation.central(), this);
    AnotherAptGrid = new grid::DBGrid(this);
    AnotherAptGrid->setObjectName(QStringLiteral("AnotherAptGrid"));
    AnotherAptGrid->setAccessibleName(QStringLiteral("Остатки других аптек"));
    // The focused cell is highlighted, not its row.
    AnotherAptGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    AnotherAptGrid->setDisplayText([](const QVariant &v) { return logic::textForm(v); });
    AnotherAptGrid->setDataset(AnotherAptQuery);
    AnotherAptGrid->setGetCellParams([this](int row, int column, grid::CellParams &p) {
        AnotherAptGridGetCellParams(row, column, p);
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(AnotherAptGrid);

    // A child of the window, so no pointer is kept. It sees Escape before the grid does, and the
    // true from FormKeyPress keeps the key from going further.
    new KeyPreview(this, [this](QKeyEvent *event) {
        return event->key() == Qt::Key_Escape && FormKeyPress(QChar(27));
    });
    connect(&m_workstation, &Workstation::mainFrameChanged, this,
            [this](const QRect &frame) { placeCompanion(this, frame, -2); });
}

TAnotherApt::~TAnotherApt() = default;

void TAnotherApt::FormatTable() {
    // The title is taken from a row, so there has to be one.
    if (AnotherAptQuery->isEmpty())
        return;
    try {
        setWindowTitle(QStringLiteral("Остатки других аптек: ") +
                       AnotherAptQuery->text(QStringLiteral("Наименование")));
        AnotherAptGrid->setRowsResizable(true);
        // Rows of two lines give the wrapped texts of columns 1 and 5 their second line.
        AnotherAptGrid->setRowLines(2);
        AnotherAptGrid->setColumnWordWrap(1, true);
        AnotherAptGrid->setColumnWordWrap(5, true);
        AnotherAptGrid->setColumnVisible(0, false);
        // The four shares, 0.25, 0.09, 0.08 and 0.53, come to 0.95 of the width; one can grow by
        // more than the remaining 0.05 only if another shrinks.
        AnotherAptGrid->setColumnWidthAt(5, AnotherAptGrid->widthFraction(0.25));
        AnotherAptGrid->setColumnWidthAt(3, AnotherAptGrid->widthFraction(0.09));
        AnotherAptGrid->setColumnWidthAt(2, AnotherAptGrid->widthFraction(0.08));
        AnotherAptGrid->setColumnWidthAt(1, AnotherAptGrid->widthFraction(0.53));
        AnotherAptGrid->setColumnVisible(4, false);
    } catch (const std::exception &) {
        // A result without these columns keeps the layout it has.
    }
}

// The column is ignored, so all cells of a row look alike. Shade and bold are decided separately:
// a row may be bold without a colour.
void TAnotherApt::AnotherAptGridGetCellParams(int row, int, grid::CellParams &params) {
    if (AnotherAptQuery->isEmpty())
        return;
    try {
        const QString name = AnotherAptQuery->value(row, QStringLiteral("Аптека")).toString();
        const QString nearest = AnotherAptQuery->value(row, QStringLiteral("nearest")).toString();
        const logic::PharmacyLook look = logic::anotherAptRowLook(
            name, nearest, m_workstation.ownName(), m_workstation.ownNearest());
        if (look.shade == logic::PharmacyLook::SharedPrefixYellow)
            windows::setRowColour(params, kSharedPrefixYellow, AnotherAptGrid);
        else if (look.shade == logic::PharmacyLook::OwnGroupGreen)
            windows::setRowColour(params, kOwnGroupGreen, AnotherAptGrid);
        if (look.bold)
            params.bold = true;
    } catch (const std::exception &) {
        // A row without these fields keeps the grid's colours.
    }
}

bool TAnotherApt::FormKeyPress(QChar key) {
    if (key != QChar(27))
        return false;
    // Hidden before the signal goes out, so a slot connected to escaped finds the window already
    // gone.
    hide();
    emit escaped();
    return true;
}

// The result may have changed while the window was hidden, so title and widths are set at every
// showing.
void TAnotherApt::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    FormatTable();
}

// The widths are pixels worked out from shares of the grid, so a new size needs them worked out
// again.
void TAnotherApt::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    FormatTable();
}
