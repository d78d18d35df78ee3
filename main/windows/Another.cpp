#include "windows/Another.h"

#include "ui/Look.h"

TAnotherApt *AnotherApt = nullptr;

TAnotherApt::TAnotherApt(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::Tool | Qt::WindowStaysOnTopHint) {
    AnotherApt = this;
    setWindowTitle(QStringLiteral("Остатки других аптек"));
    setFont(tovirel::windowFont());
    resize(594, 440);
}

TAnotherApt::~TAnotherApt() {
    if (AnotherApt == this)
        AnotherApt = nullptr;
}
