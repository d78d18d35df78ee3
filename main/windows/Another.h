#pragma once

#include "windows/Window.h"
#include "windows/Windows.h"

#include <QWidget>

// The other pharmacies' stock window: a small tool-window frame.
// Created once, hidden, at start; closing it hides it.
class TAnotherApt : public QWidget {
    Q_OBJECT
public:
    explicit TAnotherApt(tovirel::Windows &windows, QWidget *parent = nullptr);
    ~TAnotherApt() override;

private:
    tovirel::WindowEntry<TAnotherApt> m_entry;
};
