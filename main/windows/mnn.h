#pragma once

#include <QWidget>

// The INN search window.
// Created once, hidden, at start; closing it hides it.
class TMnnForm : public QWidget {
    Q_OBJECT
public:
    explicit TMnnForm(QWidget *parent = nullptr);
    ~TMnnForm() override;
};

// The one TMnnForm, set while it exists.
extern TMnnForm *MnnForm;
