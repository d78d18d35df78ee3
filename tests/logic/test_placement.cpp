// Where the offers go so that none of the program's windows on screen covers
// them: a screen, the window's frame size, the frames of ours, the place.
#include "logic/Placement.h"

#include <QTest>

using tovirel::logic::uncoveredPlace;

namespace {

const QRect kScreen(0, 0, 1600, 1000);
const QSize kOffers(936, 555);
// The main window at its call-up place, the detailed window beside it.
const QRect kMain(1, 1, 409, 750);
const QRect kInfo(408, 1, 500, 750);

} // namespace

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void places_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QList<QRect>>("ours");
        QTest::addColumn<QPoint>("place");

        QTest::newRow("nothing of ours on screen: the preferred corner")
            << kScreen << QList<QRect>{} << QPoint(1, 1);
        QTest::newRow("the main window alone: right beside it")
            << kScreen << QList<QRect>{kMain} << QPoint(410, 1);
        QTest::newRow("main and details leave no free place: the one covered least")
            << kScreen << QList<QRect>{kMain, kInfo} << QPoint(664, 445);
        QTest::newRow("the main window moved to the right: the preferred corner is free")
            << kScreen << QList<QRect>{QRect(1000, 100, 409, 750)} << QPoint(1, 1);
        QTest::newRow("a window of ours low on the left: beside it")
            << kScreen << QList<QRect>{QRect(0, 300, 300, 300)} << QPoint(300, 300);
        QTest::newRow("a screen smaller than the window: inside from its top left")
            << QRect(0, 0, 800, 500) << QList<QRect>{} << QPoint(0, 0);
    }
    void places() {
        QFETCH(QRect, area);
        QFETCH(QList<QRect>, ours);
        QFETCH(QPoint, place);
        const QPoint p = uncoveredPlace(area, kOffers, ours, QPoint(1, 1));
        QCOMPARE(p, place);
        const QRect frame(p, kOffers);
        if (area.width() >= kOffers.width() && area.height() >= kOffers.height())
            QVERIFY(area.contains(frame));
    }

    // Overlapping frames of ours count once: two on top of each other cover
    // no more than one, so the place beside them is taken.
    void overlappingFramesCountOnce() {
        const QList<QRect> twice{kMain, kMain.adjusted(0, 0, -10, -10)};
        QCOMPARE(uncoveredPlace(kScreen, kOffers, twice, QPoint(1, 1)), QPoint(410, 1));
    }
};

QTEST_APPLESS_MAIN(TestPlacement)
#include "test_placement.moc"
