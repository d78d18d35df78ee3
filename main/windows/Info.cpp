/*
 * Fills a small window with one product's details and afterwards adds whether other pharmacies
 * stock it. A fill writes the rows into the single record behind the grid, places and shows the
 * window, then starts a delay; when that ends, a read for the workstation's current product is
 * queued on the central runner. Its callback updates the same record and hands the rows to the
 * other pharmacies' window, whose query the click handler later consults. The record is made by
 * FormCreate and has to exist before the first fill.
 */
#include "windows/Info.h"

#include "app/Workstation.h"
#include "database/MemRecord.h"
#include "database/Query.h"
#include "database/StatementRunner.h"
#include "grid/DBGrid.h"
#include "grid/VertGrid.h"
#include "logic/OtherPharmacies.h"
#include "platform/Platform.h"
#include "settings/Session.h"
#include "ui/Application.h"
#include "ui/Look.h"
#include "windows/Another.h"
#include "windows/InfoStatements.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <memory>

using namespace tovirel;

namespace {

// Also the record's field name: FormCreate defines it, the look-up writes under it and the click
// handler recognises the row by it.
const QString kOthers = QStringLiteral("Наличие в других:");
// The key that ties read, pending and cancel to the same look-up on the central runner.
const QString kOthersPane = QStringLiteral("other pharmacies");
const QString kNotChecked = QStringLiteral("Наличие товара в других аптеках не проверено.");

} // namespace

TInfoForm::TInfoForm(Workstation &workstation, TAnotherApt &another, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_workstation(workstation),
      m_another(another) {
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
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1500);
    connect(Timer1, &QTimer::timeout, this, &TInfoForm::Timer1Timer);
    connect(DBVertGridEh1, &grid::VertGrid::cellClick, this, &TInfoForm::DBVertGridEh1CellClick);

    m_workstation.setDetailsWindow(this);
    // The product code in the signal is ignored, because the look-up asks the workstation for the
    // current product when the timer fires.
    connect(&m_workstation, &Workstation::productOpened, this,
            [this](const QString &, const QList<logic::DetailRow> &rows, bool quietly) {
                FillPrepInfo(rows, quietly);
            });
    connect(&m_workstation, &Workstation::mainFrameChanged, this,
            [this](const QRect &frame) { placeCompanion(this, frame, -2); });
    connect(&m_workstation, &Workstation::mainWindowPutAwayByEscape, this, [this] {
        dropLookUp();
        hide();
    });
    // The other pharmacies' Escape is the way back here.
    connect(&m_another, &TAnotherApt::escaped, this, [this] { show(); });

    new KeyPreview(this, [this](QKeyEvent *event) {
        return event->key() == Qt::Key_Escape && FormKeyPress(QChar(27));
    });
    FormCreate();
}

TInfoForm::~TInfoForm() = default;

