/*
 * Reads a report's rows on the central worker and hands them to the window's query back on the
 * window's side. A run passes the worker copies of the statement and connection settings, and both
 * of its callbacks share one row buffer: the first fills it, the second empties it into the query.
 * The pane name ties run, loading and drop to the same job, while the label follows that job from
 * start to answer or drop.
 */
#include "windows/ReportLoad.h"

#include "app/Workstation.h"
#include "database/CentralConnection.h"
#include "database/Query.h"
#include "database/StatementRunner.h"
#include "grid/DBGrid.h"

#include <QEvent>
#include <QLabel>

#include <memory>

namespace tovirel::windows {

namespace {

// Keeps the label over the whole of the grid's rows as the window resizes.
class CoverViewport : public QObject {
public:
    // Parented to the label, which is itself a child of the viewport, so the filter goes when they
    // do and needs no pointer kept.
    CoverViewport(QWidget *viewport, QLabel *label) : QObject(label), m_label(label) {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize)
            m_label->setGeometry(static_cast<QWidget *>(watched)->rect());
        // False lets the viewport go on to handle its own resize.
        return false;
    }

private:
    QLabel *m_label;
};

} // namespace

// Being a child of the grid, this object is destroyed with it; the query is only borrowed and must
// live as long.
ReportLoad::ReportLoad(Workstation &workstation, QString pane, db::Query *query,
                       grid::DBGrid *grid)
    : QObject(grid), m_workstation(workstation), m_pane(std::move(pane)), m_query(query),
      m_grid(grid) {
    m_label = new QLabel(QStringLiteral("Отчет формируется…"), grid->viewport());
    m_label->setObjectName(QStringLiteral("LoadingLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    // Clicks and the wheel pass through the label to the grid beneath.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setGeometry(grid->viewport()->rect());
    m_label->hide();
    new CoverViewport(grid->viewport(), m_label);
}

// Both callbacks are called without a check, so neither may be empty.
void ReportLoad::run(const QStringList &lines, const Params &params, std::function<void()> bound,
                     std::function<void(const db::DbError &)> failed) {
    db::Statement statement{lines, {}};
    for (const auto &[name, value] : params)
        statement.params.append({name, value});
    // The statement replaced: the query closes and the grid empties now.
    m_query->setStatement(statement);

    // Shared by the two lambdas below, so it outlives this call.
    auto rows = std::make_shared<db::Rows>();
    // The worker's link follows the window's settings as they are now.
    const db::CentralConnection::Setup setup = m_workstation.central()->setup();
    // The grid may be destroyed before the answer comes; the pointer then reads null and the
    // answer is dropped.
    QPointer<ReportLoad> self(this);
    m_workstation.centralRunner()->read(
        m_pane,
        [rows, statement, setup](db::Connection &link) {
            if (auto *central = qobject_cast<db::CentralConnection *>(&link))
                central->follow(setup);
            db::readRows(link, statement, rows.get());
        },
        [self, rows, bound = std::move(bound),
         failed = std::move(failed)](const std::optional<db::DbError> &error) {
            if (!self)
                return;
            self->showLoading(false);
            if (error) {
                failed(*error);
                return;
            }
            // The cells are moved, not copied, and bound comes after so that it finds the query
            // filled.
            self->m_query->adoptRows(std::move(rows->fields), std::move(rows->cells));
            bound();
        });
    showLoading(true);
}

bool ReportLoad::loading() const {
    return m_workstation.centralRunner()->pending(m_pane);
}

// The label is hidden here because a cancelled job's answer is not there to do it.
void ReportLoad::drop() {
    m_workstation.centralRunner()->cancel(m_pane);
    showLoading(false);
}

void ReportLoad::showLoading(bool on) {
    if (on) {
        m_label->setGeometry(m_grid->viewport()->rect());
        m_label->raise();
    }
    m_label->setVisible(on);
}

} // namespace tovirel::windows
