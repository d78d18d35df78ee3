#pragma once

#include <QWidget>

// The supplier offers window.
// Created once, hidden, at start; closing it hides it.
class TPriceForm : public QWidget {
    Q_OBJECT
public:
    explicit TPriceForm(QWidget *parent = nullptr);
    ~TPriceForm() override;
};

// The one TPriceForm, set while it exists.
extern TPriceForm *PriceForm;
