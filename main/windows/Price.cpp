#include "windows/Price.h"

TPriceForm::TPriceForm(tovirel::Windows &windows, QWidget *parent)
    : QWidget(parent, Qt::Window), m_entry(windows.priceForm, this) {
    tovirel::setUpWindow(this, QStringLiteral("Предложения"), QSize(934, 529));
}

TPriceForm::~TPriceForm() = default;
