#pragma once

#include "windows/Window.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace tovirel {
class Workstation;
}

// The wish-list notice in the middle of the screen: no border, no caption
// bar, above the other windows, never taking the keyboard; it comes for
// each wish-list entry the workstation reports. Created once,
// hidden, at start and reused for every entry; each showing stays
// 1500 ms, also one that comes while the notice is still up.
class TInfoSplash : public QWidget {
    Q_OBJECT
public:
    explicit TInfoSplash(tovirel::Workstation &workstation, QWidget *parent = nullptr);
    ~TInfoSplash() override;

    void FormShow();
    void Timer1Timer();
    // The notice for the product of this name, centred on the work area.
    void ShowFor(const QString &productName);

    // Every show() runs FormShow, also while the notice is visible, so that a
    // second notice gets its full time.
    void setVisible(bool visible) override;

private:
    QTimer *Timer1 = nullptr;
    // Controls.
    QLabel *Label1 = nullptr; // "Отсутствующая позиция:"
    QLabel *Label2 = nullptr; // the product's name
    QLabel *Label3 = nullptr; // "Добавлена в список желаемых"

    tovirel::Workstation &m_workstation;
};
