#include "windows/splash.h"

TInfoSplash::TInfoSplash(tovirel::Windows &windows, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_entry(windows.infoSplash, this) {
    tovirel::setUpWindow(this, QString(), QSize(402, 90));
}

TInfoSplash::~TInfoSplash() = default;
