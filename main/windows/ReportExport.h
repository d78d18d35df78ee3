#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QPrinter;
class QPushButton;
class QTextDocument;
class QWidget;

namespace tovirel::grid {
class DBGrid;
}

namespace tovirel::windows {

// A report as the pharmacist sees it: the titles of the shown columns, the
// rows' texts as the grid draws them (regional numbers, dates as shown)
// and, when the grid shows one, the totals line.
struct ReportTable {
    QString title;
    QStringList header;
    QList<QStringList> rows;
    QStringList totals;
};

ReportTable gridTable(const grid::DBGrid &grid, const QString &title);

// The report laid out for paper: its title, then a table.
void fillDocument(QTextDocument &document, const ReportTable &table);

// Writes the report to path: a PDF when the name ends in ".pdf", otherwise
// CSV. Returns what went wrong, empty when the file was written.
QString saveReport(const ReportTable &table, const QString &path);

// "Печать" and "Сохранить" of a report window: the print dialog, and the
// file dialog offering CSV and PDF. Failures are told in a message box; a
// report not yet built is told instead of writing an empty file.
class ReportActions : public QObject {
    Q_OBJECT
public:
    ReportActions(QWidget *owner, grid::DBGrid *grid, QString title);

    void print();
    void save();
    // What "Сохранить" does once the file is chosen; true when written.
    bool saveTo(const QString &path);

private:
    bool built() const;

    QWidget *m_owner;
    grid::DBGrid *m_grid;
    QString m_title;
};

} // namespace tovirel::windows