void TInfoForm::FormCreate() {
    CDS = new db::MemRecord(this);
    // FillPrepInfo writes by these labels, so the labels of incoming rows have to match them
    // exactly, colon included.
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

void TInfoForm::placeBesideMain(QWidget *window) {
    // With no main window there is nothing to stand against, and the window keeps its place.
    if (const QWidget *main = m_workstation.mainWindow())
        placeCompanion(window, main->frameGeometry(), -2);
}

void TInfoForm::FillPrepInfo(const QList<logic::DetailRow> &rows, bool quietly) {
    placeBesideMain(this);
    CDS->edit();
    for (const logic::DetailRow &r : rows)
        CDS->setValue(r.label, r.value);
    CDS->post();
    // Read before the attribute is touched: true means this call sets it for its own show and must
    // clear it afterwards. If it was set already, it is left alone and the extra raise is skipped.
    const bool quiet = quietly && !testAttribute(Qt::WA_ShowWithoutActivating);
    // A till report leaves the keyboard with the till: not asking for
    // activation is not enough where the window manager activates every
    // window it maps (Wine on X11). The pharmacist's own opening, or a click
    // into the window, allows activation again.
    if (quietly)
        watchForClick();
    // Has to precede show(), so that the window is already barred from activation when it is
    // mapped.
    m_workstation.platform().setActivatable(this, !quietly);
    if (quiet)
        setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    // The attribute matters while the window is being shown; left on, it would also keep a later
    // ordinary show() from activating the window.
    if (quiet) {
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        m_workstation.platform().raiseWithoutActivation(this);
    }
    // A window shown for the first time learns its frame only now; the
    // height is the frame's.
    placeBesideMain(this);
    StartTimer1();
}

// The filter sits on the application because a press inside the window goes to a child such as the
// grid, and a filter on the window alone could miss it. The flag keeps repeated quiet fills from
// installing it again.
void TInfoForm::watchForClick() {
    if (!m_watchingForClick) {
        m_watchingForClick = true;
        qApp->installEventFilter(this);
    }
}

// Sees the events of the whole application, so it checks that the receiver is a widget before the
// cast and then that its top-level window is this one. The first such press removes the filter;
// the press itself is passed on, so a click on a row still reaches the grid.
bool TInfoForm::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        qApp->removeEventFilter(this);
        m_watchingForClick = false;
        m_workstation.platform().setActivatable(this, true);
        activateWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void TInfoForm::StartTimer1() {
    // With fills at 0 s and 1 s the timer still fires at 1.5 s, for the product current by then;
    // restarting it would move that to 2.5 s.
    if (!Timer1->isActive())
        Timer1->start();
}

void TInfoForm::Timer1Timer() {
    // QTimer repeats by default; stopping it makes this a single shot and lets the next fill start
    // a new delay.
    Timer1->stop();
    // Catches what fails while the statement is built or queued, since exceptions must not leave a
    // slot; errors of the read itself arrive in the callback.
    try {
        FindinAnotherApt(m_workstation.currentProduct());
    } catch (...) {
        reportError(std::current_exception(), kNotChecked);
    }
}

void TInfoForm::FindinAnotherApt(const QString &code) {
    if (code.isEmpty())
        return;
    // The statement uses apt twice: to leave the own pharmacy out and to find its group for the
    // sorting.
    const db::Statement statement{
        windows::sql::otherPharmacies(),
        {{QStringLiteral("code"), code},
         {QStringLiteral("apt"), m_workstation.session().AptNumber()},
         {QStringLiteral("apt_name"), logic::namePattern(m_workstation.ownName())}}};
    // The product shown when the look-up was asked: once another is shown,
    // the answer is not its own.
    const QString shown = m_workstation.currentProduct();
    // Shared by the job that fills the rows and the callback that reads them, as both outlive this
    // call.
    auto rows = std::make_shared<db::Rows>();
    // Turns null if the window is destroyed before the answer comes.
    QPointer<TInfoForm> self(this);
    m_workstation.centralRunner()->read(
        kOthersPane,
        [rows, statement](db::Connection &link) { db::readRows(link, statement, rows.get()); },
        [self, rows, statement, shown](const std::optional<db::DbError> &error) {
            // If A was asked for and B is current when the answer arrives, it is dropped whole, an
            // error included.
            if (!self || self->m_workstation.currentProduct() != shown)
                return;
            try {
                // Rethrown so that a failed read and a failure while taking the rows end in the
                // same report.
                if (error)
                    throw *error;
                db::Query *q = self->m_another.AnotherAptQuery;
                // Comes before the record is edited, so a throw here leaves the record as it was.
                q->adoptAnswer(statement, *rows);

                db::MemRecord *record = self->CDS;
                record->edit();
                if (q->isEmpty()) {
                    record->setValue(kOthers, QStringLiteral("В других аптеках отсутствует"));
                    record->post();
                } else {
                    record->setValue(kOthers, QStringLiteral("Есть в других аптеках!!"));
                    record->post();
                    self->m_another.FormatTable();
                }
            } catch (...) {
                reportError(std::current_exception(), kNotChecked);
            }
        });
}

bool TInfoForm::lookingUp() const {
    return m_workstation.centralRunner()->pending(kOthersPane);
}

void TInfoForm::dropLookUp() {
    m_workstation.centralRunner()->cancel(kOthersPane);
}

void TInfoForm::DBVertGridEh1CellClick(int row) {
    TAnotherApt *another = &m_another;
    // Matched by field name, not by row number, so reordering the fields does not break the click.
    if (CDS->fieldName(row) != kOthers || another->AnotherAptQuery->isEmpty())
        return;
    hide();
    // In this window's place against the main window, whether or not the
    // main window has moved since the other window was last placed.
    placeBesideMain(another);
    another->show();
    // Its frame is known once shown; its Escape is the way back here.
    placeBesideMain(another);
    another->activateWindow();
}

bool TInfoForm::FormKeyPress(QChar key) {
    if (key != QChar(27))
        return false;
    dropLookUp();
    hide();
    return true;
}
