#include "ui/Look.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace tovirel {

namespace {

const QString kTahoma = QStringLiteral("Tahoma");

QString resolveFamily() {
    if (QFontDatabase::families().contains(kTahoma, Qt::CaseInsensitive))
        return kTahoma;
#ifndef Q_OS_WIN
    bool loaded = false;
    for (const QString &file : {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
                                QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")}) {
        if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0)
            loaded = true;
    }
    if (loaded && QFontDatabase::families().contains(kTahoma, Qt::CaseInsensitive))
        return kTahoma;
#endif
    return QStringLiteral("DejaVu Sans");
}

} // namespace

QFont windowFont() {
    static const QString family = resolveFamily();
    QFont font(family);
    font.setPixelSize(11);
    return font;
}

QIcon programIcon() {
    // A green pharmacy cross; drawn rather than shipped so that no image
    // format plug-in is needed.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        p.setBrush(QColor(0x00, 0x8C, 0x3A));
        const qreal arm = size / 3.0;
        const qreal m = size / 10.0;
        p.drawRect(QRectF(arm, m, arm, size - 2 * m));
        p.drawRect(QRectF(m, arm, size - 2 * m, arm));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

KeyPreview::KeyPreview(QWidget *window, Handler handler)
    : QObject(window), m_window(window), m_handler(std::move(handler)) {
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != m_window)
        return false;
    // A key the control leaves unaccepted travels on to its parents, passing
    // this filter again; the handler sees it once.
    if (event == m_lastEvent && m_lastWidget && m_lastWidget != widget &&
        widget->isAncestorOf(m_lastWidget))
        return false;
    m_lastEvent = event;
    m_lastWidget = widget;
    return m_handler(static_cast<QKeyEvent *>(event));
}

} // namespace tovirel
