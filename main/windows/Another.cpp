#include "windows/Another.h"

TAnotherApt::TAnotherApt(tovirel::Windows &windows, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::Tool | Qt::WindowStaysOnTopHint),
      m_entry(windows.anotherApt, this) {
    tovirel::setUpWindow(this, QStringLiteral("Остатки других аптек"), QSize(594, 440));
}

TAnotherApt::~TAnotherApt() = default;
