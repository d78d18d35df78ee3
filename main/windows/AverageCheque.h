#pragma once

#include "grid/DBGrid.h"
#include "windows/Window.h"

#include <QDialog>

class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;

namespace tovirel {
class Workstation;
namespace db {
class Query;
}
namespace windows {
class AverageChart;
class ReportActions;
class ReportLoad;
} // namespace windows
} // namespace tovirel

// The average cheque report: the mean cheque of each day of a period and,
// under it, the mean of those days. Opened modally; created once, hidden,
// at start; closing it hides it, and the last report stays in the grid.
class TAverageChequeForm : public QDialog {
    Q_OBJECT
public:
    explicit TAverageChequeForm(tovirel::Workstation &workstation, QWidget *parent = nullptr);
    ~TAverageChequeForm() override;

    void FormCreate();
    void FormShow();
    // Sends the report's statement to the central worker; the grid and the
    // chart take the rows when they come.
    void Button1Click();
    // The report asked for has not come yet.
    bool loading() const;
    void Button2Click();
    // True when the key was Escape and has been handled.
    bool FormKeyPress(QChar key);
    void AvgGridKeyPress(QChar key);
    void FormatAVG();
    // The chart follows the grid's rows.
    void FillChart();

    // Showing runs FormShow first, as the window is about to appear.
    void setVisible(bool visible) override;

private:
    tovirel::db::Query *FDQuery1 = nullptr;
    tovirel::windows::ReportActions *Export = nullptr;
    // Controls.
    // Печать and Сохранить; absent when [Conf] reportExport=0.
    QPushButton *PrintButton = nullptr;
    QPushButton *SaveButton = nullptr;
    QGroupBox *GroupBox1 = nullptr; // Настройки
    QLabel *Label1 = nullptr;
    QDateEdit *StartPeriod = nullptr;
    QLabel *Label2 = nullptr;
    QDateEdit *EndPeriod = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    tovirel::grid::DBGrid *AvgGrid = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QPushButton *Button1 = nullptr; // Сформировать
    QPushButton *Button2 = nullptr; // Закрыть
    // The days as bars beside the grid; absent when [Conf] averageChart=0.
    tovirel::windows::AverageChart *Chart = nullptr;

    tovirel::Workstation &m_workstation;
    tovirel::windows::ReportLoad *m_load = nullptr;
};
