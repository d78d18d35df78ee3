// The main window's two links to the outside: the wish list ("+" on a
// product the pharmacy lacks) and the till (the product just rung up opens
// by itself).
#include "windows/MainTill.h"

#include "app/Workstation.h"
#include "database/CentralConnection.h"
#include "database/DbError.h"
#include "database/Query.h"
#include "database/StatementRunner.h"
#include "settings/Session.h"
#include "ui/Application.h"
#include "windows/AnalogPane.h"
#include "windows/CatalogPanes.h"
#include "windows/MainStatements.h"
#include "windows/PrepInfoPanel.h"
#include "windows/Window.h"

#include <QDate>
#include <QScopedValueRollback>

#include <memory>
#include <optional>

#include <exception>

using namespace tovirel;

namespace {
const QString kWishPane = QStringLiteral("wish list");
const QString kTillPane = QStringLiteral("till code");
} // namespace

TMainTill::TMainTill(Workstation &workstation, QWidget *form, TCatalogPanes &catalog,
                     TPrepInfoPanel &prepInfo, TAnalogPane &analogs)
    : QObject(form), m_workstation(workstation), m_form(form), m_catalog(catalog),
      m_prepInfo(prepInfo), m_analogs(analogs) {
    FDQuery3 = new db::Query(m_workstation.central(), this);
    connect(&m_workstation, &Workstation::tillRangUp, this, [this](const QString &tillCode) {
        try {
            OpenTillProduct(tillCode);
        } catch (...) {
            reportError(std::current_exception());
        }
    });
}

void TMainTill::AddRejection(const QString &apt, const QString &product) {
    const QStringList lines = windows::sql::addRejection();
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const db::CentralConnection::Setup setup = m_workstation.central()->setup();
    const QString name = m_catalog.FDQuery1->text(QStringLiteral("Наименование"));
    // On the worker, after what it was asked before. A "+" pressed again
    // while the entry waits is not a second entry: the write is refused.
    m_workstation.centralRunner()->write(
        kWishPane,
        [lines, day, setup, apt, product](db::Connection &) {
            // A new session that has just answered its handshake, and the
            // entry kept only once the server has said it stored it: a
            // server that hangs with the statement on its way fails the
            // entry here, and when it wakes the session is gone and the
            // entry rolled back, never stored behind a box that said it
            // failed.
            db::CentralConnection link;
            link.applySetup(setup);
            db::Query q(&link);
            for (const QString &line : lines)
                q.addSql(line);
            q.setParam(QStringLiteral("code"), product);
            q.setParam(QStringLiteral("apt"), apt);
            q.setParam(QStringLiteral("add_date"), day);
            try {
                link.transaction();
                q.execSql();
                link.commit();
            } catch (const db::DbError &) {
                link.rollback();
                link.close();
                throw;
            }
            link.close();
        },
        [this, name](const std::optional<db::DbError> &error) {
            if (error) {
                showDbError(m_form, *error, db::DbError::Execute);
                return;
            }
            m_workstation.wishListed(name);
        });
}

bool TMainTill::addingRejection() const {
    return m_workstation.centralRunner()->pending(kWishPane);
}

void TMainTill::OpenTillProduct(const QString &tillCode) {
    const db::Statement statement{
        windows::sql::tillCode(),
        {{QStringLiteral("code_part"), tillCode},
         {QStringLiteral("apt_number"), m_workstation.session().AptNumber()}}};
    const db::CentralConnection::Setup setup = m_workstation.central()->setup();
    auto rows = std::make_shared<db::Rows>();
    // On the worker: a server that hangs holds neither the window nor the
    // till watcher, which hands its next report over meanwhile; a later
    // report supersedes this one, so the product rung up last is the one
    // that opens when the server answers.
    m_workstation.centralRunner()->read(
        kTillPane,
        [rows, statement, setup](db::Connection &link) {
            if (auto *central = qobject_cast<db::CentralConnection *>(&link))
                central->follow(setup);
            db::readRows(link, statement, rows.get());
        },
        [this, rows, statement](const std::optional<db::DbError> &error) {
            if (error) {
                showDbError(m_form, *error, db::DbError::Execute);
                return;
            }
            FDQuery3->adoptAnswer(statement, *rows);
            try {
                openFound();
            } catch (...) {
                reportError(std::current_exception());
            }
        });
}

bool TMainTill::lookingUpTillCode() const {
    return m_workstation.centralRunner()->pending(kTillPane);
}

void TMainTill::openFound() {
    if (FDQuery3->isEmpty()) {
        code.clear();
        return;
    }
    code = FDQuery3->text(QStringLiteral("code"));
    // Rows kept across Escape or a lost link wait for the next showing, which
    // asks the server first; a catalog not loaded yet (never shown since
    // start) or closed with the connection has nothing to open: the code is
    // kept.
    const bool catalogLive = !m_catalog.FDQuery1->isEmpty() && !m_catalog.rowsOutlivedLink();
    if (!catalogLive)
        return;
    // What opens is the product rung up, not whatever the catalog was on; one
    // the catalog does not list opens nothing.
    const int row = m_catalog.FDQuery1->find(QStringLiteral("code"), code);
    if (row < 0)
        return;
    m_catalog.FDQuery1->setCurrentRow(row);
    // The cashier goes on ringing up: the product shows beside the till
    // program, which keeps the keyboard. It opens when its batches are there.
    m_catalog.openCurrent([this, code = code](const std::function<void()> &open) {
        {
            const QScopedValueRollback quietly(m_prepInfo.quietly, true);
            open();
        }
        // Opening drops the catalog's pause: the panes that follow a settled
        // row are brought to the product here.
        m_analogs.GetAnalog(code, m_analogs.ItemIndex() + 1);
        if (!m_catalog.FDQueryNomenklatura->isEmpty())
            m_prepInfo.FillFromNomenklatura(true);
    });
}
