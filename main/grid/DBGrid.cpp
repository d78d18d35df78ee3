/*
 * Shows the rows of a db::Query in a table view, with colours, extra drawing and cell texts
 * supplied by the program's functions, and an optional footer of texts, sums or averages. The
 * model keeps no rows: it reads through to the query and turns the query's reset signals into
 * model resets, which also recompute the footers. The query's current row and the grid's current
 * cell drive each other, and m_following keeps one from echoing the other. The footer sits in a
 * bottom margin that updateGeometries() takes from the viewport. Column numbers are the query's
 * field numbers; painting code translates them to the order on screen.
 */
#include "grid/DBGrid.h"

#include "database/Query.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovirel::grid {
namespace {

// Draws a cell as usual, then lets the program draw over it.
class MarksDelegate : public QStyledItemDelegate {
public:
    explicit MarksDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The grid switches the view's own word wrap off, so wrapping is added here for single
        // columns. The further lines show only when setRowLines() has made the rows tall enough.
        if (m_grid->columnWordWrap(index.column()))
            option->features |= QStyleOptionViewItem::WrapText;
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const CellParams params = m_grid->datasetModel()->cellParams(index.row(), index.column());
        // A selected row that has a colour of its own keeps it (a red batch
        // stays red under the cursor); the selection is its frame instead.
        QStyleOptionViewItem own(option);
        const bool framed = (option.state & QStyle::State_Selected) && params.background.isValid();
        // Without this flag the style paints the cell's own background instead of the highlight.
        // The program's drawing function gets the same altered option, so it sees a framed cell as
        // not selected.
        if (framed)
            own.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, own, index);
        if (const DrawColumnCell &draw = m_grid->drawColumnCell()) {
            // The program's function may change pen, font or clip; the save and restore keep such
            // changes out of the frame below and the next cells.
            painter->save();
            draw(painter, own, index.row(), index.column(), params);
            painter->restore();
        }
        // Drawn last, so that the program's own drawing cannot cover the frame.
        if (framed)
            drawSelectionFrame(painter, option, index);
    }

private:
    void drawSelectionFrame(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
        const QRect r = option.rect;
        const QColor colour = option.palette.color(QPalette::Active, QPalette::Highlight);
        painter->save();
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 2), colour);
        // bottom() is the last row of pixels inside the rectangle: for a cell of height 20 at 0 it
        // is 19, so a strip two pixels high starts at 18. The right edge is worked out the same
        // way.
        painter->fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), colour);
        const QHeaderView *header = m_grid->horizontalHeader();
        const int visual = header->visualIndex(index.column());
        // Columns can be moved and hidden, so the neighbours are looked up in visual order and
        // hidden ones are passed over. Logical numbers would put the frame's ends in the wrong
        // cells after a move.
        auto shownBefore = [&] {
            for (int v = visual - 1; v >= 0; --v)
                if (!header->isSectionHidden(header->logicalIndex(v)))
                    return true;
            return false;
        };
        auto shownAfter = [&] {
            for (int v = visual + 1; v < header->count(); ++v)
                if (!header->isSectionHidden(header->logicalIndex(v)))
                    return true;
            return false;
        };
        // When whole rows are selected the frame runs around the row, so the upright edges belong
        // only to its first and last shown cells. With any other selection behaviour each cell
        // gets all four edges.
        if (m_grid->selectionBehavior() != QAbstractItemView::SelectRows || !shownBefore())
            painter->fillRect(QRect(r.left(), r.top(), 2, r.height()), colour);
        if (m_grid->selectionBehavior() != QAbstractItemView::SelectRows || !shownAfter())
            painter->fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), colour);
        painter->restore();
    }

public:

private:
    DBGrid *m_grid;
};

