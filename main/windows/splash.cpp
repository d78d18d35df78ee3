#include "windows/splash.h"

#include "ui/Look.h"

TInfoSplash *InfoSplash = nullptr;

TInfoSplash::TInfoSplash(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    InfoSplash = this;
    setFont(tovirel::windowFont());
    resize(402, 90);
}

TInfoSplash::~TInfoSplash() {
    if (InfoSplash == this)
        InfoSplash = nullptr;
}
