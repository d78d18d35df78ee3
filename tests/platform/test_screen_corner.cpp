// The screen-corner rule: the primary monitor's top right corner, in the
// monitor's own coordinates, and nothing on a monitor beside or above it.
#include "platform/ScreenCorner.h"

#include <QTest>

using tovirel::inScreenCorner;

class TestScreenCorner : public QObject {
    Q_OBJECT
private slots:
    void theCornerOfThePrimaryMonitorOnly_data() {
        QTest::addColumn<QRect>("monitor");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("inCorner");
        const QRect fullHd(0, 0, 1920, 1080);
        QTest::newRow("right edge, top") << fullHd << QPoint(1919, 0) << true;
        QTest::newRow("10 left of the edge, 10 down") << fullHd << QPoint(1910, 10) << true;
        QTest::newRow("11 left of the edge") << fullHd << QPoint(1909, 0) << false;
        QTest::newRow("11 down") << fullHd << QPoint(1919, 11) << false;
        QTest::newRow("top left") << fullHd << QPoint(0, 0) << false;
        // Another monitor right of the primary: its top strip is not the corner.
        QTest::newRow("first column right of the primary") << fullHd << QPoint(1920, 0) << false;
        QTest::newRow("far right of the primary") << fullHd << QPoint(3000, 5) << false;
        // Another monitor above the primary.
        QTest::newRow("above the primary") << fullHd << QPoint(1915, -1) << false;
        QTest::newRow("far above the primary") << fullHd << QPoint(1915, -900) << false;
        // Physical pixels at 150 %: the corner is 10 physical pixels, not 10
        // logical ones scaled back.
        const QRect scaled(0, 0, 2880, 1620);
        QTest::newRow("150 %, right edge") << scaled << QPoint(2879, 0) << true;
        QTest::newRow("150 %, 10 from the edge") << scaled << QPoint(2870, 10) << true;
        QTest::newRow("150 %, 11 from the edge") << scaled << QPoint(2869, 0) << false;
        QTest::newRow("150 %, where a scaled test would see the corner")
            << scaled << QPoint(1915, 3) << false;
        // A primary monitor that does not start at the origin (Qt's virtual
        // desktop, or a monitor left of it made the primary).
        const QRect shifted(1280, 200, 1920, 1080);
        QTest::newRow("shifted, its corner") << shifted << QPoint(3199, 200) << true;
        QTest::newRow("shifted, its corner's far side") << shifted << QPoint(3190, 210) << true;
        QTest::newRow("shifted, above its top") << shifted << QPoint(3199, 199) << false;
        QTest::newRow("shifted, the origin's corner") << shifted << QPoint(1915, 0) << false;
        QTest::newRow("no monitor") << QRect() << QPoint(0, 0) << false;
    }
    void theCornerOfThePrimaryMonitorOnly() {
        QFETCH(QRect, monitor);
        QFETCH(QPoint, point);
        QFETCH(bool, inCorner);
        QCOMPARE(inScreenCorner(point, monitor), inCorner);
    }
};

QTEST_APPLESS_MAIN(TestScreenCorner)
#include "test_screen_corner.moc"
