#pragma once

#include "grid/DBGrid.h"
#include "windows/Window.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QResizeEvent;

namespace tovirel {
class Workstation;
namespace db {
class Query;
}
namespace windows {
class ReportActions;
class ReportLoad;
} // namespace windows
} // namespace tovirel

// The sales report: this pharmacy's cheque lines of a period, by default
// today's summed per batch against the stock, with the batches about to run
// out marked. Created once, hidden, at start; closing it hides it, and the
// last report stays in the grid until the next one is built.
class TSalesForm : public QWidget {
    Q_OBJECT
public:
    explicit TSalesForm(tovirel::Workstation &workstation, QWidget *parent = nullptr);
    ~TSalesForm() override;

    void FormCreate();
    void FormShow();
    void CheckBox1Click();
    // Sends the report's statement to the central worker; the grid takes
    // the rows when they come.
    void Button1Click();
    // The report asked for has not come yet.
    bool loading() const;
    void Button3Click();
    void Button2Click();
    // True when the key was Escape and has been handled.
    bool FormKeyPress(QChar key);
    void FormResize();
    void SalesGridGetCellParams(int row, int column, tovirel::grid::CellParams &params);
    void FormatAnalog();

    // Showing runs FormShow first, as the window is about to appear.
    void setVisible(bool visible) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QButtonGroup *RadioGroup1Items = nullptr; // 0 По партии, 1 По номенклатуре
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
    QCheckBox *CheckBox1 = nullptr; // Считать вероятный остаток
    QGroupBox *RadioGroup1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    tovirel::grid::DBGrid *SalesGrid = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QPushButton *Button1 = nullptr; // Сформировать
    QPushButton *Button3 = nullptr; // Загрузить новые
    QPushButton *Button2 = nullptr; // Закрыть

    tovirel::Workstation &m_workstation;
    tovirel::windows::ReportLoad *m_load = nullptr;
};
