/*
 * Builds the sales report window and runs its report. A click on the build button picks one of
 * three statements, sends it with the pharmacy and the period through the report loader, and, once
 * the query holds the rows, sizes the columns and sets the totals. The balance check box steers
 * nearly everything: the statement, the dates, the set of column widths and the row colouring.
 * Since widths and colours read the box and not the loaded result, changing it has to empty the
 * query first.
 */
#include "windows/Sales.h"

#include "app/Workstation.h"
#include "database/CentralConnection.h"
#include "windows/FitTexts.h"
#include "windows/ListLooks.h"
#include "windows/ReportExport.h"
#include "windows/ReportFooter.h"
#include "windows/ReportLoad.h"
#include "windows/SalesStatements.h"

#include "database/Query.h"
#include "logic/SalesRules.h"
#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/Session.h"
#include "ui/Look.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using tovirel::grid::CellParams;
using tovirel::grid::DBGrid;
using tovirel::grid::Footer;

namespace {

// Must match the alias in the two summed statements letter for letter: the column's title and the
// row colouring both find the column by it.
const QString kProbableBalance = QStringLiteral("ВероятныйОстаток");
// $3232DC (blue-green-red) made a little lighter: on #DC3232 neither black
// nor white text reads much above 4.5 : 1 even in theory, and drawn it
// reads less; black on this red reads at 5.7 : 1.
const QColor kRunningOut(0xE8, 0x50, 0x50);

QDateEdit *datePicker(QWidget *parent, const QRect &geometry) {
    auto *picker = new QDateEdit(parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    picker->setGeometry(geometry);
    return picker;
}

// Sized to its text after placing, so only the top-left corner is given.
QLabel *label(QWidget *parent, const QString &text, QPoint at) {
    auto *l = new QLabel(text, parent);
    l->move(at);
    l->adjustSize();
    return l;
}

QPushButton *button(QWidget *parent, const QString &text, const QRect &geometry) {
    auto *b = new QPushButton(text, parent);
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The order matters: the loader needs the query and the grid, and FormCreate at the end needs both
// date pickers. The child objects belong to their Qt parents, so the destructor has nothing to
// delete.
TSalesForm::TSalesForm(tovirel::Workstation &workstation, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_workstation(workstation) {
    // This resize does not reach FormResize yet: Qt holds back a hidden widget's resize event
    // until it is shown, and by then the query that FormatAnalog reads exists.
    tovirel::setUpWindow(this, QStringLiteral("Продажи"), QSize(984, 500));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    GroupBox1 = new QGroupBox(QStringLiteral("Настройки"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedHeight(72);
    column->addWidget(GroupBox1);
    Label1 = label(GroupBox1, QStringLiteral("Начало периода"), {40, 17});
    StartPeriod = datePicker(GroupBox1, {129, 11, 97, 21});
    StartPeriod->setObjectName(QStringLiteral("StartPeriod"));
    StartPeriod->setAccessibleName(QStringLiteral("Начало периода"));
    Label2 = label(GroupBox1, QStringLiteral("Конец периода"), {40, 41});
    EndPeriod = datePicker(GroupBox1, {129, 38, 97, 21});
    EndPeriod->setObjectName(QStringLiteral("EndPeriod"));
    EndPeriod->setAccessibleName(QStringLiteral("Конец периода"));
    CheckBox1 = new QCheckBox(QStringLiteral("Считать вероятный остаток"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(248, 16, 162, 17);
    CheckBox1->setChecked(true);
    RadioGroup1 = new QGroupBox(QStringLiteral("Группировка"), GroupBox1);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(416, 7, 121, 52);
    RadioGroup1Items = new QButtonGroup(this);
    RadioGroup1Items->setObjectName(QStringLiteral("RadioGroup1Items"));
    auto *byBatch = new QRadioButton(QStringLiteral("По партии"), RadioGroup1);
    byBatch->setGeometry(8, 16, 110, 17);
    auto *byProduct = new QRadioButton(QStringLiteral("По номенклатуре"), RadioGroup1);
    byProduct->setGeometry(8, 33, 110, 17);
    // The ids are what Button1Click reads: 1 sums per product, and anything else sums per batch.
    RadioGroup1Items->addButton(byBatch, 0);
    RadioGroup1Items->addButton(byProduct, 1);
    byBatch->setChecked(true);

    GroupBox2 = new QGroupBox(this);
    // The only box with a stretch, so it takes the height left between the two fixed ones: 500 -
    // 72 - 60 = 368 at the starting size, before captions are fitted.
    column->addWidget(GroupBox2, 1);
    FDQuery1 = new tovirel::db::Query(workstation.central(), this);
    // A report on screen is the pharmacist's until the next "Сформировать":
    // Escape in the main window, or a lost link, closes the connection, not it.
    FDQuery1->setKeptOnDisconnect(true);
    SalesGrid = new DBGrid(GroupBox2);
    SalesGrid->setObjectName(QStringLiteral("SalesGrid"));
    SalesGrid->setAccessibleName(QStringLiteral("Продажи"));
    auto *gridLayout = new QVBoxLayout(GroupBox2);
    gridLayout->setContentsMargins(2, 2, 2, 2);
    gridLayout->addWidget(SalesGrid);
    // Replaces the run-together field name in the column's heading with readable words.
    SalesGrid->setTitle(kProbableBalance, QStringLiteral("Вероятный остаток"));
    SalesGrid->setDataset(FDQuery1);
    SalesGrid->setGetCellParams(
        [this](int row, int c, CellParams &p) { SalesGridGetCellParams(row, c, p); });
    // The pane name must stay this report's own, since the loader asks after and cancels its job
    // by that name alone.
    m_load = new tovirel::windows::ReportLoad(workstation, QStringLiteral("sales report"), FDQuery1,
                                              SalesGrid);

    GroupBox3 = new QGroupBox(this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setFixedHeight(60);
    column->addWidget(GroupBox3);
    Button1 = button(GroupBox3, QStringLiteral("Сформировать"), {97, 16, 88, 25});
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3 = button(GroupBox3, QStringLiteral("Загрузить новые"), {199, 16, 98, 25});
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2 = button(GroupBox3, QStringLiteral("Закрыть"), {312, 16, 97, 25});
    Button2->setObjectName(QStringLiteral("Button2"));
    // With the setting off, Export and both buttons stay null, so other code has to check them
    // before use.
    if (workstation.config().readBool(tovirel::keys::kConf, tovirel::keys::kReportExport, true)) {
        Export = new tovirel::windows::ReportActions(this, SalesGrid, QStringLiteral("Продажи"));
        PrintButton = button(GroupBox3, QStringLiteral("Печать"), {440, 16, 97, 25});
        PrintButton->setObjectName(QStringLiteral("PrintButton"));
        SaveButton = button(GroupBox3, QStringLiteral("Сохранить"), {550, 16, 97, 25});
        SaveButton->setObjectName(QStringLiteral("SaveButton"));
        connect(PrintButton, &QPushButton::clicked, Export, &tovirel::windows::ReportActions::print);
        connect(SaveButton, &QPushButton::clicked, Export, &tovirel::windows::ReportActions::save);
    }

    // clicked comes from the user only; the setChecked above does not emit it. The matching state
    // of the date pickers is therefore set by FormShow at the first showing.
    connect(CheckBox1, &QCheckBox::clicked, this, &TSalesForm::CheckBox1Click);
    connect(Button1, &QPushButton::clicked, this, &TSalesForm::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TSalesForm::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &TSalesForm::Button2Click);
    // Keys other than Escape fail the comparison and never reach FormKeyPress; 27 is the character
    // code of Escape.
    new tovirel::KeyPreview(this, [this](QKeyEvent *event) {
        return event->key() == Qt::Key_Escape && FormKeyPress(QChar(27));
    });

    // Captions and buttons that need more than their places with this font.
    for (QWidget *box : {GroupBox1, GroupBox3})
        tovirel::windows::keepFittedToTexts(box);
    column->activate();
    FormCreate();
}

TSalesForm::~TSalesForm() = default;

void TSalesForm::FormCreate() {
    StartPeriod->setDate(QDate::currentDate());
    EndPeriod->setDate(QDate::currentDate());
    tovirel::moveFrame(this, QPoint(1, 1));
}

void TSalesForm::setVisible(bool visible) {
    // Taken before the base call, after which isVisible would already be true and a first showing
    // could not be told from a repeated one.
    const bool showing = visible && !isVisible();
    if (showing)
        FormShow();
    // Closed: a report on its way is no longer wanted.
    if (!visible && m_load)
        m_load->drop();
    QWidget::setVisible(visible);
    // On top of the stay-on-top windows, and the window the pharmacist works in.
    if (showing) {
        m_workstation.platform().raiseWithoutActivation(this);
        activateWindow();
    }
}

// The window is hidden, not destroyed, between uses, so each showing puts it back in its corner.
// With the box checked the dates are also renewed: a window closed one evening and opened the next
// morning asks for the new day. With it unchecked, the chosen period is left alone.
void TSalesForm::FormShow() {
    tovirel::moveFrame(this, QPoint(1, 1));
    // The probable balance is today's sales against today's stock.
    if (CheckBox1->isChecked()) {
        StartPeriod->setDate(QDate::currentDate());
        EndPeriod->setDate(QDate::currentDate());
        StartPeriod->setEnabled(false);
        EndPeriod->setEnabled(false);
    }
}

void TSalesForm::CheckBox1Click() {
    // A report on its way was asked for the other choice.
    m_load->drop();
    // The old rows must go with the old choice: a result of salesLines has six columns, while
    // FormatAnalog would now set widths for seven, and the other way round.
    FDQuery1->close();
    SalesGrid->clearFooters();
    const bool probable = CheckBox1->isChecked();
    if (probable) {
        StartPeriod->setDate(QDate::currentDate());
        EndPeriod->setDate(QDate::currentDate());
    }
    // Unchecking only unlocks the pickers; they keep today's date until the user picks another.
    // Grouping is locked instead, as salesLines does not group.
    StartPeriod->setEnabled(!probable);
    EndPeriod->setEnabled(!probable);
    RadioGroup1->setEnabled(probable);
}

// Dates go as text in year-month-day order, unlike the day-first form of the pickers. The start
// carries 00:00:00 and the end 23:59:59, so the same date in both pickers still spans a day. The
// callbacks may hold a bare this because the loader is destroyed with this form's grid and checks
// that it still exists before calling them.
void TSalesForm::Button1Click() {
    namespace st = tovirel::windows::sql;
    // The grouping counts only while the box is checked; unchecked, the plain lines are read
    // whatever the radio buttons say.
    const QStringList lines = !CheckBox1->isChecked()        ? st::salesLines()
                              : RadioGroup1Items->checkedId() == 1 ? st::salesByProduct()
                                                                   : st::salesByBatch();
    // The run empties the grid at once, and without this the last report's totals would stand
    // under no rows. FormatAnalog sets them again when the new rows are bound.
    SalesGrid->clearFooters();
    const QString apt = m_workstation.session().AptNumber();
    // On the central worker: the window answers meanwhile, and a second
    // click supersedes the first.
    m_load->run(lines,
                {{QStringLiteral("Apt"), apt},
                 {QStringLiteral("StartDate"),
                  StartPeriod->date().toString(QStringLiteral("yyyy-MM-dd")) +
                      QStringLiteral(" 00:00:00")},
                 {QStringLiteral("EndDate"),
                  EndPeriod->date().toString(QStringLiteral("yyyy-MM-dd")) +
                      QStringLiteral(" 23:59:59")}},
                [this] { FormatAnalog(); },
                [this](const tovirel::db::DbError &e) {
                    // Shown as a failed query whatever kind the error itself carries, so a lost
                    // connection gets the same prefix.
                    tovirel::showDbError(this, e, tovirel::db::DbError::Execute);
                });
}

bool TSalesForm::loading() const {
    return m_load->loading();
}

// Leaves the query and the grid alone; the report on screen changes with the next Button1Click.
void TSalesForm::Button3Click() {
    m_workstation.wakeLoader();
}

// Closing hides the window through setVisible, which also drops a report still on its way. Escape
// takes the same path.
void TSalesForm::Button2Click() {
    close();
}

bool TSalesForm::FormKeyPress(QChar key) {
    if (key != QChar(27))
        return false;
    close();
    return true;
}

void TSalesForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    FormResize();
}

// Column widths are fractions of the grid's width, so they are worked out afresh at each resize.
void TSalesForm::FormResize() {
    FormatAnalog();
}

// Runs when rows are bound and at each resize, so it must bear repeating: it sets the same footers
// and widths over again. A result without rows gets neither.
void TSalesForm::FormatAnalog() {
    if (FDQuery1->isEmpty())
        return;
    try {
        // One fraction per column in the order of the SELECT list: seven with the probable
        // balance, six without. They add up to 0.92 and 0.90, leaving a little of the width free.
        // A column added to a statement needs its fraction here and a higher loop bound.
        static const double probable[] = {0.25, 0.26, 0.05, 0.08, 0.10, 0.06, 0.12};
        static const double lines[] = {0.35, 0.35, 0.05, 0.05, 0.05, 0.05};
        if (CheckBox1->isChecked()) {
            for (int i = 0; i < 7; ++i)
                SalesGrid->setColumnWidthAt(i, SalesGrid->widthFraction(probable[i]));
        } else {
            for (int i = 0; i < 6; ++i)
                SalesGrid->setColumnWidthAt(i, SalesGrid->widthFraction(lines[i]));
        }
        // Columns count from 0, and the first five are the same in all three statements: the
        // caption stands under the price (2), the sums under the quantity (3) and the amount (4).
        SalesGrid->setFooter(2, tovirel::reportTextFooter(QStringLiteral("Итого:")));
        SalesGrid->setFooter(3, tovirel::reportTotalFooter(Footer::Value::Sum));
        SalesGrid->setFooter(4, tovirel::reportTotalFooter(Footer::Value::Sum));
    } catch (...) {
        // A layout that does not fit the result leaves the grid as it is.
    }
}

// The column is ignored, so each cell of a row gets the same answer and the mark runs across the
// whole row.
void TSalesForm::SalesGridGetCellParams(int row, int, CellParams &params) {
    if (!CheckBox1->isChecked() || !FDQuery1->isOpen())
        return;
    // Negative when the result has no such field; the row is then left uncoloured.
    const int column = FDQuery1->fieldIndex(kProbableBalance);
    if (column < 0)
        return;
    // The value is the stock less the quantity sold, worked out by the server: 5 in stock and 4
    // sold give 1. A batch without a stock row comes out of the left join as NULL, and that is
    // passed to the rule as well.
    if (tovirel::logic::aboutToRunOut(FDQuery1->value(row, column)))
        tovirel::windows::setRowColour(params, kRunningOut, SalesGrid);
}
