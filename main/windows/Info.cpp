#include "windows/Info.h"

#include "ui/Look.h"

TInfoForm *InfoForm = nullptr;

TInfoForm::TInfoForm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    InfoForm = this;
    setWindowTitle(QStringLiteral("Подробная информация"));
    setFont(tovirel::windowFont());
    resize(498, 588);
}

TInfoForm::~TInfoForm() {
    if (InfoForm == this)
        InfoForm = nullptr;
}
