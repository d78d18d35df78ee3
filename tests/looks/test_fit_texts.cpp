// The windows' pixel places are drawn for Tahoma at 11 pixels. With another
// font, a wider substitute or a larger size (and, in the second run of this
// test, with Qt's scale factor at 1.25), the captions, values and buttons of
// the position panel and of the two reports grow to their texts and move
// apart: no text is wider than its control, no two controls overlap, and
// every control stays inside its box. With Tahoma nothing moves.
#include "CentralFixture.h"
#include "Controls.h"
#include "TestProgram.h"
#include "program/Program.h"
#include "ui/Look.h"
#include "windows/AverageCheque.h"
#include "windows/FitTexts.h"
#include "windows/Main.h"
#include "windows/Sales.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace tovirel;
using tovirel::test::CentralFixture;
using tovirel::test::control;
using tovirel::test::TestProgram;

namespace {

// The direct children that a pharmacist sees.
QList<QWidget *> shown(QWidget *container) {
    QList<QWidget *> list;
    for (QObject *o : container->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow() && w->isVisibleTo(container))
            list.append(w);
    return list;
}

QString nameOf(const QWidget *w) {
    if (auto *l = qobject_cast<const QLabel *>(w))
        return QStringLiteral("\"%1\"").arg(l->text());
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return QStringLiteral("\"%1\"").arg(b->text());
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return QStringLiteral("box \"%1\"").arg(g->title());
    return QString::fromLatin1(w->metaObject()->className());
}

QString rect(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every fault in container (and the boxes within it), one line each.
QStringList faults(QWidget *container, bool withinWidth) {
    QStringList found;
    const QList<QWidget *> children = shown(container);
    for (QWidget *w : children) {
        if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty()) {
            const int text = l->fontMetrics().horizontalAdvance(l->text());
            if (text > l->contentsRect().width() || l->fontMetrics().height() > l->height())
                found << QStringLiteral("%1 is cut: its text needs %2 px, it has %3")
                             .arg(nameOf(l))
                             .arg(text)
                             .arg(rect(l->geometry()));
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            if (b->sizeHint().width() > b->width())
                found << QStringLiteral("%1 is cut: it needs %2 px, it has %3")
                             .arg(nameOf(b))
                             .arg(b->sizeHint().width())
                             .arg(rect(b->geometry()));
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            found << faults(g, true);
        }
        const QRect inside = container->rect();
        if (w->geometry().bottom() >= inside.bottom() ||
            (withinWidth && w->geometry().right() >= inside.right()))
            found << QStringLiteral("%1 at %2 leaves its box (%3)")
                         .arg(nameOf(w), rect(w->geometry()), rect(inside));
    }
    for (int i = 0; i < children.size(); ++i)
        for (int j = i + 1; j < children.size(); ++j) {
            const QRect a = children[i]->geometry(), b = children[j]->geometry();
            const bool inRow = a.top() <= b.bottom() && b.top() <= a.bottom();
            const int apart = std::max(b.left() - a.right(), a.left() - b.right()) - 1;
            // A caption and its value that touch read as one word.
            if (inRow && apart >= 0 && apart < 3 && qobject_cast<QLabel *>(children[i]) &&
                qobject_cast<QLabel *>(children[j]) &&
                !qobject_cast<QLabel *>(children[i])->text().isEmpty() &&
                !qobject_cast<QLabel *>(children[j])->text().isEmpty())
                found << QStringLiteral("%1 at %2 touches %3 at %4")
                             .arg(nameOf(children[i]), rect(a), nameOf(children[j]), rect(b));
            if (a.intersects(b))
                found << QStringLiteral("%1 at %2 overlaps %3 at %4")
                             .arg(nameOf(children[i]), rect(children[i]->geometry()),
                                  nameOf(children[j]), rect(children[j]->geometry()));
        }
    return found;
}

} // namespace

class TestFitTexts : public QObject {
    Q_OBJECT
    CentralFixture f;
    TestProgram prog;
    // Every control's place as the window drew it, before it was fitted.
    QHash<QWidget *, QRect> m_drawn;