// Column titles. A column narrower than its title with the style's margins
// (the 10-pixel mark columns) shows the title over its whole width, centred,
// rather than a cut first letter.
class GridHeader : public QHeaderView {
public:
    explicit GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override {
        const QString text = model() ? model()->headerData(logical, orientation()).toString()
                                     : QString();
        const int needed = fontMetrics().horizontalAdvance(text) + 2 * kTitleMargin;
        if (text.isEmpty() || needed <= rect.width()) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        // Half the missing width goes on either side, rounded up so that the title is never a
        // pixel short. A title needing 31 pixels in a 10-pixel column gives 11, and the section is
        // painted 32 pixels wide.
        const int grow = (needed - rect.width() + 1) / 2;
        painter->save();
        // Keeps the widened section from painting over the neighbouring titles.
        painter->setClipRect(rect, Qt::IntersectClip);
        QHeaderView::paintSection(painter, rect.adjusted(-grow, 0, grow, 0), logical);
        painter->restore();
    }

public:
    // What the looks' sheets and the platform styles leave on either side of a title.
    static constexpr int kTitleMargin = 6;
};

// The footer row: one cell under each shown column, following the columns'
// widths, order and horizontal scroll; the left part under the row
// indicator stays blank.
class FooterRow : public QWidget {
public:
    explicit FooterRow(DBGrid *grid) : QWidget(grid), m_grid(grid) {
        // Qt does not clear the background of such a widget, so paintEvent() has to fill the whole
        // rectangle itself before drawing the cells.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAccessibleName(QStringLiteral("Итоги"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QPalette &pal = m_grid->palette();
        p.fillRect(rect(), pal.button());
        const QColor line = QColor::fromRgb(static_cast<QRgb>(
            m_grid->style()->styleHint(QStyle::SH_Table_GridLineColor, nullptr, m_grid)));
        const QHeaderView *header = m_grid->horizontalHeader();
        // Columns are placed as in the viewport, which starts this far right.
        const int dx = m_grid->viewport()->geometry().left() - geometry().left();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            // The section position already allows for the horizontal scroll. With a row indicator
            // 40 pixels wide, a column starting at 100 and a scroll of 30, the position is 70 and
            // the footer cell starts at 110.
            const QRect cell(dx + header->sectionViewportPosition(column), 0,
                             header->sectionSize(column), height());
            if (cell.right() < dx || cell.left() > width())
                continue;
            p.save();
            // A column scrolled partly out on the left would otherwise paint into the blank part
            // under the row indicator.
            p.setClipRect(cell.intersected(QRect(dx, 0, width() - dx, height())));
            const Footer f = m_grid->footer(column);
            if (f.background.isValid())
                p.fillRect(cell, f.background);
            const QString text = m_grid->footerText(column);
            if (!text.isEmpty()) {
                QFont font = m_grid->font();
                font.setBold(f.bold);
                if (f.pointSize > 0)
                    font.setPointSize(f.pointSize);
                p.setFont(font);
                p.setPen(f.color.isValid() ? f.color : pal.color(QPalette::ButtonText));
                // The text keeps two pixels free on either side, which is why it is elided to the
                // cell's width less 4.
                p.drawText(cell.adjusted(2, 0, -2, 0), int(f.alignment),
                           QFontMetrics(font).elidedText(text, Qt::ElideRight, cell.width() - 4));
            }
            p.setPen(line);
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.restore();
        }
        p.setPen(line);
        p.drawLine(0, 0, width(), 0);
    }

private:
    DBGrid *m_grid;
};

} // namespace

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

// The whole exchange happens inside one model reset, so a view never combines the old row count
// with the new query. Null is allowed and leaves a model without rows or columns.
void DatasetModel::setDataset(db::Query *query) {
    beginResetModel();
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    m_cachedRow = -1;
    if (query) {
        // beginResetModel() and endResetModel() must come in pairs, so the query has to follow
        // each aboutToReset with one reset, and change its rows only between the two.
        connect(query, &db::Query::aboutToReset, this, [this] { beginResetModel(); });
        connect(query, &db::Query::reset, this, [this] {
            m_cachedRow = -1;
            endResetModel();
        });
    }
    endResetModel();
}

