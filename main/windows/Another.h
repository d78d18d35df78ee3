#pragma once

#include <QWidget>

// The other pharmacies' stock window: a small tool-window frame.
// Created once, hidden, at start; closing it hides it.
class TAnotherApt : public QWidget {
    Q_OBJECT
public:
    explicit TAnotherApt(QWidget *parent = nullptr);
    ~TAnotherApt() override;
};

// The one TAnotherApt, set while it exists.
extern TAnotherApt *AnotherApt;
