#include "windows/Info.h"

TInfoForm::TInfoForm(tovirel::Windows &windows, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_entry(windows.infoForm, this) {
    tovirel::setUpWindow(this, QStringLiteral("Подробная информация"), QSize(498, 588));
}

TInfoForm::~TInfoForm() = default;