void DatasetModel::setDisplayText(DisplayText fn) {
    beginResetModel();
    m_displayText = std::move(fn);
    endResetModel();
}

// Sends no change signal; DBGrid::setGetCellParams() repaints the viewport after calling this.
// Dropping the cached cell keeps the old function's answer from being shown once more.
void DatasetModel::setGetCellParams(GetCellParams fn) {
    m_getCellParams = std::move(fn);
    m_cachedRow = -1;
}

// The bold font is kept ready because data() hands it out for each bold cell. It is a copy, so it
// must be set again when the grid's font changes, as DBGrid::changeEvent() does.
void DatasetModel::setBaseFont(const QFont &font) {
    m_bold = font;
    m_bold.setBold(true);
}

// Painting one cell asks for the same parameters several times: once in the delegate, then for the
// font, foreground and background roles. Remembering the last cell reduces that to one call of the
// program's function. The answer is reused until another cell is asked for or the cache is
// cleared, so the function should depend on the cell's data alone.
CellParams DatasetModel::cellParams(int row, int column) const {
    if (row == m_cachedRow && column == m_cachedColumn)
        return m_cached;
    CellParams p;
    if (m_getCellParams)
        m_getCellParams(row, column, p);
    m_cachedRow = row;
    m_cachedColumn = column;
    m_cached = p;
    return p;
}

int DatasetModel::rowCount(const QModelIndex &parent) const {
    // A table has no child rows, so a valid parent has to answer 0; the same holds for
    // columnCount().
    return parent.isValid() || !m_query ? 0 : m_query->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_query ? 0 : m_query->fieldCount();
}

QString DatasetModel::displayText(const QVariant &value) {
    if (value.isNull())
        return {};
    QLocale locale;
    // Digits are not grouped: 100000 stays one run of digits, which is also the form findNext()
    // compares with the typed text.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    switch (value.typeId()) {
    case QMetaType::QDate:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime:
        return locale.toString(value.toDateTime(), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    // A sum of 0.1 and 0.2, held as 0.30000000000000004, thus shows as 0.3 with the locale's
    // decimal separator.
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen digits read back as the same decimal; the sixteenth and
        // seventeenth are the binary rounding of a computed value.
        return locale.toString(value.toDouble(), 'g', 15);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return locale.toString(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return locale.toString(value.toULongLong());
    default:
        return value.toString();
    }
}

// Titles are kept by field name, not by column number, so they can be set before a dataset is
// there and still apply when another query has its fields in a different order. The signal waits
// for columns to exist, since an empty range would be invalid.
void DatasetModel::setTitle(const QString &field, const QString &title, Qt::Alignment alignment) {
    m_titles.insert(field, {title, alignment});
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QString DatasetModel::title(int section) const {
    if (!m_query)
        return {};
    const QString field = m_query->fieldName(section);
    const auto it = m_titles.constFind(field);
    return it == m_titles.constEnd() ? field : it->first;
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
    if (!m_query || !index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const QVariant value = m_query->value(index.row(), index.column());
        // The program's function replaces the default formatting altogether, so it must handle
        // null values too.
        return m_displayText ? m_displayText(value) : displayText(value);
    }
    case Qt::BackgroundRole: {
        const CellParams p = cellParams(index.row(), index.column());
        // An invalid variant tells the view to use its own colour; the foreground and font roles
        // below work the same way.
        return p.background.isValid() ? QVariant(p.background) : QVariant();
    }
    case Qt::ForegroundRole: {
        const CellParams p = cellParams(index.row(), index.column());
        return p.foreground.isValid() ? QVariant(p.foreground) : QVariant();
    }
    case Qt::FontRole:
        return cellParams(index.row(), index.column()).bold ? QVariant(m_bold) : QVariant();
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!m_query)
        return {};
    if (role == Qt::TextAlignmentRole && orientation == Qt::Horizontal) {
        const auto it = m_titles.constFind(m_query->fieldName(section));
        // Without a title of its own a column reports no alignment, and the header's default
        // alignment applies.
        return it == m_titles.constEnd() ? QVariant() : QVariant(int(it->second));
    }
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return title(section);
    return QString::number(section + 1); // the record number
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new DatasetModel(this)) {
    // The header has to be replaced before it is configured below, because the settings belong to
    // the header object and would be lost with the old one.
    setHorizontalHeader(new GridHeader(this));
    horizontalHeader()->setSectionsClickable(true);
    setModel(m_model);
    setItemDelegate(new MarksDelegate(this));
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    // Tab moves the focus on to the next widget instead of walking through the cells.
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(0); // the mark columns are 10 pixels
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Fixed rows: a 100,000-row list then costs nothing to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setHighlightSections(true);
    m_model->setBaseFont(font());

    connect(this, &QAbstractItemView::clicked, this, &DBGrid::cellClick);
    connect(this, &QAbstractItemView::doubleClicked, this, &DBGrid::dblClick);
    // The selection model is created by setModel(), so this connection can only be made after it,
    // and a later setModel() would leave it attached to the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DBGrid::gridSelectionChanged);

    // A child of the grid rather than of the viewport, so the row stays in place while the cells
    // scroll.
    m_footerRow = new FooterRow(this);
    m_footerRow->hide();
    // New rows, new sums; and the footer follows the columns.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::recomputeFooters);
    auto repaintFooter = [this] { m_footerRow->update(); };
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, repaintFooter);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, repaintFooter);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
}

