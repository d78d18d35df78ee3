/*
 * Shows a small frameless notice and takes it down again by timer. A call to setVisible(true)
 * passes through FormShow, which starts Timer1; the timeout closes the window.
 */
#include "windows/splash.h"

#include "ui/Look.h"

#include <QLabel>
#include <QTimer>

namespace {

constexpr int kShownMs = 1500;
constexpr int kLabelPixels = 16;

} // namespace

TInfoSplash::TInfoSplash(tovirel::Windows &windows, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::Tool),
      m_entry(windows.infoSplash, this) {
    tovirel::setUpWindow(this, QString(), QSize(402, 90));
    // Works with the no-focus window flag above, so that the window the user is typing in stays
    // active.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Список желаемых"));

    QFont font = tovirel::windowFont();
    font.setPixelSize(kLabelPixels);
    // Each label is a child of the window, which deletes it. The three rows start 25 pixels apart,
    // at 8, 33 and 58.
    auto label = [&](const char *name, const QString &text, int y) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(font);
        l->move(16, y);
        // The name may be long: the label runs to the notice's right edge.
        l->resize(width() - 16, QFontMetrics(font).height());
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Отсутствующая позиция:"), 8);
    Label2 = label("Label2", QString(), 33);
    Label3 = label("Label3", QStringLiteral("Добавлена в список желаемых"), 58);

    Timer1 = new QTimer(this);
    Timer1->setInterval(kShownMs);
    connect(Timer1, &QTimer::timeout, this, &TInfoSplash::Timer1Timer);
}

TInfoSplash::~TInfoSplash() = default;

void TInfoSplash::setVisible(bool visible) {
    if (visible)
        FormShow();
    QWidget::setVisible(visible);
}

void TInfoSplash::FormShow() {
    // start() restarts a running timer: the time counts from this showing.
    Timer1->start();
}

void TInfoSplash::Timer1Timer() {
    // A QTimer repeats by default; without the stop it would fire again every 1500 ms after the
    // window has closed.
    Timer1->stop();
    close();
}
