/*
 * Turns what a grid shows into a plain table of strings and sends it to a printer, a PDF file or a
 * CSV file. gridTable takes the snapshot, fillDocument lays it out for both paper and PDF, and
 * saveReport chooses the file format from the path alone. ReportActions joins these to one grid:
 * print and save first check that a report has been built, then ask the user, and read the grid
 * only after the dialog is accepted.
 */
#include "windows/ReportExport.h"

#include "database/Query.h"
#include "grid/DBGrid.h"
#include "logic/Csv.h"
#include "ui/MessageBoxes.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTextTableFormat>

namespace tovirel::windows {

namespace {

const QString kCsvFilter = QStringLiteral("Таблица CSV (*.csv)");
// save compares the dialog's chosen filter with this very string, so both uses must share the
// constant.
const QString kPdfFilter = QStringLiteral("Документ PDF (*.pdf)");

// The ending decides, in either case: "a.PDF" is a PDF, while "a.txt" or a name without a suffix
// is written as CSV.
bool isPdf(const QString &path) {
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

} // namespace

// Cells are taken as display text, so numbers and dates come out as the model formats them.
// Without a model the result has a title and no columns.
ReportTable gridTable(const grid::DBGrid &grid, const QString &title) {
    ReportTable table;
    table.title = title;
    const QAbstractItemModel *model = grid.model();
    if (!model)
        return table;
    // Header, rows and totals all walk this one list, which keeps them aligned: with column 1 of
    // four hidden it holds 0, 2, 3.
    QList<int> columns;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!grid.isColumnHidden(c))
            columns << c;
    for (int c : columns)
        table.header << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c : columns)
            row << model->data(model->index(r, c), Qt::DisplayRole).toString();
        table.rows << row;
    }
    // Totals left empty mean that there is no footer; the writers below test just that.
    if (grid.footerShown()) {
        for (int c : columns)
            table.totals << grid.footerText(c);
    }
    return table;
}

void fillDocument(QTextDocument &document, const ReportTable &table) {
    document.clear();
    QTextCursor cursor(&document);
    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    heading.setFontPointSize(12);
    cursor.insertText(table.title, heading);
    cursor.insertBlock();
    // Header, data rows and an optional totals row: 10 rows with totals make 12 records, the
    // totals at index 11.
    const int records = int(table.rows.size()) + 1 + (table.totals.isEmpty() ? 0 : 1);
    const int columns = int(table.header.size());
    // A table needs at least one column; without any, the document stays with the title alone.
    if (columns == 0)
        return;
    QTextTableFormat format;
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorder(0.5);
    format.setCellSpacing(0);
    format.setCellPadding(3);
    // The header row is repeated at the top of each page the table runs on to.
    format.setHeaderRowCount(1);
    QTextTable *grid = cursor.insertTable(records, columns, format);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Stops at the shorter of the table's width and the list, so a short row leaves blank cells
    // and a long one is cut.
    auto put = [&](int row, const QStringList &texts, const QTextCharFormat &charFormat) {
        for (int c = 0; c < columns && c < texts.size(); ++c)
            grid->cellAt(row, c).firstCursorPosition().insertText(texts.at(c), charFormat);
    };
    put(0, table.header, bold);
    for (int r = 0; r < table.rows.size(); ++r)
        put(r + 1, table.rows.at(r), QTextCharFormat());
    if (!table.totals.isEmpty())
        put(records - 1, table.totals, bold);
}

// Returns an empty string on success, otherwise the message to show to the user.
QString saveReport(const ReportTable &table, const QString &path) {
    if (isPdf(path)) {
        QTextDocument document;
        fillDocument(document, table);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // Four columns still print upright; five turn the page.
        printer.setPageOrientation(table.header.size() > 4 ? QPageLayout::Landscape
                                                           : QPageLayout::Portrait);
        printer.setDocName(table.title);
        // The old file has to go first: if it stayed and printing failed, its size would pass the
        // check below as success.
        QFile::remove(path);
        document.print(&printer);
        // The printer says nothing of a file it could not open.
        if (QFileInfo(path).size() <= 0)
            return QStringLiteral("Не удалось записать файл %1").arg(path);
        return {};
    }
    // The CSV carries no title: the header is the first record and any totals the last.
    QList<QStringList> records;
    records << table.header;
    records << table.rows;
    if (!table.totals.isEmpty())
        records << table.totals;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier report intact. The conditions run in order, and commit is reached
    // only after a successful write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(logic::csvTable(records)) < 0 ||
        !file.commit())
        return QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString());
    return {};
}

ReportActions::ReportActions(QWidget *owner, grid::DBGrid *grid, QString title)
    : QObject(owner), m_owner(owner), m_grid(grid), m_title(std::move(title)) {}

// Tells the user itself when there is no report, so callers simply return. An open dataset without
// rows counts as built.
bool ReportActions::built() const {
    const db::Query *query = m_grid->dataset();
    if (query && query->isOpen())
        return true;
    messageBoxes().show(m_owner, MessageBoxes::Icon::Information,
                        QStringLiteral("Сначала сформируйте отчет"));
    return false;
}

void ReportActions::print() {
    if (!built())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_title);
    // The dialog writes the user's choices into this printer, so the same object must be printed
    // to.
    QPrintDialog dialog(&printer, m_owner);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument document;
    fillDocument(document, gridTable(*m_grid, m_title));
    document.print(&printer);
}

void ReportActions::save() {
    if (!built())
        return;
    QFileDialog dialog(m_owner, QStringLiteral("Сохранить отчет"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({kCsvFilter, kPdfFilter});
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.selectFile(m_title + QLatin1Char(' ') +
                      QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                      QStringLiteral(".csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString path = dialog.selectedFiles().constFirst();
    // A name without its kind takes the kind of the chosen filter.
    const bool pdf = dialog.selectedNameFilter() == kPdfFilter;
    // The suffix is added before saveTo because the format is later read from the name: "отчет"
    // with the PDF filter becomes "отчет.pdf".
    if (QFileInfo(path).suffix().isEmpty())
        path += pdf ? QStringLiteral(".pdf") : QStringLiteral(".csv");
    saveTo(path);
}

// Asks nothing and does not call built; it writes what the grid holds now, shows any failure and
// returns false for it.
bool ReportActions::saveTo(const QString &path) {
    const QString failure = saveReport(gridTable(*m_grid, m_title), path);
    if (failure.isEmpty())
        return true;
    messageBoxes().error(m_owner, failure);
    return false;
}

} // namespace tovirel::windows