// The check is made against the present columns, so a dataset with fields must be set first.
// Footers are kept by column number and stay when the dataset is replaced, until clearFooters() is
// called.
void DBGrid::setFooter(int index, const Footer &footer) {
    if (index < 0 || index >= m_model->columnCount())
        throw std::out_of_range("grid column index out of range");
    m_footers.insert(index, footer);
    recomputeFooters();
}

void DBGrid::clearFooters() {
    m_footers.clear();
    recomputeFooters();
}

bool DBGrid::footerShown() const {
    return !m_footers.isEmpty() && m_model->rowCount() > 0;
}

QString DBGrid::formatNumber(double value, const QString &displayFormat) {
    if (displayFormat.isEmpty())
        return DatasetModel::displayText(QVariant(value));
    // Only the number of characters after the first point matters: "0.00" gives two decimals, "0"
    // gives none.
    const qsizetype point = displayFormat.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : int(displayFormat.size() - point - 1);
    // Half a cent away from zero, as a till rounds, not the binary value's
    // own rounding (2.675 would otherwise show as 2.67).
    const double scale = std::pow(10.0, decimals);
    // The small push makes up for products that land just under a half: 1.005 * 100 is
    // 100.49999999999999, which would round to 100, but with 1e-9 added it becomes 101 and shows
    // as 1.01. Negative values are pushed the other way, so -1.005 gives -1.01.
    double rounded = std::round(value * scale + (value >= 0 ? 1e-9 : -1e-9)) / scale;
    if (rounded == 0)
        rounded = 0; // no "-0.00"
    QLocale locale; // the regional decimal separator: "28,00"
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(rounded, 'f', decimals);
}

