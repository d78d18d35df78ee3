#include "windows/FitTexts.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QRect>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace tovirel::windows {

namespace {

// The room a child that has to move keeps from the neighbour it moves away
// from (in its row; below, none), the least room between two labels in a row
// (a caption and its value that touch read as one word), and the room inside
// a container's bottom edge.
constexpr int kRowGap = 4;
constexpr int kLeastRowGap = 3;
constexpr int kEdge = 4;

const char kOrigin[] = "tovirelFitOrigin";

struct Child {
    QWidget *widget;
    QRect origin; // as first seen
    QRect now;
};

QRect fitChildren(QWidget *container);

// What the child needs to show its text whole, from its first size.
QSize needed(QWidget *w, QSize first) {
    if (auto *box = qobject_cast<QGroupBox *>(w)) {
        const QRect extent = fitChildren(box);
        first = first.expandedTo(QSize(extent.right() + 1 + kEdge, extent.bottom() + 1 + kEdge));
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title =
            box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        return first.expandedTo(QSize(title.right() + 1 + kEdge, 0));
    }
    if (qobject_cast<QLabel *>(w))
        return w->sizeHint().expandedTo(QSize(1, 1));
    if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractSpinBox *>(w))
        return first.expandedTo(w->sizeHint());
    return first;
}

// In one row: the middle of one lies within the other's height (a larger
// font makes a label taller, not a member of the next row).
bool rowsOverlap(const QRect &a, const QRect &b) {
    const auto within = [](int y, const QRect &r) { return y >= r.top() && y <= r.bottom(); };
    return within(a.center().y(), b) || within(b.center().y(), a);
}
bool columnsOverlap(const QRect &a, const QRect &b) {
    return a.left() <= b.right() && b.left() <= a.right();
}

// Places container's children; the rectangle they cover.
QRect fitChildren(QWidget *container) {
    std::vector<Child> children;
    for (QObject *o : container->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(container))
            continue;
        QVariant kept = w->property(kOrigin);
        if (!kept.isValid()) {
            kept = w->geometry();
            w->setProperty(kOrigin, kept);
        }
        const QRect origin = kept.toRect();
        children.push_back({w, origin, QRect(origin.topLeft(), needed(w, origin.size()))});
    }
    // Of two that overlap, the one that stood right of the other in its row
    // moves right; of two in different rows, the lower one moves down. Those
    // that stood in one column (a picker under a picker) stay in one. Moves
    // only go right and down, so this settles.
    for (int round = 0; round < 100; ++round) {
        bool moved = false;
        for (Child &c : children)
            for (const Child &other : children)
                if (other.origin.left() == c.origin.left() && other.now.left() > c.now.left()) {
                    c.now.moveLeft(other.now.left());
                    moved = true;
                }
        for (Child &c : children) {
            for (const Child &other : children) {
                const bool inRow = rowsOverlap(other.origin, c.origin);
                const bool words = qobject_cast<QLabel *>(c.widget) && qobject_cast<QLabel *>(other.widget);
                const int least = inRow && words ? kLeastRowGap : 0;
                if (&other == &c || !c.now.intersects(other.now.adjusted(0, 0, least, 0)))
                    continue;
                if (inRow) {
                    const bool rightOfOther =
                        other.origin.left() != c.origin.left()
                            ? other.origin.left() < c.origin.left()
                            : other.origin.top() < c.origin.top();
                    if (rightOfOther) {
                        c.now.moveLeft(other.now.right() + 1 + kRowGap);
                        moved = true;
                    }
                } else if (other.origin.top() < c.origin.top() && columnsOverlap(other.now, c.now)) {
                    c.now.moveTop(other.now.bottom() + 1);
                    moved = true;
                }
            }
        }
        if (!moved)
            break;
    }
    QRect extent;
    for (const Child &c : children) {
        c.widget->setGeometry(c.now);
        extent |= c.now;
    }
    return extent;
}

} // namespace

void fitToTexts(QWidget *container) {
    if (!container)
        return;
    const QRect extent = fitChildren(container);
    // A box of a fixed height in a column (the window's width is its own
    // matter: a long value may run to the edge, as it always could).
    if (!extent.isEmpty() && container->minimumHeight() == container->maximumHeight() &&
        extent.bottom() + 1 + kEdge > container->height())
        container->setFixedHeight(extent.bottom() + 1 + kEdge);
}

namespace {

class FitOnFontChange : public QObject {
public:
    explicit FitOnFontChange(QWidget *container) : QObject(container), m_container(container) {
        container->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Once the children have the new font too: they learn it after the
        // container.
        if (watched == m_container && event->type() == QEvent::FontChange && !m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_pending = false;
                    fitToTexts(m_container);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_container;
    bool m_pending = false;
};

} // namespace

void keepFittedToTexts(QWidget *container) {
    if (!container)
        return;
    fitToTexts(container);
    new FitOnFontChange(container);
}

} // namespace tovirel::windows
