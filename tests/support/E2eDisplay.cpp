/*
 * Sends keys, clicks and pointer moves to windows on the X display named by TOVIREL_TEST_DISPLAY,
 * and reads back their titles, places, stacking and pixels. The work is done by command-line tools
 * (xdotool, xprop, xwininfo, import), so answers arrive as text and are parsed here. Windows are
 * passed between the functions as the id strings those tools print. An answer that cannot be
 * parsed becomes an empty or null value, so callers must check for it. Frame sizes and stacking
 * order come from a window manager, which startOpenbox brings up and waits for.
 */
#include "E2eDisplay.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <climits>

namespace tovirel::e2e {

QString testDisplay() {
    return qEnvironmentVariable("TOVIREL_TEST_DISPLAY");
}

// DISPLAY is replaced in a copy, so the test's own environment stays as it was. With the variable
// unset the child gets an empty DISPLAY, not the inherited one.
QProcessEnvironment displayEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), testDisplay());
    return env;
}

// Blocks for up to 15 seconds, then kills the program and returns what it had printed by then. Its
// standard error is not part of the result.
QString runOnDisplay(const QString &program, const QStringList &args, int *exitCode) {
    QProcess p;
    p.setProcessEnvironment(displayEnvironment());
    p.start(program, args);
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
    }
    // A killed or crashed program has no exit code of its own; -1 marks that case.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Returns without waiting for the start to succeed. The caller owns the process and must keep the
// pointer, since destroying a running QProcess kills it. Errors go straight to the test's own
// standard error.
std::unique_ptr<QProcess> startHelper(const QString &program, const QStringList &args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(displayEnvironment());
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program, args);
    return p;
}

// Asks politely first and kills after 5 seconds. Null and already finished processes are accepted;
// the object stays with its owner.
void stopHelper(QProcess *p) {
    if (p && p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished();
        }
    }
}

