#include "ui/Look.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIconEngine>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <iterator>
#include <map>

// The icon's resource lives in this static library; a reference to its
// initialiser keeps the linker from dropping it. It has to be declared
// outside any namespace.
static void initProgramIconResource() {
    Q_INIT_RESOURCE(programicon);
}

namespace tovirel {

namespace {

const QString kTahoma = QStringLiteral("Tahoma");

// The sizes rendered from the drawing (scripts/icons).
constexpr int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString resolveFamily() {
    if (QFontDatabase::families().contains(kTahoma, Qt::CaseInsensitive))
        return kTahoma;
#ifndef Q_OS_WIN
    // The regular face alone: Wine's bold face is drawn, at the windows' 11
    // pixels, hardly heavier than the regular one, so the bold texts (a red
    // batch, the product's name in the offers, the totals) would not stand
    // out. Without it the regular face is made bold as it is drawn.
    const QString file = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    const bool loaded = QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0;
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

namespace {

// The program's icon, each rendered size read only when a pixmap of it is
// first asked for: the notification area wants one small size at start,
// and QIcon::addFile would read all eight, the largest 256 x 256, at once.
// What a size is drawn like (modes, states, scaling) is Qt's own: every
// size is a QIcon of its own image.
class ProgramIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return sizeFor(size).pixmap(size, mode, state);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        sizeFor(rect.size()).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return sizeFor(size).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> out;
        for (int s : kProgramIconSizes)
            out << QSize(s, s);
        return out;
    }
    QIconEngine *clone() const override { return new ProgramIconEngine(*this); }
    QString key() const override { return QStringLiteral("tovirel-program"); }

private:
    // The rendered size a request is drawn from, as Qt's own engine picks
    // it: the smallest whose area covers the request's, else the largest.
    const QIcon &sizeFor(const QSize &wanted) {
        const qint64 want = qint64(wanted.width()) * wanted.height();
        int pick = kProgramIconSizes[std::size(kProgramIconSizes) - 1];
        for (int s : kProgramIconSizes) {
            if (qint64(s) * s >= want) {
                pick = s;
                break;
            }
        }
        auto it = m_read.find(pick);
        if (it == m_read.end()) {
            // Read as PNG by name: a reader left to find the format asks
            // every image plug-in first, loading each (and the JPEG library)
            // before it falls back to Qt's own PNG code.
            QImageReader reader(QStringLiteral(":/tovirel/icons/tovirel-%1.png").arg(pick),
                                QByteArrayLiteral("png"));
            reader.setAutoDetectImageFormat(false);
            QIcon one;
            one.addPixmap(QPixmap::fromImage(reader.read()));
            it = m_read.emplace(pick, one).first;
        }
        return it->second;
    }

    std::map<int, QIcon> m_read;
};

} // namespace

QIcon programIcon() {
    // The drawing is main/ui/icons/tovirel.svg, rendered into PNG sizes when
    // it changes (scripts/icons), so that no SVG support is needed at run
    // time; PNG is read by Qt's own image code, without a plug-in.
    initProgramIconResource();
    return QIcon(new ProgramIconEngine);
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
