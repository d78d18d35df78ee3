// The main window's two links to the outside: the wish list ("+" on a
// product the pharmacy lacks) and the till (the product just rung up opens
// by itself).
#include "windows/Main.h"

#include "windows/CatalogPanes.h"
#include "windows/Info.h"
#include "windows/MainStatements.h"
#include "windows/splash.h"

#include "database/DbError.h"
#include "database/Query.h"
#include "platform/Platform.h"
#include "settings/Session.h"
#include "ui/Application.h"
#include "workers/watcher/ThreadQuery.h"

#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <exception>

using namespace tovirel;

void TMainForm::createTillLink() {
    AddQuery = new db::Query(FDConnection1, this);
    FDQuery3 = new db::Query(FDConnection1, this);
}

void TMainForm::AddRejection(const QString &apt, const QString &product) {
    AddQuery->clearSql();
    for (const QString &line : windows::sql::addRejection())
        AddQuery->addSql(line);
    AddQuery->setParam(QStringLiteral("code"), product);
    AddQuery->setParam(QStringLiteral("apt"), apt);
    AddQuery->setParam(QStringLiteral("add_date"),
                       QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    try {
        AddQuery->execSql();
    } catch (const db::DbError &e) {
        showDbError(this, e, db::DbError::Execute);
        return;
    }
    TInfoSplash *splash = m_windows.infoSplash;
    if (!splash)
        return;
    splash->Label2->setText(catalog->FDQuery1->text(QStringLiteral("Наименование")));
    // Centred on the work area, wherever the taskbar takes its part.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    splash->move(area.x() + (area.width() - splash->width()) / 2,
                 area.y() + (area.height() - splash->height()) / 2);
    splash->show();
    m_platform.raiseWithoutActivation(splash);
}

void TMainForm::newLinein1C(const QString &tillCode) {
    // What the till held when the program started is old news (the watcher's
    // first report, with an empty code when the till held nothing).
    if (firstRead) {
        firstRead = false;
        return;
    }
    FDQuery3->clearSql();
    for (const QString &line : windows::sql::tillCode())
        FDQuery3->addSql(line);
    FDQuery3->setParam(QStringLiteral("code_part"), tillCode);
    FDQuery3->setParam(QStringLiteral("apt_number"), m_session.AptNumber());
    try {
        FDQuery3->open();
    } catch (const db::DbError &e) {
        showDbError(this, e, db::DbError::Execute);
        return;
    }
    if (FDQuery3->isEmpty()) {
        code.clear();
        return;
    }
    code = FDQuery3->text(QStringLiteral("code"));
    // A catalog not loaded yet (never shown since start) or closed with the
    // connection (Escape, a lost link) has nothing to open: the code is kept.
    if (catalog->FDQuery1->isEmpty())
        return;
    // What opens is the product rung up, not whatever the catalog was on; one
    // the catalog does not list opens nothing.
    const int row = catalog->FDQuery1->find(QStringLiteral("code"), code);
    if (row < 0)
        return;
    catalog->FDQuery1->setCurrentRow(row);
    // The cashier goes on ringing up: the product shows beside the till
    // program, which keeps the keyboard.
    TInfoForm *info = m_windows.infoForm;
    const bool quiet = info && !info->testAttribute(Qt::WA_ShowWithoutActivating);
    if (quiet)
        info->setAttribute(Qt::WA_ShowWithoutActivating, true);
    catalog->MainGridDblClick();
    if (quiet) {
        info->setAttribute(Qt::WA_ShowWithoutActivating, false);
        if (info->isVisible())
            m_platform.raiseWithoutActivation(info);
    }
    // Opening drops the catalog's pause: the panes that follow a settled row
    // are brought to the product here.
    GetAnalog(code, SelectedAnalogKind());
    if (!catalog->FDQueryNomenklatura->isEmpty())
        FillPanelFromNomenklatura(true);
}

void TMainForm::StartTillWatcher() {
    auto *watcher = new TThreadQuery(configFileName());
    if (watcher->tillFile().isEmpty()) {
        delete watcher;
        return;
    }
    watcher->setHandOff(this, [this](const QString &tillCode) {
        try {
            newLinein1C(tillCode);
        } catch (...) {
            reportError(std::current_exception(),
                        QStringLiteral("Товар, пробитый на кассе, не открыт."));
        }
    });
    tillWatcher = watcher;
    tillWatcher->start(QThread::LowPriority);
}

void TMainForm::StopTillWatcher() {
    if (!tillWatcher)
        return;
    tillWatcher->stop();
    delete tillWatcher;
    tillWatcher = nullptr;
}