// Runs after each model reset and each change of the footers, and walks all rows once for every
// summed or averaged column. The finished texts are kept, so painting and scrolling do no
// arithmetic.
void DBGrid::recomputeFooters() {
    m_footerTexts.clear();
    const db::Query *q = dataset();
    const int rows = m_model->rowCount();
    for (auto it = m_footers.cbegin(); it != m_footers.cend(); ++it) {
        const Footer &f = it.value();
        switch (f.value) {
        case Footer::Value::None:
            break;
        case Footer::Value::Text:
            m_footerTexts.insert(it.key(), f.text);
            break;
        case Footer::Value::Sum:
        case Footer::Value::Avg: {
            double sum = 0;
            int count = 0;
            for (int r = 0; q && r < rows; ++r) {
                const QVariant v = q->value(r, it.key());
                bool ok = false;
                const double d = v.isNull() ? 0 : v.toDouble(&ok);
                if (ok) {
                    sum += d;
                    ++count;
                }
            }
            // A column without a single usable number shows 0 as its average instead of dividing
            // by zero.
            const double shown = f.value == Footer::Value::Sum ? sum : count ? sum / count : 0;
            m_footerTexts.insert(it.key(), formatNumber(shown, f.displayFormat));
            break;
        }
        }
    }
    // The footer appears or disappears with the rows, and its height follows the footers' fonts,
    // so the layout has to be done again along with the texts.
    updateGeometries();
    m_footerRow->update();
}

// All footer cells share one height: that of the largest footer font, but never less than a row of
// the grid. Footers of hidden columns count as well.
int DBGrid::footerHeight() const {
    int height = verticalHeader()->defaultSectionSize();
    for (const Footer &f : m_footers) {
        QFont font = this->font();
        font.setBold(f.bold);
        if (f.pointSize > 0)
            font.setPointSize(f.pointSize);
        height = std::max(height, QFontMetrics(font).height() + 6);
    }
    return height;
}

// The row takes its height off the bottom of the viewport. The table view
// sets the viewport's margins at every layout without a bottom one; the
// resize that follows comes back here, so the margin is in place before the
// view has finished (and its scroll range counts without the footer).
void DBGrid::updateGeometries() {
    QTableView::updateGeometries();
    if (!m_footerRow) // still being built
        return;
    const int height = footerShown() ? footerHeight() : 0;
    const QMargins m = viewportMargins();
    // Setting a margin resizes the viewport, which can lead back into this method; the comparison
    // lets that inner call pass without setting the margin again.
    if (m.bottom() != height)
        setViewportMargins(m.left(), m.top(), m.right(), height);
    if (!height) {
        m_footerRow->hide();
        return;
    }
    const QRect vp = viewport()->geometry();
    // The footer starts at the row indicator when there is one, so that it closes off both the
    // indicator and the cells.
    const int left = verticalHeader()->isHidden() ? vp.left() : verticalHeader()->geometry().left();
    // The indicator was laid out before the margin was taken, so it is cut to the viewport's
    // height; otherwise it would reach down behind the footer.
    if (!verticalHeader()->isHidden())
        verticalHeader()->setGeometry(verticalHeader()->x(), vp.top(), verticalHeader()->width(),
                                      vp.height());
    // bottom() and right() are the last pixels inside, hence the additions of 1. A viewport from
    // 40 to 639 beside an indicator at 0 gives a footer 640 pixels wide.
    m_footerRow->setGeometry(left, vp.bottom() + 1, vp.right() + 1 - left, height);
    m_footerRow->show();
    m_footerRow->raise();
    m_footerRow->update();
}

void DBGrid::setDataset(db::Query *query) {
    if (db::Query *old = m_model->dataset())
        disconnect(old, nullptr, this, nullptr);
    // The model takes the query first, because followDataset() below needs its rows to make an
    // index. The direct call takes over the row the query already stands on, for which no signal
    // will come.
    m_model->setDataset(query);
    if (query) {
        connect(query, &db::Query::currentChanged, this, &DBGrid::followDataset);
        followDataset(query->currentRow());
    }
}

void DBGrid::setGetCellParams(GetCellParams fn) {
    m_model->setGetCellParams(std::move(fn));
    viewport()->update();
}

void DBGrid::setDisplayText(DisplayText fn) {
    m_model->setDisplayText(std::move(fn));
}

void DBGrid::setDrawColumnCell(DrawColumnCell fn) {
    m_draw = std::move(fn);
    viewport()->update();
}

