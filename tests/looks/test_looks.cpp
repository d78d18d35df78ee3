// The looks: their fixed order, that each one applies to every window and
// is complete, readable and unlike the others, and that one that cannot be
// applied changes nothing.
#include "logic/Contrast.h"
#include "logic/RowColours.h"
#include "looks/Looks.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

using namespace tovirel;

namespace {

// Global because a Qt message handler is a plain function with no object behind it. The test that
// installs collectWarnings clears this list first, so it holds only what that one look caused.
QStringList g_warnings;

// Stands in for the Qt message handler while a look is applied. It keeps warnings and worse in
// g_warnings and does not pass them on to the previous handler, so they show up only through the
// test that reads the list.
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text) {
    // The platform plug-ins' own remarks are no fault of a look: the offscreen
    // one's about size hints, the Windows one's about the frame's scaling and
    // dark border, calls that an older system (or Wine) does not answer.
    static const QLatin1String platformRemarks[] = {
        QLatin1String("propagateSizeHints"),
        QLatin1String("EnableNonClientDpiScaling() failed"),
        QLatin1String("Unable to retrieve dark window border setting"),
    };
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // Matched as a substring, so the text the plug-in puts around its remark does not matter.
    for (const QLatin1String &remark : platformRemarks)
        if (text.contains(remark))
            return;
    g_warnings.append(text);
}

