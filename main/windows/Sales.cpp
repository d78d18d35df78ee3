#include "windows/Sales.h"

#include "ui/Look.h"

TSalesForm *SalesForm = nullptr;

TSalesForm::TSalesForm(QWidget *parent) : QWidget(parent, Qt::Window) {
    SalesForm = this;
    setWindowTitle(QStringLiteral("Продажи"));
    setFont(tovirel::windowFont());
    resize(984, 500);
}

TSalesForm::~TSalesForm() {
    if (SalesForm == this)
        SalesForm = nullptr;
}
