#pragma once

#include <QWidget>

class QTextBrowser;

namespace tovirel {
class Workstation;
}

// The quick help: the keys at the counter, the lists' row colours and the
// marks, on one page, in the lists' own colours. F1 in the main window asks
// for it (when Config.ini has not switched it off); F1 or Escape in it puts
// it away. A small tool-window frame beside the main window; created once,
// hidden, at start; closing it hides it.
class TQuickHelpForm : public QWidget {
    Q_OBJECT
public:
    explicit TQuickHelpForm(tovirel::Workstation &workstation, QWidget *parent = nullptr);

    // Shown, it goes away; hidden, it comes in front of the main window.
    void Toggle();
    // The page as HTML (the threshold of days to expiry in it).
    static QString pageHtml(int srok);

private:
    // Controls.
    QTextBrowser *HelpText = nullptr;

    tovirel::Workstation &m_workstation;
};
