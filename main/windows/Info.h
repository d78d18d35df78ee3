#pragma once

#include <QWidget>

// The detailed information window, placed against the main window's right edge.
// Created once, hidden, at start; closing it hides it.
class TInfoForm : public QWidget {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget *parent = nullptr);
    ~TInfoForm() override;
};

// The one TInfoForm, set while it exists.
extern TInfoForm *InfoForm;
