#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace tovirel::windows {

// The average cheque at a glance: one bar per day, its height the day's
// mean cheque, and the period's mean (the plain mean of the days, as the
// table's total) as a dashed line across. Drawn in the look's colours.
class AverageChart : public QWidget {
    Q_OBJECT
public:
    struct Day {
        QString label; // as the table shows the day
        double value = 0;
    };

    explicit AverageChart(QWidget *parent = nullptr);

    void setDays(QList<Day> days);
    const QList<Day> &days() const { return m_days; }
    // The mean of the days, 0 without days.
    double mean() const;

    QSize sizeHint() const override { return {340, 230}; }
    QSize minimumSizeHint() const override { return {200, 150}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Day> m_days;
};

} // namespace tovirel::windows
