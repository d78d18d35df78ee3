// The X display that scripts/test starts (TOVIREL_TEST_DISPLAY), as the
// end-to-end tests see and drive it from outside: the window-system tools
// (xdotool, xwininfo, xprop, import) run on it to their end, key presses
// and pointer moves are real input of the display, pictures go into
// <build>/screenshots for a person to look at.
#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

namespace tovirel::e2e {

// The display scripts/test started; empty when there is none.
QString testDisplay();

#define TOVIREL_REQUIRE_DISPLAY()                                                                  \
    do {                                                                                           \
        if (tovirel::e2e::testDisplay().isEmpty())                                                 \
            QFAIL("TOVIREL_TEST_DISPLAY is not set: these tests need the Xvfb display that "       \
                  "scripts/test starts (or export TOVIREL_TEST_DISPLAY=:N yourself)");             \
    } while (false)

// This process's environment pointed at the test display.
QProcessEnvironment displayEnvironment();

// Runs a short X client on the test display to its end (killed after 15 s);
// what it printed. exitCode: its code, -1 when it crashed or was killed.
QString runOnDisplay(const QString &program, const QStringList &args, int *exitCode = nullptr);
inline QString x(const QString &program, const QStringList &args) {
    return runOnDisplay(program, args);
}

// Starts a helper program (window manager, panel, a window of another
// program) on the test display, its errors on the test's own output; the
// caller owns the process.
std::unique_ptr<QProcess> startHelper(const QString &program, const QStringList &args);
// Ends a helper the test started, by its own process.
void stopHelper(QProcess *p);

// Input, as the display's keyboard and pointer give it.

// One key or chord in xdotool's names ("super+alt", "Escape", "c").
void key(const QString &keys);
// Several, one after the other, in one go.
void keys(const QStringList &keys);
// Text typed key by key, 30 ms apart.
void type(const QString &text);
// A click at a point of the screen (a warp of the pointer, then the button).
void click(QPoint at, int button = 1);
// A left click at a point of a window's client area, given the time to be
// handled (300 ms).
void clickIn(const QString &window, int px, int py);
// The pointer onto a point as a mouse moves it: warped next to it, then
// moved by one pixel, so that the motion is reported as a device's (a
// warp alone is not; one pixel is too small a step for acceleration).
void pointerTo(int px, int py);
// Raises a window and gives it the keyboard, once the window manager has.
void activate(const QString &window);

// What the window-system tools see.

// The mapped windows whose option (--name, --class, --pid) matches pattern.
QStringList visibleWindows(const QString &option, const QString &pattern);
// The mapped windows of process pid whose title matches pattern.
QStringList windows(qint64 pid, const QString &pattern);
QString windowName(const QString &window);
// The window with the keyboard focus, and the window manager's active one.
QString focusedWindow();
QString activeWindow();
// A property of a window as xprop prints it ("_NET_WM_STATE(ATOM) = …").
QString windowProperty(const QString &window, const QString &name);
// The client area on the screen, as xwininfo sees it; INT_MIN where it says nothing.
QRect clientOf(const QString &window);
// What the window manager's frame adds on each side; null when unknown.
QMargins frameExtentsOf(const QString &window);
// The frame: the client area grown by the frame's extents; empty when
// either is unknown.
QRect frameOf(const QString &window);
// Position and size as xdotool getwindowgeometry prints them; null when it
// says nothing.
QRect geometryOf(const QString &window);
QSize screenSize();
// Window ids bottom to top, as the window manager stacks them.
QList<qulonglong> stacking();

// Pictures.

// A file of <build>/screenshots (the folder made).
QString screenshotPath(const QString &name);
// A picture of a window ("root": the whole screen) into screenshotPath(name);
// false when it could not be taken.
bool screenshot(const QString &window, const QString &name);
// The same, read back; a null image when it could not be taken.
QImage shoot(const QString &window, const QString &name);
// Pixels of exactly this colour in a picture (its alpha aside: the
// display's pictures are opaque).
int pixelsOf(const QImage &image, const QColor &colour);

// The window manager.

// The root window keeps naming the check window of a window manager that
// has ended, so the check window itself must exist and name openbox.
bool openboxRunning();
// Starts openbox on the test display and waits until it manages the
// screen; null when it does not.
std::unique_ptr<QProcess> startOpenbox();

} // namespace tovirel::e2e