void key(const QString &keys) {
    x(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// One xdotool command carries the whole list, so the keys go out in the order given.
void keys(const QStringList &keys) {
    x(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
}

void type(const QString &text) {
    x(QStringLiteral("xdotool"),
      {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void click(QPoint at, int button) {
    x(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
       QStringLiteral("click"), QString::number(button)});
}

// px and py count from the window's own upper-left corner, whereas click takes screen coordinates.
void clickIn(const QString &window, int px, int py) {
    x(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(px),
       QString::number(py), QStringLiteral("click"), QStringLiteral("1")});
    // The program handles the click in its own time; this gives it a moment while the test's event
    // loop keeps turning.
    QTest::qWait(300);
}

// Arrives by a one-pixel step, so there is real motion even if the pointer already stood there.
// For px 200 it goes to 199 and then +1; for px 0 it goes to 1 and then -1, which keeps the start
// on the screen.
void pointerTo(int px, int py) {
    const int from = px > 0 ? px - 1 : px + 1;
    x(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QString::number(from), QString::number(py)});
    // The "--" keeps a step of -1 from being read as an option.
    x(QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                                  QString::number(px - from), QStringLiteral("0")});
}

void activate(const QString &window) {
    x(QStringLiteral("xdotool"),
      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
}

QStringList visibleWindows(const QString &option, const QString &pattern) {
    return x(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), option, pattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// With --all a window must match both the pid and the name; xdotool otherwise accepts either.
QStringList windows(qint64 pid, const QString &pattern) {
    return x(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
              QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), pattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString windowName(const QString &window) {
    return x(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}).trimmed();
}

QString focusedWindow() {
    return x(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
}

// This is the window manager's idea of the active window, while focusedWindow asks the X server
// who has the keyboard focus.
QString activeWindow() {
    return x(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

QString windowProperty(const QString &window, const QString &name) {
    return x(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name});
}

QRect clientOf(const QString &window) {
    const QString info = x(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    auto number = [&](const char *label) {
        const auto m =
            QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"))
                .match(info);
        // Coordinates may rightly be negative, so a missing label is reported as INT_MIN and not
        // as -1.
        return m.hasMatch() ? m.captured(1).toInt() : INT_MIN;
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

namespace {

// left, right, top, bottom, as the window manager announces them.
bool readFrameExtents(const QString &window, QMargins *out) {
    static const QRegularExpression extents(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
    // The property lists left, right, top, bottom, but QMargins takes left, top, right, bottom,
    // hence group 3 before group 2: "= 1, 2, 24, 5" becomes QMargins(1, 24, 2, 5). A window
    // without the property gives no match.
    const auto m = extents.match(windowProperty(window, QStringLiteral("_NET_FRAME_EXTENTS")));
    if (!m.hasMatch())
        return false;
    *out = QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(),
                    m.captured(4).toInt());
    return true;
}

} // namespace

// Zero margins can mean a frameless window or an unreadable property; frameOf tells the two apart.
QMargins frameExtentsOf(const QString &window) {
    QMargins m;
    return readFrameExtents(window, &m) ? m : QMargins();
}

QRect frameOf(const QString &window) {
    const QRect client = clientOf(window);
    QMargins extents;
    if (!readFrameExtents(window, &extents) || client.x() == INT_MIN || client.width() == INT_MIN)
        return QRect();
    // A 400x300 client at (101, 124) with margins 1, 24, 1, 5 gives a 402x329 frame at (100, 100).
    return client.marginsAdded(extents);
}

QRect geometryOf(const QString &window) {
    // "Position: 3,3 (screen: 0)" and "Geometry: 407x722"
    const QString text =
        x(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
    const auto pos = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(text);
    const auto size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(text);
    if (!pos.hasMatch() || !size.hasMatch())
        return QRect();
    return QRect(pos.captured(1).toInt(), pos.captured(2).toInt(), size.captured(1).toInt(),
                 size.captured(2).toInt());
}

QSize screenSize() {
    const auto m = QRegularExpression(QStringLiteral("(\\d+) (\\d+)"))
                       .match(x(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}));
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

// Bottom window first, topmost last. The ids are numbers here, parsed from xprop's hexadecimal,
// while xdotool prints decimal strings; convert before comparing.
QList<qulonglong> stacking() {
    const QString line = x(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<qulonglong> ids;
    const qsizetype at = line.indexOf(QLatin1Char('#'));
    if (at < 0)
        return ids;
    for (const QString &id : line.mid(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << id.trimmed().toULongLong(nullptr, 16);
    return ids;
}

QString screenshotPath(const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    return QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name);
}

bool screenshot(const QString &window, const QString &name) {
    int code = -1;
    runOnDisplay(QStringLiteral("import"),
                 {QStringLiteral("-window"), window, screenshotPath(name)}, &code);
    return code == 0;
}

// A failed capture gives a null image, so an older file of the same name is not mistaken for the
// new picture.
QImage shoot(const QString &window, const QString &name) {
    return screenshot(window, name) ? QImage(screenshotPath(name)) : QImage();
}

// Counts exact matches, with alpha masked off on both sides. A null image counts 0.
int pixelsOf(const QImage &image, const QColor &colour) {
    const QRgb rgb = colour.rgb() & 0xFFFFFF;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == rgb;
    return n;
}

// The root window names a check window, and that window carries the manager's name. Both steps
// matter: the root property can outlast a manager that has died, but its check window does not.
bool openboxRunning() {
    const QString root =
        runOnDisplay(QStringLiteral("xprop"),
                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    const qsizetype at = root.indexOf(QStringLiteral("# "));
    if (at < 0)
        return false;
    const QString id = root.mid(at + 2).trimmed();
    return runOnDisplay(QStringLiteral("xprop"),
                        {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")})
        .contains(QStringLiteral("\"Openbox\""));
}

std::unique_ptr<QProcess> startOpenbox() {
    auto p = startHelper(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!p->waitForStarted(10000))
        return nullptr;
    const bool up = QTest::qWaitFor(
        [&] { return p->state() == QProcess::NotRunning || openboxRunning(); }, 15000);
    // The wait also ends when the process exits, so its state has to be looked at again.
    if (!up || p->state() == QProcess::NotRunning)
        return nullptr;
    return p;
}

} // namespace tovirel::e2e
