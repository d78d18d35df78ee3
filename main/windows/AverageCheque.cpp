#include "windows/AverageCheque.h"

#include "ui/Look.h"

TAverageChequeForm *AverageChequeForm = nullptr;

TAverageChequeForm::TAverageChequeForm(QWidget *parent) : QDialog(parent, Qt::Window) {
    AverageChequeForm = this;
    setWindowTitle(QStringLiteral("AverageChequeForm"));
    setFont(tovirel::windowFont());
    resize(593, 369);
}

TAverageChequeForm::~TAverageChequeForm() {
    if (AverageChequeForm == this)
        AverageChequeForm = nullptr;
}
