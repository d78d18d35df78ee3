#pragma once

#include <QWidget>

// The wish-list notice in the middle of the screen: no border, no caption bar.
// Created once, hidden, at start; closing it hides it.
class TInfoSplash : public QWidget {
    Q_OBJECT
public:
    explicit TInfoSplash(QWidget *parent = nullptr);
    ~TInfoSplash() override;
};

// The one TInfoSplash, set while it exists.
extern TInfoSplash *InfoSplash;
