#pragma once

#include "windows/Window.h"
#include "windows/Windows.h"

#include <QWidget>

// The supplier offers window.
// Created once, hidden, at start; closing it hides it.
class TPriceForm : public QWidget {
    Q_OBJECT
public:
    explicit TPriceForm(tovirel::Windows &windows, QWidget *parent = nullptr);
    ~TPriceForm() override;

private:
    tovirel::WindowEntry<TPriceForm> m_entry;
};
