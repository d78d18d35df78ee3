#pragma once

#include <QWidget>

// The sales report.
// Created once, hidden, at start; closing it hides it.
class TSalesForm : public QWidget {
    Q_OBJECT
public:
    explicit TSalesForm(QWidget *parent = nullptr);
    ~TSalesForm() override;
};

// The one TSalesForm, set while it exists.
extern TSalesForm *SalesForm;
