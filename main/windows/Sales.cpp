#include "windows/Sales.h"

TSalesForm::TSalesForm(tovirel::Windows &windows, QWidget *parent)
    : QWidget(parent, Qt::Window), m_entry(windows.salesForm, this) {
    tovirel::setUpWindow(this, QStringLiteral("Продажи"), QSize(984, 500));
}

TSalesForm::~TSalesForm() = default;
