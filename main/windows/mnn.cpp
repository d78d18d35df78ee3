#include "windows/mnn.h"

#include "ui/Look.h"

TMnnForm *MnnForm = nullptr;

TMnnForm::TMnnForm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    MnnForm = this;
    setWindowTitle(QStringLiteral("МНН"));
    setFont(tovirel::windowFont());
    resize(382, 711);
}

TMnnForm::~TMnnForm() {
    if (MnnForm == this)
        MnnForm = nullptr;
}
