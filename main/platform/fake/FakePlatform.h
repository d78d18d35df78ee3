#pragma once

#include "platform/Platform.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace tovirel {

// A scripted platform for widget tests: records what the program asked for
// and lets the test play the system's part (another running copy, a taken
// hot key, a pointer move, a hot-key press).
class FakePlatform : public Platform {
    Q_OBJECT
public:
    using Platform::Platform;

    // Script.
    bool otherInstanceRunning = false;
    QString registerError; // non-empty: registerHotKey fails with it
    bool startProgramResult = true;

    // Record.
    struct HotKey {
        QWidget *window;
        QString name;
        quint16 id;
        QKeyCombination keys;
    };
    bool instanceClaimed = false;
    QList<HotKey> hotKeys;         // registered now
    QStringList registeredNames;   // every registration, in order
    QStringList unregisteredNames; // every unregistration, in order
    QList<QPointer<QWidget>> watchedFrames;
    int beeps = 0;
    QStringList startedPrograms;
    QList<QPointer<QWidget>> raised;
    // The windows kept from activation (setActivatable false), in order.
    QList<QPointer<QWidget>> keptFromActivation;
    QList<QPointer<QWidget>> withoutCaptionButtons;

    bool claimSingleInstance() override;
    void releaseSingleInstance() override { instanceClaimed = false; }
    quint16 registerHotKey(QWidget *window, const QString &name, QKeyCombination keys,
                           QString *error) override;
    void unregisterHotKey(QWidget *window, quint16 id) override;
    void watchFrame(QWidget *window) override { watchedFrames.append(window); }
    bool startPointerWatch() override {
        m_watching = true;
        return true;
    }
    void stopPointerWatch() override { m_watching = false; }
    bool pointerWatchRunning() const override { return m_watching; }
    void raiseWithoutActivation(QWidget *window) override { raised.append(window); }
    void setActivatable(QWidget *window, bool activatable) override {
        if (activatable)
            keptFromActivation.removeAll(window);
        else if (!keptFromActivation.contains(window))
            keptFromActivation.append(window);
    }
    // Creates the native window, as the real platforms do: on Windows its
    // creation delivers messages to the window at once, which the widget tests
    // then see too.
    void removeCaptionButtons(QWidget *window) override {
        withoutCaptionButtons.append(window);
        if (window)
            window->winId();
    }
    void beep() override { ++beeps; }
    bool startProgram(const QString &program) override {
        startedPrograms.append(program);
        return startProgramResult;
    }

    // The system's side.
    void movePointer(QPoint pos) {
        if (m_watching)
            emit pointerMoved(pos);
    }
    // Presses a registered hot key; false when none has this id.
    bool pressHotKey(quint16 id);
    // The identifier of the hot key registered under name; 0 when none is.
    quint16 hotKeyId(const QString &name) const;
    // The system's notice that a watched window's frame is about to change.
    void announceFrameChange(QWidget *window, bool moves, bool resizes) {
        if (watchedFrames.contains(window))
            emit frameChanging(window, moves, resizes);
    }

private:
    bool m_watching = false;
    quint16 m_nextId = 0xC000;
};

} // namespace tovirel