// Relative luminance of a colour, 0 for black and 1 for white: each 8-bit channel is made linear,
// then weighted by how bright the eye finds it. The three weights add up to 1.
double luminance(const QColor &c) {
    auto channel = [](double v) {
        v /= 255.0;
        // The curve has a straight part near black. Channel value 10 gives 10 / 255 = 0.0392 and
        // is still divided by 12.92, while 11 gives 0.0431 and takes the power branch.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// WCAG contrast ratio, 1 to 21.
double contrast(const QColor &a, const QColor &b) {
    double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the ratio
    // never drops below 1.
    if (la < lb)
        std::swap(la, lb);
    // The 0.05 also keeps the divisor above zero for black. White on black gives 1.05 / 0.05 = 21,
    // a colour on itself gives 1.
    return (la + 0.05) / (lb + 0.05);
}

// A window with one of each kind of control the program's windows use.
struct Sample {
    // Parent of all the widgets made in the constructor, which it deletes with itself. The
    // pointers below only refer to them and must not be deleted or used after the Sample is gone.
    QWidget window;
    QLineEdit *edit;
    QTableView *table;
    QPushButton *button;
    // Three rows and two columns without items, enough for the table to have cells to draw. The
    // view does not own its model, so the Sample keeps it.
    QStandardItemModel model{3, 2};
    Sample() {
        auto *layout = new QVBoxLayout(&window);
        auto *menu = new QMenuBar(&window);
        menu->addMenu(QStringLiteral("Файл"))->addAction(QStringLiteral("Выход"));
        layout->setMenuBar(menu);
        auto *box = new QGroupBox(QStringLiteral("База данных"), &window);
        auto *inner = new QVBoxLayout(box);
        inner->addWidget(new QLabel(QStringLiteral("Сервер"), box));
        edit = new QLineEdit(QStringLiteral("127.0.0.1"), box);
        inner->addWidget(edit);
        auto *combo = new QComboBox(box);
        combo->addItems(looks::lookNames());
        inner->addWidget(combo);
        inner->addWidget(new QRadioButton(QStringLiteral("Аналоги"), box));
        layout->addWidget(box);
        table = new QTableView(&window);
        table->setModel(&model);
        layout->addWidget(table);
        button = new QPushButton(QStringLiteral("Сохранить"), &window);
        layout->addWidget(button);
        window.resize(300, 400);
    }
};

} // namespace

// Looks are application-wide state (style, palette, style sheet), so the tests share it and depend
// on cleanup(), which Qt Test runs after each test and each data row, to put the default look
// back. A test named x takes its rows from x_data. Most apply a look through applyLook and then
// read the application or real widgets; the completeness and distinctness tests only load looks,
// and the definition test feeds parseLook texts of its own.
class TestLooks : public QObject {
    Q_OBJECT
    // The style and palette the platform gave the application, before any look.
    QString m_platformStyle;
    QColor m_platformWindow;

private slots:
    // Has to run before the first applyLook, or the values kept here would be those of a look and
    // not of the platform. Qt Test calls it ahead of the other tests.
    void initTestCase() {
        m_platformStyle = QApplication::style()->name();
        m_platformWindow = QApplication::palette().color(QPalette::Window);
        // With an empty name the later comparison in theDefaultLookRestoresThePlatformLook would
        // say nothing.
        QVERIFY(!m_platformStyle.isEmpty());
    }
    // A test that stops at a failed check leaves the default look all the same.
    void cleanup() { looks::applyLook(looks::defaultLookName()); }

    void defaultFirstThenTheCarriedOnesInAFixedOrder() {
        QCOMPARE(looks::lookNames(),
                 QStringList({QStringLiteral("Windows"), QStringLiteral("Aqua Light Slate"),
                              QStringLiteral("Auric"), QStringLiteral("Emerald Light Slate"),
                              QStringLiteral("Iceberg Classico"),
                              QStringLiteral("Lavender Classico"), QStringLiteral("Luna"),
                              QStringLiteral("Onyx Blue"), QStringLiteral("Smokey Quartz Kamri")}));
        // Other tests rely on this position: they use mid(1) to skip the default look and take the
        // carried ones.
        QCOMPARE(looks::lookNames().first(), looks::defaultLookName());
    }

    // One row for each look but the default. Two other tests call this function for their own
    // rows, so a change here changes what they cover too.
    void everyCarriedLookIsCompleteAndReadable_data() {
        QTest::addColumn<QString>("name");
        for (const QString &name : looks::lookNames().mid(1))
            QTest::newRow(qPrintable(name)) << name;
    }
    // Loads the look without applying it, so the application stays as it was.
    void everyCarriedLookIsCompleteAndReadable() {
        QFETCH(QString, name);
        QString why;
        const std::optional<looks::Look> look = looks::carriedLook(name, &why);
        QVERIFY2(look, qPrintable(why));
        QCOMPARE(look->name, name);
        // Templates mark their values as @name@, so an @ left in the finished sheet means a value
        // was not filled in.
        QVERIFY(!look->styleSheet.contains(QLatin1Char('@')));
        const QPalette &p = look->palette;
        // Text appears twice because lists draw it both on Base and on the alternating row colour.
        const struct {
            QPalette::ColorRole fg, bg;
        } pairs[] = {{QPalette::Text, QPalette::Base},
                     {QPalette::WindowText, QPalette::Window},
                     {QPalette::ButtonText, QPalette::Button},
                     {QPalette::HighlightedText, QPalette::Highlight},
                     {QPalette::ToolTipText, QPalette::ToolTipBase},
                     {QPalette::Text, QPalette::AlternateBase}};
        for (const auto &pair : pairs) {
            const double ratio = contrast(p.color(pair.fg), p.color(pair.bg));
            // The failure message gives the roles as their enum numbers, not their names.
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: contrast %2 of roles %3/%4")
                                                  .arg(name)
                                                  .arg(ratio)
                                                  .arg(pair.fg)
                                                  .arg(pair.bg)));
        }
    }

    // Compares each pair of carried looks once, as j starts after i: eight looks give 8 * 7 / 2 =
    // 28 pairs.
    void theLooksAreDistinct() {
        QList<looks::Look> all;
        for (const QString &name : looks::lookNames().mid(1)) {
            const std::optional<looks::Look> look = looks::carriedLook(name);
            // Returns from the test on failure, so the optional is not dereferenced empty.
            QVERIFY(look);
            all.append(*look);
        }
        for (int i = 0; i < all.size(); ++i) {
            for (int j = i + 1; j < all.size(); ++j) {
                const QPalette &a = all[i].palette, &b = all[j].palette;
                // Two looks that share window, field and selection colours
                // would look the same on the counter.
                const bool same = a.color(QPalette::Window) == b.color(QPalette::Window) ||
                                  a.color(QPalette::Highlight) == b.color(QPalette::Highlight);
                // Sharing either the window colour or the selection colour is enough to fail a
                // pair; both need not match.
                QVERIFY2(!same, qPrintable(all[i].name + QStringLiteral(" ~ ") + all[j].name));
                QVERIFY(all[i].styleSheet != all[j].styleSheet);
            }
        }
    }

    // Applying reaches windows that already exist, and the sheet parses:
    // Qt only says so in a warning when it polishes a widget.
    // Every look against every row colour of the lists: the text drawn on
    // the colour reads (WCAG contrast of at least 4.5), and a look whose own
    // text reads there keeps it.
    void rowColoursReadInEveryLook_data() {
        QTest::addColumn<QString>("name");
        // The shade travels as a plain int, which a test column can hold without registering the
        // enum, and is cast back in the test.
        QTest::addColumn<int>("shade");
        // Written out by hand: a new shade is tested only once it is added here.
        const QList<QPair<logic::Shade, const char *>> shades = {
            {logic::Shade::MarketingBlue, "marketing blue"},
            {logic::Shade::PromotionGreen, "promotion green"},
            {logic::Shade::NoStockGrey, "no stock grey"},
            {logic::Shade::ZeroPriceLilac, "zero price lilac"},
            {logic::Shade::NegativeBalancePink, "negative balance pink"},
            {logic::Shade::ShortExpiryRed, "short expiry red"},
            {logic::Shade::NotInStockGrey, "not in stock grey"}};
        // Every look with every shade, the default look included: 9 looks and 7 shades make 63
        // rows.
        for (const QString &name : looks::lookNames())
            for (const auto &[shade, label] : shades)
                QTest::addRow("%s, %s", qPrintable(name), label) << name << int(shade);
    }
    void rowColoursReadInEveryLook() {
        QFETCH(QString, name);
        QFETCH(int, shade);
        QVERIFY(looks::applyLook(name));
        QTableView grid;
        // A widget gets its final style and palette when it is polished, normally on first show.
        // This grid is never shown, so polishing is asked for before its palette is read.
        grid.ensurePolished();
        // rgb() sets the top byte to full alpha. Masking it leaves 0xRRGGBB, so that black is 0
        // and not 0xFF000000 when text and lookText are compared below.
        const quint32 lookText = grid.palette().color(QPalette::Text).rgb() & 0xFFFFFF;
        const quint32 background = logic::shadeRgb(logic::Shade(shade));
        const quint32 text = logic::readableTextOn(background, lookText);
        const double ratio = logic::contrastRatio(background, text);
        QVERIFY2(ratio >= logic::kReadableContrast,
                 qPrintable(QStringLiteral("%1 on %2: %3")
                                .arg(text, 6, 16, QLatin1Char('0'))
                                .arg(background, 6, 16, QLatin1Char('0'))
                                .arg(ratio)));
        // Two thresholds: whatever text is chosen must reach kReadableContrast, but the look's own
        // colour has to be kept only where it reaches kComfortableContrast.
        if (logic::contrastRatio(background, lookText) >= logic::kComfortableContrast)
            QCOMPARE(text, lookText);
    }

    // The sheet styles the scroll bars; their arrow buttons stay, each with
    // its arrow drawn.
    void scrollBarsKeepTheirArrows_data() { everyCarriedLookIsCompleteAndReadable_data(); }
    // Draws a real scroll bar in both directions, asks its style where the two arrow buttons are,
    // and counts the colours in the picture at those places.
    void scrollBarsKeepTheirArrows() {
        QFETCH(QString, name);
        QVERIFY(looks::applyLook(name));
        for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
            QScrollBar bar(orientation);
            bar.setRange(0, 100);
            bar.setValue(50);
            bar.resize(orientation == Qt::Vertical ? QSize(14, 200) : QSize(200, 14));
            bar.show();
            QVERIFY(QTest::qWaitForWindowExposed(&bar));
            // QScrollBar's own initStyleOption is protected, so the option is filled by hand from
            // the bar. initFrom covers only the general part, such as rectangle, state and
            // palette; without the orientation the style would place the buttons along the wrong
            // axis.
            QStyleOptionSlider option;
            option.initFrom(&bar);
            option.orientation = orientation;
            option.minimum = bar.minimum();
            option.maximum = bar.maximum();
            option.sliderPosition = option.sliderValue = bar.value();
            option.pageStep = bar.pageStep();
            option.singleStep = bar.singleStep();
            const QImage image = bar.grab().toImage();
            for (const QStyle::SubControl button :
                 {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
                const QRect r =
                    bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, button, &bar);
                // The bar is 14 pixels thick. A sheet that removes the buttons leaves them no room
                // and fails here.
                QVERIFY2(r.width() >= 10 && r.height() >= 10, qPrintable(name));
                // Inside its border a button without an arrow is one colour.
                QSet<QRgb> colours;
                // Two pixels off each side drop the border: a 14 by 14 button leaves 10 by 10, the
                // smallest accepted one 6 by 6. QRect's bottom() and right() are the last pixels
                // inside, hence the <= in the loops.
                const QRect inner = r.adjusted(2, 2, -2, -2);
                for (int y = inner.top(); y <= inner.bottom(); ++y)
                    for (int x = inner.left(); x <= inner.right(); ++x)
                        colours.insert(image.pixel(x, y));
                QVERIFY2(colours.size() >= 2, qPrintable(name));
            }
        }
    }

    void applyingReachesEveryWindowAndTheSheetParses_data() {
        everyCarriedLookIsCompleteAndReadable_data();
    }
    // Both windows exist before the look is applied, but only the first is shown by then. The
    // first must be restyled, the second picks the look up when it is shown.
    void applyingReachesEveryWindowAndTheSheetParses() {
        QFETCH(QString, name);
        Sample first, second;
        first.window.show();
        g_warnings.clear();
        // From here until the old handler is back nothing may leave the function, or later tests
        // would go on writing into g_warnings. That is why the result of applyLook is kept in a
        // variable and checked afterwards.
        const QtMessageHandler old = qInstallMessageHandler(collectWarnings);
        const bool applied = looks::applyLook(name);
        second.window.show();
        // Lets pending polishing and painting happen while warnings are still collected; a sheet
        // that does not parse is reported only then.
        QCoreApplication::processEvents();
        qInstallMessageHandler(old);
        QVERIFY(applied);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
        QCOMPARE(looks::currentLook(), name);
        const looks::Look look = *looks::carriedLook(name);
        QCOMPARE(qApp->styleSheet(), look.styleSheet);
        for (Sample *s : {&first, &second}) {
            QCOMPARE(s->edit->palette().color(QPalette::Base), look.palette.color(QPalette::Base));
            // The sheet, not only the palette, reaches the widgets.
            QCOMPARE(s->button->style()->metaObject()->className(), "QStyleSheetStyle");
        }
    }

    // Back to the platform's own style and palette, whatever ran before: on
    // Windows that is another style than the looks' Fusion (windowsvista).
    void theDefaultLookRestoresThePlatformLook() {
        QVERIFY(looks::applyLook(QStringLiteral("Onyx Blue")));
        // Makes sure the look really changed something, so that the restored colour below proves a
        // restore.
        QVERIFY(QApplication::palette().color(QPalette::Window) != m_platformWindow);
        QVERIFY(looks::applyLook(looks::defaultLookName()));
        QCOMPARE(looks::currentLook(), looks::defaultLookName());
        // Compared by name, not by pointer: QApplication owns its style and deletes the one it
        // replaces.
        QCOMPARE(QApplication::style()->name(), m_platformStyle);
        QCOMPARE(QApplication::palette().color(QPalette::Window), m_platformWindow);
        // A sheet left behind would go on styling the widgets over the restored palette.
        QVERIFY(qApp->styleSheet().isEmpty());
    }

    // Starts from a carried look, so that falling back to the default would be noticed as a
    // change. The refused names are an unknown one, an empty one and a known one in the wrong
    // case: names are matched case-sensitively.
    void aLookThatCannotBeAppliedChangesNothing() {
        QVERIFY(looks::applyLook(QStringLiteral("Luna")));
        const QString sheet = qApp->styleSheet();
        const QColor window = QApplication::palette().color(QPalette::Window);
        for (const QString &name : {QStringLiteral("Carbon"), QString(), QStringLiteral("luna")})
            QVERIFY(!looks::applyLook(name));
        QCOMPARE(looks::currentLook(), QStringLiteral("Luna"));
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(QApplication::palette().color(QPalette::Window), window);
    }

    // Each row spoils one thing in a complete definition or its template, so only that can give
    // the expected reason. An empty reason means the definition must be accepted.
    void anIncompleteDefinitionIsRefused_data() {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("sheetTemplate");
        QTest::addColumn<QString>("reason");
        QString full = QStringLiteral("name = X\n");
        for (const char *role :
             {"Window", "WindowText", "Base", "AlternateBase", "Text", "Button", "ButtonText",
              "Highlight", "HighlightedText", "ToolTipBase", "ToolTipText", "PlaceholderText",
              "BrightText", "Link", "Light", "Midlight", "Mid", "Dark", "Shadow"})
            full += QStringLiteral("palette.%1 = #102030\n").arg(QLatin1String(role));
        full += QStringLiteral("sheet.border = #405060\n");
        // Uses both sources of a value: @Text@ comes from the palette role, @border@ from the
        // sheet entry.
        const QString sheet =
            QStringLiteral("QWidget { color: @Text@; border: 1px solid @border@; }");
        QTest::newRow("complete") << full << sheet << QString();
        // The removed text must match the generated line exactly, colour and line end included;
        // otherwise nothing is removed and the definition stays complete.
        QTest::newRow("a role missing")
            << QString(full).remove(QStringLiteral("palette.Shadow = #102030\n")) << sheet
            << QStringLiteral("palette role Shadow missing");
        QTest::newRow("a sheet value missing")
            << full << sheet + QStringLiteral(" QLabel { color: @title@; }")
            << QStringLiteral("style sheet value @title@ missing");
        QTest::newRow("not a colour") << full + QStringLiteral("palette.Window = wheat-ish\n")
                                      << sheet << QStringLiteral("line 22: bad palette entry");
        QTest::newRow("unknown role") << full + QStringLiteral("palette.Windw = #000000\n") << sheet
                                      << QStringLiteral("line 22: bad palette entry");
        QTest::newRow("no name") << QString(full).remove(QStringLiteral("name = X\n")) << sheet
                                 << QStringLiteral("no name");
    }
    void anIncompleteDefinitionIsRefused() {
        QFETCH(QString, definition);
        QFETCH(QString, sheetTemplate);
        QFETCH(QString, reason);
        QString why;
        const std::optional<looks::Look> look = looks::parseLook(definition, sheetTemplate, &why);
        QCOMPARE(why, reason);
        // A look comes back exactly when no reason is given, never both and never neither.
        QCOMPARE(look.has_value(), reason.isEmpty());
        if (look)
            QCOMPARE(look->styleSheet,
                     QStringLiteral("QWidget { color: #102030; border: 1px solid #405060; }"));
    }
};

// Creates the QApplication before the test object runs, which the widgets, style and palette need.
// The .moc is included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestLooks)
#include "test_looks.moc"