// The direction from query to grid. Setting the current index calls currentChanged(), which would
// set the query's row again; m_following makes it return early. A negative row stands for no
// current record and clears the selection.
void DBGrid::followDataset(int row) {
    if (m_following)
        return;
    m_following = true;
    if (row < 0) {
        selectionModel()->clear();
    } else {
        // Keep the column the user is in; the first shown one otherwise.
        int column = currentIndex().isValid() ? currentIndex().column() : -1;
        if (column < 0 || isColumnHidden(column)) {
            column = 0;
            // Stops at the last column even when that is hidden too, so the index stays within the
            // model.
            while (column < m_model->columnCount() - 1 && isColumnHidden(column))
                ++column;
        }
        const QModelIndex index = m_model->index(row, column);
        QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
        if (selectionBehavior() == SelectRows)
            flags |= QItemSelectionModel::Rows;
        selectionModel()->setCurrentIndex(index, flags);
        scrollTo(index);
    }
    m_following = false;
}

// The direction from grid to query. While the query's row is being set, m_following silences
// followDataset(), so the grid does not select or scroll a second time. An invalid index, as after
// a reset, leaves the query's row alone.
void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QTableView::currentChanged(current, previous);
    if (m_following || !current.isValid())
        return;
    if (db::Query *q = dataset()) {
        m_following = true;
        q->setCurrentRow(current.row());
        m_following = false;
    }
}

void DBGrid::changeEvent(QEvent *event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_model->setBaseFont(font());
        // Repeats the one-line height from the constructor for the new font; setRowLines() then
        // replaces it when rows hold several lines.
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        if (m_rowLines > 1)
            setRowLines(m_rowLines);
    }
}

// keyDown goes out for each key, before anything acts on it. The Find shortcut ends here, while
// other keys send their characters as keyPress and then go on to the view, which handles movement.
void DBGrid::keyPressEvent(QKeyEvent *event) {
    emit keyDown(event->key(), event->modifiers());
    if (event->matches(QKeySequence::Find)) {
        showFindDialog();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit keyPress(QChar(13));
        break;
    case Qt::Key_Backspace:
        emit keyPress(QChar(8));
        break;
    default:
        // Keys without text, such as the arrows, send no keyPress at all.
        for (const QChar c : event->text())
            emit keyPress(c);
    }
    QTableView::keyPressEvent(event);
}

int DBGrid::roundHalfEven(double value) {
    // nearbyint() follows the current rounding mode, by default halves to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4.
    return int(std::nearbyint(value));
}

int DBGrid::widthFraction(double fraction) const {
    // Measured on the whole grid, including its frame and row indicator. A quarter of 810 is 202.5
    // and gives 202.
    return roundHalfEven(fraction * width());
}

void DBGrid::setColumnVisible(int index, bool visible) {
    if (index < 0 || index >= m_model->columnCount())
        throw std::out_of_range("grid column index out of range");
    setColumnHidden(index, !visible);
}

void DBGrid::setColumnWidthAt(int index, int width) {
    if (index < 0 || index >= m_model->columnCount())
        throw std::out_of_range("grid column index out of range");
    setColumnWidth(index, width);
}

void DBGrid::setColumnWordWrap(int index, bool wrap) {
    if (index < 0 || index >= m_model->columnCount())
        throw std::out_of_range("grid column index out of range");
    if (wrap)
        m_wrapped.insert(index);
    else
        m_wrapped.remove(index);
    viewport()->update();
}

// Counts below 1 are taken as 1. With a line spacing of 16 and a font height of 15, three lines
// need 32 + 15 + 6 = 53 pixels, and one line gives the 21 of an ordinary row.
void DBGrid::setRowLines(int lines) {
    m_rowLines = std::max(1, lines);
    verticalHeader()->setDefaultSectionSize(fontMetrics().lineSpacing() * (m_rowLines - 1) +
                                            fontMetrics().height() + 6);
}