    QWidget *panel() const { return control<QGroupBox>(prog.mainForm(), "PrepInfoBox"); }
    QList<QWidget *> boxes() const {
        QWidget *sales = &prog.program().sales();
        QWidget *average = &prog.program().averageCheque();
        return {panel(), control<QGroupBox>(sales, "GroupBox1"), control<QGroupBox>(sales, "GroupBox3"),
                control<QGroupBox>(average, "GroupBox1"), control<QGroupBox>(average, "GroupBox2")};
    }
    QList<QWidget *> windows() const {
        return {prog.mainForm(), &prog.program().sales(),
                &prog.program().averageCheque()};
    }
    void remember(QWidget *container) {
        for (QWidget *w : shown(container)) {
            // The fit keeps the places it started from on the controls.
            const QVariant drawn = w->property("tovirelFitOrigin");
            QVERIFY2(drawn.isValid(), qPrintable(nameOf(w)));
            m_drawn.insert(w, drawn.toRect());
            if (auto *g = qobject_cast<QGroupBox *>(w))
                remember(g);
        }
    }
    // What a product with a long maker and a full storage place shows.
    void fillPanel() {
        for (auto [name, text] : {std::pair{"BalanceLabel", QStringLiteral("1234 шт.")},
                                  std::pair{"PriceLabel", QStringLiteral("12345,50 руб.")},
                                  std::pair{"Label4", QStringLiteral("Медисинтез")},
                                  std::pair{"Label6", QStringLiteral("Шкаф № 22    Полка № 3")},
                                  std::pair{"Label8", QStringLiteral("эналаприл")}}) {
            QLabel *label = control<QLabel>(panel(), name);
            label->setText(text);
            label->adjustSize();
        }
        // As the panel does after every fill.
        windows::fitToTexts(panel());
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.create(QStringLiteral("fit_texts")), qPrintable(f.mysql.errorString()));
        QVERIFY(prog.isValid());
        prog.writeConfig(test::counterKeys(f.settings()));
        QVERIFY(prog.start());
        QCOMPARE(windowFont().family(), QStringLiteral("Tahoma"));
        for (QWidget *box : boxes())
            remember(box);
        QVERIFY(m_drawn.size() > 15);
    }
    void cleanupTestCase() { prog.stop(); }

    void growsToItsTexts_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        // Every control keeps its place, and its size unless its text needs
        // more (this style's check box and radio buttons a few pixels).
        QTest::addColumn<bool>("asDrawn");
        QTest::newRow("Tahoma 11 px, the font the places are drawn for") << "Tahoma" << 11 << true;
        QTest::newRow("a wider substitute, DejaVu Sans 11 px") << "DejaVu Sans" << 11 << false;
        QTest::newRow("Tahoma 14 px") << "Tahoma" << 14 << false;
        QTest::newRow("DejaVu Sans 15 px") << "DejaVu Sans" << 15 << false;
    }
    void growsToItsTexts() {
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, asDrawn);
        QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
        QFont font(family);
        font.setPixelSize(pixels);
        for (QWidget *w : windows())
            w->setFont(font);
        // The boxes fit themselves once the new font has reached them.
        QCoreApplication::processEvents();
        fillPanel();
        QStringList found;
        for (QWidget *box : boxes())
            found << faults(box, box == panel());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        // Controls drawn in one column (the two pickers, the captions) stay in one.
        for (auto a = m_drawn.cbegin(); a != m_drawn.cend(); ++a)
            for (auto b = m_drawn.cbegin(); b != m_drawn.cend(); ++b)
                if (a.key()->parentWidget() == b.key()->parentWidget() &&
                    a.value().left() == b.value().left())
                    QVERIFY2(a.key()->x() == b.key()->x(),
                             qPrintable(QStringLiteral("%1 at %2, %3 at %4")
                                            .arg(nameOf(a.key()), rect(a.key()->geometry()),
                                                 nameOf(b.key()), rect(b.key()->geometry()))));
        // The panel stays as high as drawn, in its window of a fixed size.
        QCOMPARE(panel()->height(), 110);
        if (asDrawn) {
            QStringList moved;
            for (auto it = m_drawn.cbegin(); it != m_drawn.cend(); ++it) {
                const QRect now = it.key()->geometry();
                // A label is as large as its text; a control only grows.
                const bool label = qobject_cast<QLabel *>(it.key());
                const bool grownOnly =
                    label || now.size() == now.size().expandedTo(it.value().size());
#ifdef Q_OS_WIN
                // Windows draws Wine's Tahoma at 11 pixels from the face's own
                // bitmaps, wider than its outlines: "Начало периода" takes 92
                // of the 89 pixels its picker leaves, and the picker moves
                // right. What may differ here is that: right, never back.
                const bool same = now.x() >= it.value().x() && now.y() == it.value().y() && grownOnly;
#else
                const bool same = now.topLeft() == it.value().topLeft() && grownOnly;
#endif
                if (!same)
                    moved << QStringLiteral("%1: %2, drawn %3")
                                 .arg(nameOf(it.key()), rect(it.key()->geometry()), rect(it.value()));
            }
            QVERIFY2(moved.isEmpty(), qPrintable(moved.join(QLatin1Char('\n'))));
        }
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TestFitTexts test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_fit_texts.moc"
