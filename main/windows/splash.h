#pragma once

#include "windows/Window.h"
#include "windows/Windows.h"

#include <QWidget>

// The wish-list notice in the middle of the screen: no border, no caption bar.
// Created once, hidden, at start; closing it hides it.
class TInfoSplash : public QWidget {
    Q_OBJECT
public:
    explicit TInfoSplash(tovirel::Windows &windows, QWidget *parent = nullptr);
    ~TInfoSplash() override;

private:
    tovirel::WindowEntry<TInfoSplash> m_entry;
};