void DBGrid::setTitle(const QString &field, const QString &title, Qt::Alignment alignment) {
    m_model->setTitle(field, title, alignment);
}

// Finds the widest text of the column by measuring every row, so the cost grows with the row count
// and the program's functions run for each cell. The title is not measured, and a wrapping column
// counts as if on one line.
int DBGrid::contentWidth(int index) const {
    if (index < 0 || index >= m_model->columnCount())
        throw std::out_of_range("grid column index out of range");
    QStyleOptionViewItem option;
    option.initFrom(this);
    // The delegate's margin on either side of a cell's text, and the grid line.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, this) + 1;
    const QFontMetrics plain(font());
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    int widest = 0;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QString text = m_model->data(m_model->index(r, index), Qt::DisplayRole).toString();
        const bool isBold = m_model->cellParams(r, index).bold;
        // With a widest text of 50 pixels, a margin of 3 and the grid shown, the result is 50 + 6
        // + 1 + 1 + 2 = 60.
        widest = std::max(widest, (isBold ? bold : plain).horizontalAdvance(text));
    }
    // A bold face made from the regular one reaches a pixel past its advance.
    return widest + 2 * margin + 1 + (showGrid() ? 1 : 0) + 2;
}

int DBGrid::availableWidth() const {
    int width = viewport()->width();
    // Before the first showing the viewport has no size yet: the frame less
    // the row indicator and a vertical scroll bar when the rows need one.
    if (!isVisible() || width <= 0) {
        // A grid 800 wide with a frame of 1 and an indicator of 40 leaves 758. A scroll range
        // above zero means that the rows do not fit, and a bar of 15 then leaves 743.
        width = this->width() - 2 * frameWidth() -
                (verticalHeader()->isHidden() ? 0 : verticalHeader()->sizeHint().width());
        if (verticalScrollBar()->maximum() > 0)
            width -= verticalScrollBar()->sizeHint().width();
    }
    return std::max(0, width);
}

void DBGrid::setRowsResizable(bool resizable) {
    verticalHeader()->setSectionResizeMode(resizable ? QHeaderView::Interactive
                                                     : QHeaderView::Fixed);
}

// Searches from the row after the current one, so repeated calls move from match to match; with no
// current row (-1) it starts at row 0. It does not wrap around at the end, and then leaves the
// current row unchanged.
bool DBGrid::findNext(const QString &text) {
    db::Query *q = dataset();
    if (!q || text.isEmpty())
        return false;
    for (int r = q->currentRow() + 1; r < q->recordCount(); ++r)
        for (int c = 0; c < q->fieldCount(); ++c)
            if (!isColumnHidden(c) &&
                DatasetModel::displayText(q->value(r, c)).contains(text, Qt::CaseInsensitive)) {
                // Only the query's row is set here; its currentChanged signal brings the grid
                // along through followDataset().
                q->setCurrentRow(r);
                return true;
            }
    return false;
}

void DBGrid::showFindDialog() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Поиск"));
    auto *edit = new QLineEdit(&dialog);
    auto *status = new QLabel(&dialog);
    auto *buttons = new QDialogButtonBox(&dialog);
    // The action role keeps the dialog open after a search, and as the default button it also
    // answers Enter in the text field.
    QPushButton *next =
        buttons->addButton(QStringLiteral("Найти далее"), QDialogButtonBox::ActionRole);
    next->setDefault(true);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Текст:"), &dialog));
    row->addWidget(edit);
    auto *column = new QVBoxLayout(&dialog);
    column->addLayout(row);
    column->addWidget(status);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(next, &QPushButton::clicked, &dialog, [this, edit, status] {
        status->setText(findNext(edit->text()) ? QString() : QStringLiteral("Не найдено"));
    });
    // Blocks until the dialog is closed, so the widgets captured by the click handler, which are
    // children of the dialog, outlive every use of it.
    dialog.exec();
}

} // namespace tovirel::grid
