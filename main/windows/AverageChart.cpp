/*
 * Paints a list of daily values as vertical bars, with a dashed line at their mean. setDays
 * replaces the list and asks for a repaint; paintEvent then works out the whole picture anew from
 * the list and the widget's size, font and palette, so no geometry is kept between paints. Bars,
 * value texts and the mean line share one vertical scale, yOf, and so agree with each other.
 */
#include "windows/AverageChart.h"

#include "grid/DBGrid.h"
#include "logic/RegionalFormat.h"
#include "windows/ListLooks.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tovirel::windows {

AverageChart::AverageChart(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AvgChart"));
    setAccessibleName(QStringLiteral("Средний чек по дням"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void AverageChart::setDays(QList<Day> days) {
    m_days = std::move(days);
    update();
}

double AverageChart::mean() const {
    if (m_days.isEmpty())
        return 0;
    double sum = 0;
    for (const Day &d : m_days)
        sum += d.value;
    return sum / double(m_days.size());
}

void AverageChart::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    p.fillRect(rect(), pal.base());
    const QColor ink = pal.color(QPalette::Text);
    const QFontMetrics fm(font());
    const int line = fm.height();

    // One text line and 8 pixels stay free above for the mean's caption and below for the day
    // labels.
    const QRect plot = rect().adjusted(8, line + 8, -8, -(line + 8));
    p.setPen(ink);
    if (m_days.isEmpty() || plot.width() < 10 || plot.height() < 10) {
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Нет данных"));
        return;
    }
    double top = 0;
    for (const Day &d : m_days)
        top = std::max(top, d.value);
    // Without a value above zero the scale would divide by zero; 1 leaves flat bars on the axis.
    if (top <= 0)
        top = 1;
    top *= 1.1; // room for the values above the tallest bar

    // Pixel row of a value, counted up from the plot's bottom; negatives sit on the axis. With a
    // tallest day of 500, top is 550, so in a plot 220 high a value of 250 stands 100 pixels up.
    auto yOf = [&](double v) {
        return plot.bottom() - int(std::lround(std::max(0.0, v) / top * plot.height()));
    };
    const int n = int(m_days.size());
    const double slot = double(plot.width()) / n;
    // A few days make broad bars, not a wall.
    const int barWidth = std::clamp(int(slot * 0.7), 2, 6 * line);
    const QColor bar = pal.color(QPalette::Highlight);
    // Labels only where they fit; every one of them when they all do.
    int widest = 0;
    for (const Day &d : m_days)
        widest = std::max(widest, fm.horizontalAdvance(d.label));
    // With the widest label 60 pixels and slots of 20, ceil(66 / 20) = 4: days 0, 4, 8 and so on
    // get texts.
    const int labelStep = std::max(1, int(std::ceil((widest + 6) / slot)));
    int labelsEnd = 0;
    for (int i = 0; i < n; ++i) {
        const int x = plot.left() + int(slot * i + (slot - barWidth) / 2);
        const int y = yOf(m_days.at(i).value);
        p.fillRect(QRect(x, y, barWidth, plot.bottom() - y), bar);
        const int centre = plot.left() + int(slot * i + slot / 2);
        if (i % labelStep == 0) {
            p.setPen(ink);
            const QString value = logic::textForm(QVariant(m_days.at(i).value));
            if (fm.horizontalAdvance(value) <= slot * labelStep)
                p.drawText(QRect(centre - int(slot * labelStep / 2), y - line - 1,
                                 int(slot * labelStep), line),
                           Qt::AlignCenter, value);
            // The first and last labels stay whole inside the widget.
            const int w = fm.horizontalAdvance(m_days.at(i).label) + 2;
            // The inner max keeps the upper bound from falling below 0, which std::clamp does not
            // allow.
            const int left = std::clamp(centre - w / 2, 0, std::max(0, width() - w));
            // A label pushed inwards by the clamp may run into the one before it, and is then left
            // out.
            if (left >= labelsEnd) {
                p.drawText(QRect(left, plot.bottom() + 3, w, line),
                           Qt::AlignHCenter | Qt::AlignTop, m_days.at(i).label);
                labelsEnd = left + w + 6;
            }
        }
    }
    p.setPen(QPen(ink, 1));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());

    // The mean in a red that reads on the look's base.
    const QColor red = readableOn(QColor(0xDC, 0x14, 0x14), pal.color(QPalette::Base));
    const int my = yOf(mean());
    p.setPen(QPen(red, 2, Qt::DashLine));
    p.drawLine(plot.left(), my, plot.right(), my);
    p.setPen(red);
    p.drawText(QRect(plot.left(), 2, plot.width(), line + 4), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Среднее: %1").arg(grid::DBGrid::formatNumber(mean(), QStringLiteral("0.00"))));
}

} // namespace tovirel::windows
