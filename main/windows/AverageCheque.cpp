#include "windows/AverageCheque.h"

TAverageChequeForm::TAverageChequeForm(tovirel::Windows &windows, QWidget *parent)
    : QDialog(parent, Qt::Window), m_entry(windows.averageChequeForm, this) {
    tovirel::setUpWindow(this, QStringLiteral("AverageChequeForm"), QSize(593, 369));
}

TAverageChequeForm::~TAverageChequeForm() = default;
