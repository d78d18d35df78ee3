/*
 * Shows a short notice with a product's name when the workstation reports a new wish-list entry,
 * and puts it away by itself. ShowFor() sets the name, centres the window and shows it; showing
 * passes through setVisible(), which starts Timer1, and the timer's end closes the window.
 */
#include "windows/splash.h"

#include "app/Workstation.h"
#include "platform/Platform.h"
#include "ui/Look.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kShownMs = 1500;
constexpr int kLabelPixels = 16;

} // namespace

TInfoSplash::TInfoSplash(tovirel::Workstation &workstation, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::Tool),
      m_workstation(workstation) {
    // The size comes before the labels, which take their width from it.
    tovirel::setUpWindow(this, QString(), QSize(402, 90));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Список желаемых"));

    QFont font = tovirel::windowFont();
    font.setPixelSize(kLabelPixels);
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
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kShownMs);
    connect(Timer1, &QTimer::timeout, this, &TInfoSplash::Timer1Timer);
    connect(&m_workstation, &tovirel::Workstation::wishListEntryAdded, this,
            &TInfoSplash::ShowFor);
}

void TInfoSplash::ShowFor(const QString &productName) {
    Label2->setText(productName);
    // Centred on the work area, wherever the taskbar takes its part.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the rectangle is empty, and the sums below still give a position.
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // A work area of 1920 by 1040 at the origin puts the 402 by 90 notice at 759, 475.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    show();
    m_workstation.platform().raiseWithoutActivation(this);
}

TInfoSplash::~TInfoSplash() = default;

// Overridden because Qt sends no show event to a window that is already visible, so showEvent()
// would miss a second notice.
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
    // The timer repeats; unstopped it would go on firing after the close.
    Timer1->stop();
    close();
}
