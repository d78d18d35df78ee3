#pragma once

#include "windows/Window.h"
#include "windows/Windows.h"

#include <QWidget>

// The detailed information window, placed against the main window's right edge.
// Created once, hidden, at start; closing it hides it.
class TInfoForm : public QWidget {
    Q_OBJECT
public:
    explicit TInfoForm(tovirel::Windows &windows, QWidget *parent = nullptr);
    ~TInfoForm() override;

private:
    tovirel::WindowEntry<TInfoForm> m_entry;
};
