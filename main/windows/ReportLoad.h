#pragma once

#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;

namespace tovirel {
class Workstation;
namespace db {
class DbError;
class Query;
} // namespace db
namespace grid {
class DBGrid;
}
} // namespace tovirel

namespace tovirel::windows {

// A report's statement on the central worker, so that the report window
// answers (Escape, its buttons, the pickers) while the server takes its
// time. The window's query takes the statement at once, which empties the
// grid, and the rows when they come; meanwhile the grid says the report is
// being built. A second run supersedes the first (its answer is never
// bound), and drop() forgets the one on its way: a closed window or a
// changed choice binds nothing that comes later.
class ReportLoad : public QObject {
    Q_OBJECT
public:
    using Params = QList<QPair<QString, QString>>;
    // pane names the report's jobs on the worker.
    ReportLoad(Workstation &workstation, QString pane, db::Query *query, grid::DBGrid *grid);

    // Sends lines with params (all text); bound runs once the query holds
    // the rows, failed with the error instead (the grid stays empty).
    void run(const QStringList &lines, const Params &params, std::function<void()> bound,
             std::function<void(const db::DbError &)> failed);
    bool loading() const;
    void drop();

private:
    void showLoading(bool on);

    Workstation &m_workstation;
    QString m_pane;
    db::Query *m_query;
    grid::DBGrid *m_grid;
    QLabel *m_label = nullptr;
};

} // namespace tovirel::windows
