/*
 * Runs the average cheque report in a window: two date pickers give the period, a button sends the
 * statement to the central worker, and the rows that come back stand in one query shared by the
 * grid and the chart. Button1Click starts a load; once it succeeds, FillChart turns the rows into
 * bars and FormatAVG sets the column widths and footers. The constructor builds the controls once,
 * and setVisible adds the steps that belong to showing and hiding. Escape and the close button
 * both end in close().
 */
#include "windows/FitTexts.h"
#include "windows/AverageCheque.h"

#include "app/Workstation.h"
#include "database/CentralConnection.h"

#include "windows/AverageChart.h"
#include "windows/ReportExport.h"
#include "windows/ReportFooter.h"
#include "windows/ReportLoad.h"
#include "windows/SalesStatements.h"

#include "database/Query.h"
#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/Session.h"
#include "ui/Look.h"

#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

using tovirel::grid::DBGrid;
using tovirel::grid::Footer;

TAverageChequeForm::TAverageChequeForm(tovirel::Workstation &workstation, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_workstation(workstation) {
    const tovirel::IniFile &config = workstation.config();
    // Both switches are read only here and default to on. What is switched off is never built and
    // its pointer stays null, so code that uses the chart or the export buttons later has to test
    // for that.
    const bool chart = config.readBool(tovirel::keys::kConf, tovirel::keys::kAverageChart, true);
    const bool exportable =
        config.readBool(tovirel::keys::kConf, tovirel::keys::kReportExport, true);
    // The chart stands at the grid's right, in width of its own.
    tovirel::setUpWindow(this, QStringLiteral("Средний чек"), QSize(chart ? 953 : 593, 369));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    GroupBox1 = new QGroupBox(QStringLiteral("Настройки"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedHeight(73);
    column->addWidget(GroupBox1);
    // The box has no layout to size its children, so a label takes the size of its text here.
    auto label = [](QWidget *box, const QString &text, QPoint at) {
        auto *l = new QLabel(text, box);
        l->move(at);
        l->adjustSize();
        return l;
    };
    auto picker = [](QWidget *box, const QRect &geometry, const QString &name) {
        auto *p = new QDateEdit(box);
        p->setCalendarPopup(true);
        p->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        p->setGeometry(geometry);
        p->setAccessibleName(name);
        return p;
    };
    Label1 = label(GroupBox1, QStringLiteral("Начало периода"), {40, 17});
    StartPeriod = picker(GroupBox1, {129, 11, 97, 21}, QStringLiteral("Начало периода"));
    StartPeriod->setObjectName(QStringLiteral("StartPeriod"));
    Label2 = label(GroupBox1, QStringLiteral("Конец периода"), {40, 41});
    EndPeriod = picker(GroupBox1, {129, 38, 97, 21}, QStringLiteral("Конец периода"));
    EndPeriod->setObjectName(QStringLiteral("EndPeriod"));

    // The grid keeps its 230 pixels at the top; the box takes what is left.
    GroupBox3 = new QGroupBox(this);
    column->addWidget(GroupBox3, 1);
    FDQuery1 = new tovirel::db::Query(workstation.central(), this);
    AvgGrid = new DBGrid(GroupBox3);
    AvgGrid->setObjectName(QStringLiteral("AvgGrid"));
    AvgGrid->setAccessibleName(QStringLiteral("Средний чек"));
    AvgGrid->setFixedHeight(230);
    auto *gridLayout = new QHBoxLayout(GroupBox3);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch factors are the two parts' widths in pixels: 593 for the grid and 360 for the
    // chart make the 953 of the window with a chart. A wider window shares its extra room in about
    // that ratio.
    gridLayout->addWidget(AvgGrid, 593, Qt::AlignTop);
    if (chart) {
        Chart = new tovirel::windows::AverageChart(GroupBox3);
        gridLayout->addWidget(Chart, 360);
    }
    // The first name has to match the column alias in the statement, or the caption finds no
    // column.
    AvgGrid->setTitle(QStringLiteral("СредняяСуммаЧека"), QStringLiteral("Средняя сумма чека"));
    AvgGrid->setDataset(FDQuery1);
    m_load = new tovirel::windows::ReportLoad(workstation, QStringLiteral("average cheque"),
                                              FDQuery1, AvgGrid);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setFixedHeight(49);
    column->addWidget(GroupBox2);
    Button1 = new QPushButton(QStringLiteral("Сформировать"), GroupBox2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(169, 16, 88, 25);
    // Push buttons in a QDialog are auto-default, so Enter in a date picker could otherwise press
    // one. The other buttons here are set the same way.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("Закрыть"), GroupBox2);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(312, 16, 97, 25);
    Button2->setAutoDefault(false);
    if (exportable) {
        Export = new tovirel::windows::ReportActions(this, AvgGrid, QStringLiteral("Средний чек"));
        PrintButton = new QPushButton(QStringLiteral("Печать"), GroupBox2);
        PrintButton->setObjectName(QStringLiteral("PrintButton"));
        PrintButton->setGeometry(414, 16, 84, 25);
        PrintButton->setAutoDefault(false);
        SaveButton = new QPushButton(QStringLiteral("Сохранить"), GroupBox2);
        SaveButton->setObjectName(QStringLiteral("SaveButton"));
        SaveButton->setGeometry(502, 16, 84, 25);
        SaveButton->setAutoDefault(false);
        connect(PrintButton, &QPushButton::clicked, Export, &tovirel::windows::ReportActions::print);
        connect(SaveButton, &QPushButton::clicked, Export, &tovirel::windows::ReportActions::save);
    }
    // Captions and buttons that need more than their places with this font.
    for (QWidget *box : {static_cast<QWidget *>(GroupBox1), static_cast<QWidget *>(GroupBox2)})
        tovirel::windows::keepFittedToTexts(box);

    connect(Button1, &QPushButton::clicked, this, &TAverageChequeForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TAverageChequeForm::Button2Click);
    connect(AvgGrid, &DBGrid::keyPress, this, &TAverageChequeForm::AvgGridKeyPress);
    // Only Escape gets as far as FormKeyPress, passed as the character 27 that it tests for; for
    // other keys the answer is false.
    new tovirel::KeyPreview(this, [this](QKeyEvent *event) {
        return event->key() == Qt::Key_Escape && FormKeyPress(QChar(27));
    });

    // Runs the layout now rather than at the first showing, so that the boxes already have their
    // places.
    column->activate();
    FormCreate();
}

TAverageChequeForm::~TAverageChequeForm() = default;

void TAverageChequeForm::FormCreate() {
    // Set at construction only: closing merely hides the window, so the next showing finds the
    // period picked last.
    StartPeriod->setDate(QDate::currentDate());
    EndPeriod->setDate(QDate::currentDate());
}

void TAverageChequeForm::setVisible(bool visible) {
    // Has to be read before the base call, after which isVisible() would already be true. Asking
    // again to show a visible window therefore neither moves nor raises it.
    const bool showing = visible && !isVisible();
    if (showing)
        FormShow();
    // Closed: a report on its way is no longer wanted.
    if (!visible && m_load)
        m_load->drop();
    QDialog::setVisible(visible);
    // Comes after the base call, since before it there is no window on the screen to raise.
    if (showing)
        m_workstation.platform().raiseWithoutActivation(this);
}

void TAverageChequeForm::FormShow() {
    tovirel::moveFrame(this, QPoint(1, 1));
}

void TAverageChequeForm::Button1Click() {
    // The footers belong to the report before; FormatAVG sets them again when the new rows are
    // there.
    AvgGrid->clearFooters();
    const QString apt = m_workstation.session().AptNumber();
    // The day after the last: the statement compares with "<". The picker's
    // last day has none the server can read ("10000-01-01" matches no row),
    // so there the end is that day's last moment.
    const QDate end = EndPeriod->date();
    // On the central worker: the window answers meanwhile, and a second
    // click supersedes the first.
    m_load->run(tovirel::windows::sql::averageCheque(),
                {{QStringLiteral("Apt"), apt},
                 {QStringLiteral("StartDate"),
                  StartPeriod->date().toString(QStringLiteral("yyyy-MM-dd"))},
                 {QStringLiteral("EndDate"),
                  end < QDate(9999, 12, 31)
                      ? end.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))
                      : QStringLiteral("9999-12-31 23:59:59.999999")}},
                [this] {
                    // Reached only when the load succeeds; both calls read FDQuery1, so they have
                    // to wait for its rows.
                    FillChart();
                    FormatAVG();
                },
                [this](const tovirel::db::DbError &e) {
                    tovirel::showDbError(this, e, tovirel::db::DbError::Execute);
                });
    // The chart empties with the grid.
    FillChart();
}

bool TAverageChequeForm::loading() const {
    return m_load->loading();
}

// Builds the list of days anew each time. A query that is closed or has fewer than two columns
// gives an empty list, for which the chart draws its "no data" text instead of the old bars.
void TAverageChequeForm::FillChart() {
    if (!Chart)
        return;
    QList<tovirel::windows::AverageChart::Day> days;
    const QAbstractItemModel *model = AvgGrid->model();
    if (FDQuery1->isOpen() && model && FDQuery1->fieldCount() >= 2) {
        // One row number serves both the grid's model, for the label as displayed, and the query,
        // for the unformatted value, so the two must keep the same order. A value that does not
        // convert to a number becomes 0 and still counts as a day in the chart's mean.
        for (int r = 0; r < FDQuery1->recordCount(); ++r)
            days.append({model->data(model->index(r, 0), Qt::DisplayRole).toString(),
                         FDQuery1->value(r, 1).toDouble()});
    }
    Chart->setDays(std::move(days));
}

void TAverageChequeForm::Button2Click() {
    close();
}

bool TAverageChequeForm::FormKeyPress(QChar key) {
    if (key != QChar(27))
        return false;
    close();
    return true;
}

void TAverageChequeForm::AvgGridKeyPress(QChar key) {
    if (key == QChar(27))
        close();
}

void TAverageChequeForm::FormatAVG() {
    // Without rows there is nothing to average: the footers cleared by the click stay away.
    if (FDQuery1->isEmpty())
        return;
    try {
        // Two shares of 0.45 leave a tenth of the width free.
        AvgGrid->setColumnWidthAt(0, AvgGrid->widthFraction(0.45));
        AvgGrid->setColumnWidthAt(1, AvgGrid->widthFraction(0.45));
        AvgGrid->setFooter(0, tovirel::reportTextFooter(
                                  QStringLiteral("Средний чек за выбранный период")));
        // The plain mean of the days shown, whatever their numbers of cheques.
        AvgGrid->setFooter(1, tovirel::reportTotalFooter(Footer::Value::Avg));
    } catch (...) {
        // A layout that does not fit the result leaves the grid as it is.
    }
}
