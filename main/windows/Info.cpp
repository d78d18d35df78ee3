#include "windows/Info.h"

#include "database/MemRecord.h"
#include "database/Query.h"
#include "grid/DBGrid.h"
#include "grid/VertGrid.h"
#include "logic/OtherPharmacies.h"
#include "settings/Session.h"
#include "ui/Application.h"
#include "ui/Look.h"
#include "windows/Another.h"
#include "windows/Config.h"
#include "windows/InfoStatements.h"
#include "windows/Main.h"
#include "windows/OwnPharmacy.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

using namespace tovirel;

namespace {

const QString kOthers = QStringLiteral("Наличие в других:");

} // namespace

TInfoForm::TInfoForm(Windows &windows, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_windows(windows),
      m_entry(windows.infoForm, this) {
    setUpWindow(this, QStringLiteral("Подробная информация"), QSize(498, 588));
    setAccessibleName(QStringLiteral("Подробная информация"));

    GroupBox1 = new QGroupBox(QStringLiteral("Инормация"), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GroupBox1);
    DBVertGridEh1 = new grid::VertGrid(GroupBox1);
    DBVertGridEh1->setObjectName(QStringLiteral("DBVertGridEh1"));
    DBVertGridEh1->setAccessibleName(QStringLiteral("Инормация"));
    DBVertGridEh1->setLabelWidth(140);
    DBVertGridEh1->setRowHeight(40);
    auto *boxLayout = new QVBoxLayout(GroupBox1);
    boxLayout->addWidget(DBVertGridEh1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1500);
    connect(Timer1, &QTimer::timeout, this, &TInfoForm::Timer1Timer);
    connect(DBVertGridEh1, &grid::VertGrid::cellClick, this, &TInfoForm::DBVertGridEh1CellClick);

    TMainForm *main = windows.mainForm;
    if (main)
        ownPharmacy = new OwnPharmacy(
            main->session(), windows.configForm ? windows.configForm->FDQuery1 : nullptr, this);

    new KeyPreview(this, [this](QKeyEvent *event) {
        return event->key() == Qt::Key_Escape && FormKeyPress(QChar(27));
    });
    FormCreate();
}

TInfoForm::~TInfoForm() = default;

void TInfoForm::FormCreate() {
    CDS = new db::MemRecord(this);
    CDS->defineFields({
        {QStringLiteral("Категория:"), 0},
        {QStringLiteral("Дозировка:"), 0},
        {QStringLiteral("Цена:"), 10},
        {QStringLiteral("Остаток:"), 15},
        {kOthers, 40},
        {QStringLiteral("Рецептурный:"), 30},
        {QStringLiteral("Срок годности:"), 15},
        {QStringLiteral("Некондиция:"), 100},
        {QStringLiteral("Деление:"), 30},
        {QStringLiteral("Акция:"), 0},
        {QStringLiteral("Маркетинг:"), 250},
    });
    DBVertGridEh1->setRecord(CDS);
}

void TInfoForm::StartTimer1() {
    if (!Timer1->isActive())
        Timer1->start();
}

void TInfoForm::Timer1Timer() {
    Timer1->stop();
    try {
        FindinAnotherApt(m_windows.mainForm ? m_windows.mainForm->prep_code : QString());
    } catch (...) {
        reportError(std::current_exception(),
                    QStringLiteral("Наличие товара в других аптеках не проверено."));
    }
}

void TInfoForm::FindinAnotherApt(const QString &code) {
    if (code.isEmpty() || !m_windows.anotherApt || !m_windows.mainForm)
        return;
    db::Query *q = m_windows.anotherApt->AnotherAptQuery;
    q->clearSql();
    for (const QString &line : windows::sql::otherPharmacies())
        q->addSql(line);
    q->setParam(QStringLiteral("code"), code);
    q->setParam(QStringLiteral("apt"), m_windows.mainForm->session().AptNumber());
    q->setParam(QStringLiteral("apt_name"),
                logic::namePattern(ownPharmacy ? ownPharmacy->name() : QString()));
    q->open();

    CDS->edit();
    if (q->isEmpty()) {
        CDS->setValue(kOthers, QStringLiteral("В других аптеках отсутствует"));
        CDS->post();
    } else {
        CDS->setValue(kOthers, QStringLiteral("Есть в других аптеках!!"));
        CDS->post();
        m_windows.anotherApt->FormatTable();
    }
}

void TInfoForm::DBVertGridEh1CellClick(int row) {
    TAnotherApt *another = m_windows.anotherApt;
    if (!another || CDS->fieldName(row) != kOthers || another->AnotherAptQuery->isEmpty())
        return;
    hide();
    // In this window's place against the main window, whether or not the
    // main window has moved since the other window was last placed.
    if (m_windows.mainForm)
        placeCompanion(another, m_windows.mainForm->frameGeometry(), -2);
    another->show();
    // Its frame is known once shown; its Escape is the way back here.
    if (m_windows.mainForm)
        placeCompanion(another, m_windows.mainForm->frameGeometry(), -2);
    another->activateWindow();
}

bool TInfoForm::FormKeyPress(QChar key) {
    if (key != QChar(27))
        return false;
    hide();
    return true;
}
