// The icon that programIcon() gives the tray and the windows comes from the
// rendered drawing linked into the ui library: every rendered size is there
// at its own size (a dropped resource gives an empty icon, a wrong path a
// null pixmap), and it shows the green cross and the magnifier.
#include "ui/Application.h"
#include "ui/Look.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>

using namespace tovirel;

class TestProgramIcon : public QObject {
    Q_OBJECT
private slots:
    void everySizeIsThere() {
        const QIcon icon = programIcon();
        const QList<QSize> sizes = icon.availableSizes();
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
            const QPixmap pixmap = icon.pixmap(QSize(size, size));
            QVERIFY(!pixmap.isNull());
            QCOMPARE(pixmap.size(), QSize(size, size));
        }
    }

    // Each size is read when first asked for; whatever is asked, the pixels
    // are those Qt's own icon of the eight files gives: sizes between and
    // beyond the rendered ones, and the generated disabled look.
    void drawsAsAnIconOfTheEightFiles_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("mode");
        QTest::newRow("22, a rendered size") << QSize(22, 22) << int(QIcon::Normal);
        QTest::newRow("20, between 16 and 22") << QSize(20, 20) << int(QIcon::Normal);
        QTest::newRow("100, between 64 and 128") << QSize(100, 100) << int(QIcon::Normal);
        QTest::newRow("300, beyond the largest") << QSize(300, 300) << int(QIcon::Normal);
        QTest::newRow("40 x 20, not square") << QSize(40, 20) << int(QIcon::Normal);
        QTest::newRow("32, disabled") << QSize(32, 32) << int(QIcon::Disabled);
    }
    void drawsAsAnIconOfTheEightFiles() {
        QFETCH(QSize, size);
        QFETCH(int, mode);
        QIcon files;
        for (int s : {16, 22, 24, 32, 48, 64, 128, 256})
            files.addFile(QStringLiteral(":/tovirel/icons/tovirel-%1.png").arg(s), QSize(s, s));
        const QIcon icon = programIcon();
        const auto m = QIcon::Mode(mode);
        QCOMPARE(icon.actualSize(size, m), files.actualSize(size, m));
        const QImage ours = icon.pixmap(size, m).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage qts = files.pixmap(size, m).toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!ours.isNull());
        QCOMPARE(ours, qts);
    }

    // Both programs' application object gives it to every window.
    void everyWindowHasIt() {
        const QImage program = programIcon().pixmap(QSize(32, 32)).toImage();
        const QImage window = QApplication::windowIcon().pixmap(QSize(32, 32)).toImage();
        QVERIFY(!window.isNull());
        QCOMPARE(window, program);
    }

    void showsTheCrossAndTheMagnifier_data() {
        QTest::addColumn<QPointF>("where"); // as a fraction of the side
        QTest::addColumn<QString>("what");
        QTest::newRow("cross, upper arm") << QPointF(0.47, 0.15) << "green";
        QTest::newRow("cross, left arm") << QPointF(0.15, 0.47) << "green";
        QTest::newRow("magnifier's ring") << QPointF(0.67, 0.86) << "dark";
        QTest::newRow("magnifier's lens") << QPointF(0.67, 0.67) << "light";
        QTest::newRow("outside, top left") << QPointF(0.05, 0.05) << "clear";
        QTest::newRow("outside, top right") << QPointF(0.95, 0.05) << "clear";
    }
    void showsTheCrossAndTheMagnifier() {
        QFETCH(QPointF, where);
        QFETCH(QString, what);
        const QImage image =
            programIcon().pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor c = image.pixelColor(int(where.x() * 64), int(where.y() * 64));
        if (what == "green")
            QVERIFY2(c.alpha() == 255 && c.green() > 120 && c.red() < 80 && c.blue() < 110,
                     qPrintable(c.name(QColor::HexArgb)));
        else if (what == "dark")
            QVERIFY2(c.alpha() == 255 && c.lightness() < 70, qPrintable(c.name(QColor::HexArgb)));
        else if (what == "light")
            QVERIFY2(c.alpha() > 200 && c.lightness() > 200, qPrintable(c.name(QColor::HexArgb)));
        else
            QVERIFY2(c.alpha() == 0, qPrintable(c.name(QColor::HexArgb)));
    }
};

int main(int argc, char **argv) {
    tovirel::Application app(argc, argv);
    TestProgramIcon test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_program_icon.moc"
