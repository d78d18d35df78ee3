#pragma once

#include "windows/Window.h"
#include "windows/Windows.h"

#include <QWidget>

// The INN search window.
// Created once, hidden, at start; closing it hides it.
class TMnnForm : public QWidget {
    Q_OBJECT
public:
    explicit TMnnForm(tovirel::Windows &windows, QWidget *parent = nullptr);
    ~TMnnForm() override;

private:
    tovirel::WindowEntry<TMnnForm> m_entry;
};
