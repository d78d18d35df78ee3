#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace tovirel {

// Every message box goes through this, so that a test can see what the user
// would have seen instead of blocking on a modal dialog.
class MessageBoxes {
public:
    enum class Icon { None, Information, Warning, Error };

    virtual ~MessageBoxes() = default;
    // A modal box with one OK button; returns when the user has closed it.
    virtual void show(QWidget *parent, Icon icon, const QString &text) = 0;

    // The application's general error report: the error's text, error icon.
    void error(QWidget *parent, const QString &text) { show(parent, Icon::Error, text); }
};

// Real QMessageBox dialogs, captioned with the application's name.
class QtMessageBoxes : public MessageBoxes {
public:
    void show(QWidget *parent, Icon icon, const QString &text) override;
};

// Records the boxes and returns at once.
class CapturingMessageBoxes : public MessageBoxes {
public:
    struct Box {
        Icon icon;
        QString text;
    };
    void show(QWidget *, Icon icon, const QString &text) override { boxes.append({icon, text}); }
    QList<Box> boxes;
};

// The program-wide facade every window uses: real dialogs unless a test has
// installed its own. setMessageBoxes(nullptr) restores the real dialogs.
MessageBoxes &messageBoxes();
void setMessageBoxes(MessageBoxes *boxes);

} // namespace tovirel
