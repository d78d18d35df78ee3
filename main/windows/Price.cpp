#include "windows/Price.h"

#include "ui/Look.h"

TPriceForm *PriceForm = nullptr;

TPriceForm::TPriceForm(QWidget *parent) : QWidget(parent, Qt::Window) {
    PriceForm = this;
    setWindowTitle(QStringLiteral("Предложения"));
    setFont(tovirel::windowFont());
    resize(934, 529);
}

TPriceForm::~TPriceForm() {
    if (PriceForm == this)
        PriceForm = nullptr;
}
