#pragma once

#include <QWidget>

// The settings dialog.
// Created once, hidden, at start; closing it hides it.
class TConfigForm : public QWidget {
    Q_OBJECT
public:
    explicit TConfigForm(QWidget *parent = nullptr);
    ~TConfigForm() override;
};

// The one TConfigForm, set while it exists.
extern TConfigForm *ConfigForm;
