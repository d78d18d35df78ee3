#pragma once

#include "windows/Window.h"
#include "windows/Windows.h"

#include <QWidget>

// The sales report.
// Created once, hidden, at start; closing it hides it.
class TSalesForm : public QWidget {
    Q_OBJECT
public:
    explicit TSalesForm(tovirel::Windows &windows, QWidget *parent = nullptr);
    ~TSalesForm() override;

private:
    tovirel::WindowEntry<TSalesForm> m_entry;
};
