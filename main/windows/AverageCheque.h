#pragma once

#include "windows/Window.h"
#include "windows/Windows.h"

#include <QDialog>

// The average cheque report; opened modally.
// Created once, hidden, at start; closing it hides it.
class TAverageChequeForm : public QDialog {
    Q_OBJECT
public:
    explicit TAverageChequeForm(tovirel::Windows &windows, QWidget *parent = nullptr);
    ~TAverageChequeForm() override;

private:
    tovirel::WindowEntry<TAverageChequeForm> m_entry;
};
