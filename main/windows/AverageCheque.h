#pragma once

#include <QDialog>

// The average cheque report; opened modally.
// Created once, hidden, at start; closing it hides it.
class TAverageChequeForm : public QDialog {
    Q_OBJECT
public:
    explicit TAverageChequeForm(QWidget *parent = nullptr);
    ~TAverageChequeForm() override;
};

// The one TAverageChequeForm, set while it exists.
extern TAverageChequeForm *AverageChequeForm;
