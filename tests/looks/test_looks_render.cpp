// Every window drawn in every look, with rows of every colour the lists and
// reports give, read back from the pixels: each coloured row and each text
// of a colour of its own reads (WCAG contrast of at least 4.5 between the
// cell's background and its strokes), and each price, date, balance, mark,
// button and total fits its place (the text drawn in its place is the text
// drawn with room to spare). The whole program offscreen with the fake
// platform, on the private MariaDB and the accounting stand-in. The
// pictures go to <build>/screenshots/looks.
#include "AccountingFile.h"
#include "CentralFixture.h"
#include "Controls.h"
#include "GridRows.h"
#include "TestProgram.h"
#include "logic/Contrast.h"
#include "looks/Looks.h"
#include "platform/fake/FakePlatform.h"
#include "program/Program.h"
#include "ui/Look.h"
#include "ui/MessageBoxes.h"
#include "windows/Info.h"
#include "windows/mnn.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

using namespace tovirel;
using tovirel::test::CentralFixture;
using tovirel::test::ConfigKeys;
using tovirel::test::control;
using tovirel::test::TestProgram;

namespace {

const QDateTime kNow(QDate(2025, 3, 10), QTime(14, 0));

// Pharmacy 12 ("Самара, ул. Ленина 12", group "север"). Each product of
// 1x has one kind of batch; 20 has a batch of every colour as its analogs
// (by INN), and two batches of its own, the second short-dated.
const char *kCentral = R"(
insert into mnn values ('00001','парацетамол');
insert into apteki values
 (12,'Самара, ул. Ленина 12','север','200-00-12'),
 (13,'Самара, ул. Мира 3','север','200-00-13'),
 (14,'Самара, пр. Кирова 140','юг','200-00-14'),
 (15,'Тольятти, ул. Победы 1','восток','300-00-15'),
 (16,'Аптека на вокзале (Самара, ул. Ленина)','','300-00-16');
insert into products (code,name,code_mnn,marketing,promoAction) values
 ('10','Аскорбинка драже','00001',NULL,NULL),
 ('11','Бинт без партии','00001',NULL,NULL),
 ('13','Глицин цена ноль','00001',NULL,NULL),
 ('14','Димедрол ноль и минус','00001',NULL,NULL),
 ('16','Жаропонижающее срок меньше','00001',NULL,NULL),
 ('17','Зеленка маркетинг','00001','скидка 5%',NULL),
 ('19','Календула акция','00001',NULL,'2+1'),
 ('20','Парацетамол таблетки 500 мг №20','00001',NULL,NULL);
insert into analog (code,AnalogType,code_analog) values
 ('20',1,'10'),('20',1,'11'),('20',1,'13'),('20',1,'14'),('20',1,'16'),('20',1,'17'),
 ('20',1,'19');
insert into stock (apt_number,code_part,code,price,balance,expirationDate,Manufacturer,adress)
values
 (12,'101','10',1205.5,3,CURDATE() + INTERVAL 400 DAY,'Фармстандарт','12-3;4-2'),
 (12,'131','13',0,5,CURDATE() + INTERVAL 400 DAY,'Озон','7;'),
 (12,'141','14',0,-1,CURDATE() + INTERVAL 400 DAY,'Озон',NULL),
 (12,'161','16',2205.5,1,CURDATE() + INTERVAL 20 DAY,'Озон',NULL),
 (12,'171','17',1305.5,1,CURDATE() + INTERVAL 30 DAY,'Озон',NULL),
 (12,'191','19',170.5,1,CURDATE() + INTERVAL 400 DAY,'Озон',NULL),
 (12,'201','20',100.6,9,CURDATE() + INTERVAL 400 DAY,'Фармстандарт','12-3;'),
 (12,'202','20',100.6,2,CURDATE() + INTERVAL 20 DAY,'Фармстандарт','12-3;'),
 (13,'P13','20',101,4,CURDATE() + INTERVAL 300 DAY,'',NULL),
 (14,'P14','20',102,0,CURDATE() + INTERVAL 300 DAY,'',NULL),
 (15,'P15','20',103,-2,CURDATE() + INTERVAL 300 DAY,'',NULL),
 (16,'P16','20',104,7,CURDATE() + INTERVAL 300 DAY,'',NULL);
)";

// Today's cheques: three of batch 201 at 100.6 (a sum of 301.79999999999995
// before it is shown) and two of batch 202, of which two are left: red.
QString chequesOfToday() {
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral(
               "insert into cheques values "
               "(1,'201',100.6,3,1,'12','20','%1 10:00:00',1),"
               "(2,'202',100.6,2,2,'12','20','%1 11:00:00',1),"
               "(3,'191',170.5,1,3,'12','19','%1 12:00:00',1);"
               "insert into ChequeList values (1,'%1 10:00:00',301.8,'12',1),"
               "(2,'%1 11:00:00',201.2,'12',1),(3,'%1 12:00:00',28,'12',1);")
        .arg(day);
}

// The accounting side: pharmacy " 12" on variant 1 (30 % on the markup
// group), the product " 20" a vital drug with two offers of 08.03.
const QStringList kAccounting = {
    "insert into SC31 values ('A12',' 12',1,0,'R1')",
    "insert into SC18017 values ('     1',20,30,40,50,60,70,80,90,99)",
    "insert into SC15076 values ('     7',0,1000)",
    "insert into SC3414 (ID,ParentID,CODE,DESCR,SP16764,SP15074,SP3417,SP18001) values "
    "('P1','     0','    20','Парацетамол таб. 500мг №20','     0','     7','   2N1','     1')",
    "insert into SC3414 (ID,ParentID,SP18060,SP18384) values ('E1','P1',0,0)",
    "insert into sc11859 values ('I1',0,'E1','500мг №20','Фармстандарт','S1'),"
    "('I2',0,'E1','500мг №20 блистер','Озон','S1')",
    "insert into dh13066 values ('D1','S1')",
    "insert into _1Sjourn values ('D1',13066,'20250308 AAAA0001',1)",
    "insert into dt13066 values "
    "('D1','I1',5,1,1,1,150.3,0,0,1,10,0,10,'2027-01-31 00:00:00'),"
    "('D1','I2',12,1,2,1,28,0,0,1,1,0,10,'2027-05-28 00:00:00')",
};

// WCAG's ratio of two colours.
double contrast(QRgb a, QRgb b) {
    return logic::contrastRatio(a & 0xFFFFFF, b & 0xFFFFFF);
}

// What a patch of a picture reads as: its most common colour is the
// background, the strokes the colours farthest from it. The contrast is
// that of the fourth-strongest stroke pixel, so that a stray pixel of the
// cell's edge does not count as text. 0 when the patch has no strokes.
struct Reading {
    QRgb background = 0;
    QRgb text = 0;
    double ratio = 0;
    int strokes = 0;
};

Reading readPatch(const QImage &image, const QRect &patch) {
    Reading reading;
    const QRect r = patch.intersected(image.rect());
    if (r.isEmpty())
        return reading;
    // Each row against its own most common colour: a button's face is a
    // gradient, a cell's a plain colour. A row that a stroke fills (the bar
    // of a "П" across a narrow mark column, drawn without smoothing) is read
    // against the patch's most common colour instead: no gradient's rows
    // differ from it that much.
    std::map<QRgb, int> all;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++all[image.pixel(x, y) | 0xFF000000];
    const QRgb patchBack = std::max_element(all.begin(), all.end(), [](auto &a, auto &b) {
                               return a.second < b.second;
                           })->first;
    std::vector<std::pair<double, QRgb>> strokes;
    std::map<QRgb, int> backs;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::map<QRgb, int> counts;
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000];
        QRgb back = std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
                        return a.second < b.second;
                    })->first;
        if (contrast(back, patchBack) >= logic::kReadableContrast)
            back = patchBack;
        backs[back] += r.width();
        for (const auto &[colour, n] : counts) {
            const double c = contrast(colour, back);
            if (c > 1.3)
                for (int i = 0; i < n; ++i)
                    strokes.push_back({c, colour});
        }
    }
    reading.background = std::max_element(backs.begin(), backs.end(), [](auto &a, auto &b) {
                             return a.second < b.second;
                         })->first;
    reading.strokes = int(strokes.size());
    if (strokes.size() < 4)
        return reading;
    std::nth_element(strokes.begin(), strokes.begin() + 3, strokes.end(), std::greater<>());
    reading.ratio = strokes[3].first;
    reading.text = strokes[3].second;
    return reading;
}

// The pixels of a patch that stand out from its rows' own backgrounds (a
// button's gradient changes from row to row): how much text is drawn there.
int inkOf(const QImage &image, const QRect &patch) {
    int ink = 0;
    const QRect r = patch.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::map<QRgb, int> counts;
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
        const QRgb back = std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
                              return a.second < b.second;
                          })->first;
        for (int x = r.left(); x <= r.right(); ++x)
            ink += contrast(image.pixel(x, y), back) > 1.5;
    }
    return ink;
}

QString hex(QRgb c) {
    return QColor::fromRgb(c).name();
}

// Prices, dates, balances and marks: what must be read whole. Names may end
// in an ellipsis.
bool mustFit(const QString &text) {
    static const QRegularExpression figures(QStringLiteral("^[-0-9.,: ]+$"));
    return figures.match(text).hasMatch() || text.size() <= 2;
}

} // namespace

class TestLooksRender : public QObject {
    Q_OBJECT

    CentralFixture f;
    TestProgram prog;
    CapturingMessageBoxes &m_boxes = prog.boxes;
    TMainForm *form = nullptr;
    QStringList m_failures;
    QString m_look;
    QString m_where;
    int m_cellsRead = 0;

    void fail(const QString &what) {
        const QString line = QStringLiteral("%1 / %2: %3").arg(m_look, m_where, what);
        if (m_failures.size() < 80)
            qWarning("%s", qPrintable(line));
        m_failures << line;
    }

    void writeConfig() {
        prog.writeConfig(test::counterKeys(f.settings()) +
                         ConfigKeys{{"Apteka", "srok", "180"},
                                    {"Accounting", "connection",
                                     test::accountingConnection(
                                         prog.filePath(QStringLiteral("accounting.sqlite")))}});
    }

    void save(QWidget *window, const QString &name) {
        const QString folder = QStringLiteral(SCREENSHOT_DIR "/looks");
        QDir().mkpath(folder);
        QString look = m_look.toLower();
        look.replace(QLatin1Char(' '), QLatin1Char('-'));
        window->grab().save(QDir(folder).filePath(look + QLatin1Char('-') + name + ".png"));
    }

    // A grid's cells: every coloured row and every selected one reads; every
    // figure fits its column.
    void checkGrid(grid::DBGrid *g, const QString &where) {
        m_where = where;
        QApplication::processEvents();
        // The scroll range follows the columns a moment after they are laid
        // out: a range left from before, with the columns fitting, is waited
        // out (columns that pass the edge fail at once).
        QDeadlineTimer settle(1000);
        while (g->horizontalScrollBar()->maximum() > 0 &&
               g->horizontalHeader()->length() <= g->viewport()->width() && !settle.hasExpired())
            QTest::qWait(10);
        if (g->horizontalScrollBar()->maximum() > 0)
            fail(QStringLiteral("the columns pass the right edge: %1 px in %2 px")
                     .arg(g->horizontalHeader()->length())
                     .arg(g->viewport()->width()));
        const QImage image = g->viewport()->grab().toImage();
        const int margin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
        QAbstractItemModel *model = g->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            for (int c = 0; c < model->columnCount(); ++c) {
                if (g->isColumnHidden(c))
                    continue;
                const QModelIndex index = model->index(r, c);
                const QRect cell = g->visualRect(index);
                if (!cell.intersects(image.rect()) || cell.width() < 4)
                    continue;
                const QString text = model->data(index).toString();
                const bool coloured = model->data(index, Qt::BackgroundRole).isValid();
                const bool selected = g->selectionModel()->isSelected(index);
                // Inside the grid lines and the selection's frame.
                const Reading read = readPatch(image, cell.adjusted(2, 3, -3, -3));
                if ((coloured || selected) && !text.trimmed().isEmpty()) {
                    ++m_cellsRead;
                    if (read.ratio < logic::kReadableContrast)
                        fail(QStringLiteral("row %1 column %2 \"%3\": %4 on %5, contrast %6")
                                 .arg(r)
                                 .arg(model->headerData(c, Qt::Horizontal).toString(), text,
                                      hex(read.text), hex(read.background))
                                 .arg(read.ratio, 0, 'f', 2));
                }
                const QString field = g->dataset() ? g->dataset()->fieldName(c) : QString();
                const bool mark = field == QLatin1String("marketing") || field == QLatin1String("promoAction");
                if (coloured && !selected && !mark && !text.isEmpty()) {
                    // The row's colour is what the window draws.
                    const QColor wanted = model->data(index, Qt::BackgroundRole).value<QColor>();
                    if (read.background != (wanted.rgb() | 0xFF000000))
                        fail(QStringLiteral("row %1 \"%2\" drawn on %3, its colour is %4")
                                 .arg(r)
                                 .arg(text, hex(read.background), wanted.name()));
                }
                if (!text.isEmpty() && mustFit(text)) {
                    QFont font = g->font();
                    if (const QVariant v = model->data(index, Qt::FontRole); v.isValid())
                        font = v.value<QFont>();
                    const int needed = QFontMetrics(font).horizontalAdvance(text) + 2 * margin;
                    if (needed > cell.width())
                        fail(QStringLiteral("row %1 \"%2\" needs %3 px, has %4")
                                 .arg(r)
                                 .arg(text)
                                 .arg(needed)
                                 .arg(cell.width()));
                    else if (!drawnWhole(g, index))
                        fail(QStringLiteral("row %1 \"%2\" drawn cut").arg(r).arg(text));
                }
            }
        }
        // The titles: the program's own words, each whole.
        QHeaderView *header = g->horizontalHeader();
        const QImage titles = header->viewport()->grab().toImage();
        for (int c = 0; c < model->columnCount(); ++c) {
            if (g->isColumnHidden(c) || header->sectionSize(c) < 4)
                continue;
            const QString title = model->headerData(c, Qt::Horizontal).toString();
            static const QRegularExpression raw(
                QStringLiteral("^(code|mnn|marketing|promoAction|m|p|ВероятныйОстаток|"
                               "СредняяСуммаЧека)$"));
            if (raw.match(title).hasMatch())
                fail(QStringLiteral("a raw column title \"%1\"").arg(title));
            const QRect section(header->sectionViewportPosition(c), 0, header->sectionSize(c),
                                header->height());
            const Reading read = readPatch(titles, section.adjusted(2, 2, -2, -2));
            if (read.ratio < logic::kReadableContrast)
                fail(QStringLiteral("title \"%1\": contrast %2").arg(title).arg(read.ratio, 0,
                                                                               'f', 2));
            if (QFontMetrics(header->font()).horizontalAdvance(title) > section.width())
                fail(QStringLiteral("title \"%1\" wider than its %2 px")
                         .arg(title)
                         .arg(section.width()));
        }
        // The totals under the report's columns.
        if (g->footerShown()) {
            const QImage footer = g->footerRow()->grab().toImage();
            const int dx = g->viewport()->geometry().left() - g->footerRow()->geometry().left();
            for (int c = 0; c < model->columnCount(); ++c) {
                const QString text = g->footerText(c);
                if (text.isEmpty() || g->isColumnHidden(c))
                    continue;
                const QRect cell(dx + header->sectionViewportPosition(c), 0, header->sectionSize(c),
                                 footer.height());
                const Reading read = readPatch(footer, cell.adjusted(2, 2, -2, -2));
                ++m_cellsRead;
                if (read.ratio < logic::kReadableContrast)
                    fail(QStringLiteral("total \"%1\": %2 on %3, contrast %4")
                             .arg(text, hex(read.text), hex(read.background))
                             .arg(read.ratio, 0, 'f', 2));
                QFont font = g->font();
                font.setBold(g->footer(c).bold);
                if (g->footer(c).pointSize > 0)
                    font.setPointSize(g->footer(c).pointSize);
                if (QFontMetrics(font).horizontalAdvance(text) + 4 > cell.width())
                    fail(QStringLiteral("total \"%1\" wider than its %2 px")
                             .arg(text)
                             .arg(cell.width()));
            }
        }
    }

    // A cell drawn in its place and drawn with 400 pixels more: the same text
    // when nothing was cut.
    bool drawnWhole(grid::DBGrid *g, const QModelIndex &index) {
        const QRect cell = g->visualRect(index);
        auto draw = [&](int width) {
            QImage image(width, cell.height(), QImage::Format_RGB32);
            image.fill(g->palette().color(QPalette::Base));
            QPainter p(&image);
            QStyleOptionViewItem option;
            option.initFrom(g->viewport());
            option.font = g->font();
            option.state |= QStyle::State_Enabled;
            option.state &= ~QStyle::State_HasFocus;
            option.textElideMode = g->textElideMode();
            option.rect = QRect(0, 0, width, cell.height());
            g->itemDelegate()->paint(&p, option, index);
            return image;
        };
        const QImage narrow = draw(cell.width());
        const QImage wide = draw(cell.width() + 400);
        // Inside the cell's edges the same strokes, and none past them.
        const QRect inside = narrow.rect().adjusted(2, 2, -2, -2);
        const bool whole = inkOf(narrow, inside) == inkOf(wide, inside) &&
                           inkOf(wide, QRect(inside.right() + 1, 2, 400, inside.height())) == 0;
        if (!whole && qEnvironmentVariableIsSet("TOVIREL_DUMP_CUT")) {
            narrow.save(QStringLiteral("/tmp/cut-narrow.png"));
            wide.save(QStringLiteral("/tmp/cut-wide.png"));
        }
        return whole;
    }

    // The texts of a window that are not grid cells: each reads on what is
    // behind it (read from the window's own picture, where a label is drawn
    // over its panel) and is drawn whole.
    void checkTexts(QWidget *window, const QString &where) {
        m_where = where;
        QApplication::processEvents();
        const QImage picture = window->grab().toImage();
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(window) || !w->isEnabled())
                continue;
            QString text;
            if (auto *l = qobject_cast<QLabel *>(w))
                text = l->text();
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                text = b->text();
            else
                continue;
            text.remove(QLatin1Char('&'));
            if (text.trimmed().isEmpty() || w->width() < 4)
                continue;
            const QRect place(w->mapTo(window, QPoint(0, 0)), w->size());
            const Reading read = readPatch(
                picture, qobject_cast<QPushButton *>(w) ? place.adjusted(2, 2, -2, -2) : place);
            ++m_cellsRead;
            if (read.ratio < logic::kReadableContrast)
                fail(QStringLiteral("\"%1\" (%2): %3 on %4, contrast %5")
                         .arg(text, w->objectName(), hex(read.text), hex(read.background))
                         .arg(read.ratio, 0, 'f', 2));
            if (auto *l = qobject_cast<QLabel *>(w); l && l->wordWrap())
                continue;
            // Drawn again 300 pixels wider: as much text, so none was cut. A
            // button's frame is left out.
            const int inset = qobject_cast<QPushButton *>(w) ? 1 : 0;
            auto draw = [&](int width) {
                const QSize size = w->size();
                w->resize(width, size.height());
                QImage image(w->size(), QImage::Format_RGB32);
                image.fill(read.background);
                w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                w->resize(size);
                const QRect inside = image.rect().adjusted(inset, inset, -inset, -inset);
                if (inset)
                    return inkOf(image, inside); // a button's face is its own
                // A label: what differs from the panel it was drawn on.
                int ink = 0;
                for (int y = inside.top(); y <= inside.bottom(); ++y)
                    for (int x = inside.left(); x <= inside.right(); ++x)
                        ink += contrast(image.pixel(x, y), read.background) > 1.5;
                return ink;
            };
            const int ink = draw(w->width());
            const int wideInk = draw(w->width() + 300);
            if (wideInk > ink + 2 && qEnvironmentVariableIsSet("TOVIREL_DUMP_CUT")) {
                const QSize size = w->size();
                w->resize(size.width() + 300, size.height());
                w->grab().save(QStringLiteral("/tmp/cut-label-wide.png"));
                w->resize(size);
                w->grab().save(QStringLiteral("/tmp/cut-label.png"));
            }
            if (wideInk > ink + 2)
                fail(QStringLiteral("\"%1\" (%2) cut in its %3 px: %4 of %5 pixels of text")
                         .arg(text, w->objectName())
                         .arg(w->width())
                         .arg(ink)
                         .arg(wideInk));
        }
    }

    // A text of a colour of its own keeps its hue in the look: what the
    // window draws of it, read from its picture.
    void checkHue(QWidget *window, QLabel *label, const QString &what,
                  const std::function<bool(const QColor &)> &hue) {
        m_where = what;
        const QImage picture = window->grab().toImage();
        // Against the label's most common colour, its panel: the strongest stroke.
        const QRect r = QRect(label->mapTo(window, QPoint(0, 0)), label->size()).intersected(picture.rect());
        std::map<QRgb, int> counts;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ++counts[picture.pixel(x, y)];
        const QRgb back = std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
                              return a.second < b.second;
                          })->first;
        QRgb text = back;
        for (const auto &entry : counts)
            if (contrast(entry.first, back) > contrast(text, back))
                text = entry.first;
        if (!hue(QColor::fromRgb(text)))
            fail(QStringLiteral("\"%1\" drawn in %2").arg(label->text(), hex(text)));
    }

    void chooseProduct(const QString &code) {
        grid::DBGrid *catalog = control<grid::DBGrid>(form, "MainGrid");
        const int row = test::rowOf(catalog, QStringLiteral("code"), code);
        QVERIFY2(row >= 0, qPrintable(code));
        test::setCurrentRow(catalog, row);
        test::runOut(form, "Timer2"); // the catalog's pause
        // The batches come from the worker; the panes follow them, the
        // analogs from the worker as well.
        QTRY_VERIFY(!form->batchesLoading() && !form->analogsLoading());
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY2(f.create(QStringLiteral("looks_render")), qPrintable(f.mysql.errorString()));
        QVERIFY2(f.mysql.runScript(QString::fromUtf8(kCentral) + chequesOfToday()),
                 qPrintable(f.mysql.errorString()));
        QString error;
        QVERIFY2(test::writeAccountingFile(prog.filePath(QStringLiteral("accounting.sqlite")),
                                           kAccounting, &error),
                 qPrintable(error));
        writeConfig();
        QVERIFY(prog.start());
        form = prog.mainForm();
        QVERIFY(form);
        prog.program().price().setClock([] { return kNow; });
        form->show();
        // The catalog comes from the worker, after the window.
        QTRY_VERIFY(test::rowCount(control<grid::DBGrid>(form, "MainGrid")) > 0);
    }
    void cleanupTestCase() {
        looks::applyLook(looks::defaultLookName());
        prog.stop();
    }

    // The bold texts are bold where the windows' font stands in for Tahoma.
    void boldIsBold() {
        QFont regular = windowFont();
        QFont bold = regular;
        bold.setBold(true);
        QVERIFY2(QFontInfo(bold).bold(), qPrintable(QFontInfo(bold).family()));
        auto ink = [](const QFont &font) {
            QImage image(200, 30, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRect(0, 0, 200, 30), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Средний чек 28,00"));
            p.end();
            return inkOf(image, image.rect());
        };
        QVERIFY2(ink(bold) > ink(regular) * 6 / 5,
                 qPrintable(QStringLiteral("bold %1, regular %2 pixels").arg(ink(bold)).arg(ink(regular))));
    }

    void everyWindowInEveryLook_data() {
        QTest::addColumn<QString>("look");
        for (const QString &name : looks::lookNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyWindowInEveryLook() {
        QFETCH(QString, look);
        m_look = look;
        m_failures.clear();
        m_cellsRead = 0;
        QVERIFY(looks::applyLook(look));
        QApplication::processEvents();

        // The main window: the catalog's blue and green, every batch colour
        // one product after the other, the analogs of every colour at once,
        // the panel's blue storage place.
        const struct {
            const char *code;
            const char *what;
        } batches[] = {{"10", "plain"},       {"11", "no batch"},  {"13", "price 0"},
                       {"14", "negative"},    {"16", "short"},     {"17", "marketing"},
                       {"19", "promotion"},   {"20", "two batches"}};
        for (const auto &b : batches) {
            chooseProduct(QString::fromLatin1(b.code));
            checkGrid(control<grid::DBGrid>(form, "DBGridEh1"),
                      QStringLiteral("batches, %1").arg(b.what));
        }
        // The pane shows both batches of a product: no scroll bar over them.
        m_where = QStringLiteral("batches pane");
        grid::DBGrid *batchesGrid = control<grid::DBGrid>(form, "DBGridEh1");
        if (batchesGrid->horizontalScrollBar()->maximum() > 0)
            fail(QStringLiteral("a horizontal scroll bar: columns %1 px in %2 px")
                     .arg(batchesGrid->horizontalHeader()->length())
                     .arg(batchesGrid->viewport()->width()));
        for (int r = 0; r < 2; ++r) {
            const QRect row = batchesGrid->visualRect(batchesGrid->model()->index(r, 3));
            if (row.bottom() >= batchesGrid->viewport()->height())
                fail(QStringLiteral("batch %1 not wholly visible (%2 of %3 px)")
                         .arg(r + 1)
                         .arg(row.bottom())
                         .arg(batchesGrid->viewport()->height()));
        }
        // The second, short-dated batch selected keeps its red.
        test::setCurrentRow(batchesGrid, 1);
        checkGrid(batchesGrid, QStringLiteral("batches, the red one selected"));
        checkGrid(control<grid::DBGrid>(form, "AnalogGrid"), QStringLiteral("analogs"));
        // Each analog selected in turn while the keyboard is in the catalog:
        // its price and expiry read on the selection drawn without focus.
        {
            grid::DBGrid *analogs = control<grid::DBGrid>(form, "AnalogGrid");
            control<grid::DBGrid>(form, "MainGrid")->setFocus();
            QVERIFY(!analogs->hasFocus());
            QVERIFY(test::rowCount(analogs) > 3);
            for (int r = 0; r < test::rowCount(analogs); ++r) {
                test::setCurrentRow(analogs, r);
                QVERIFY(analogs->selectionModel()->isRowSelected(r, QModelIndex()));
                checkGrid(analogs, QStringLiteral("analogs, row %1 selected, no focus").arg(r + 1));
            }
            test::setCurrentRow(analogs, 0);
        }
        checkGrid(control<grid::DBGrid>(form, "MainGrid"), QStringLiteral("catalog"));
        form->FillPanelFromNomenklatura(true);
        checkTexts(form, QStringLiteral("main window"));
        checkHue(
            form, control<QLabel>(form, "Label6"), QStringLiteral("storage place, blue"),
            [](const QColor &c) { return c.blue() > c.red() + 40 && c.blue() > c.green() + 40; });
        save(form, QStringLiteral("main"));

        // The detailed information and the other pharmacies.
        form->GetPrepInfo(QStringLiteral("20"), false);
        QTRY_VERIFY(!form->openingProduct());
        prog.program().infoForm->FindinAnotherApt(QStringLiteral("20"));
        QTRY_VERIFY(!prog.program().infoForm->lookingUp());
        checkTexts(prog.program().infoForm.get(), QStringLiteral("detailed information"));
        save(prog.program().infoForm.get(), QStringLiteral("info"));
        TAnotherApt *another = prog.program().anotherApt.get();
        another->show();
        QCOMPARE(test::rowCount(control<grid::DBGrid>(another, "AnotherAptGrid")), 4);
        checkGrid(control<grid::DBGrid>(another, "AnotherAptGrid"),
                  QStringLiteral("other pharmacies"));
        save(another, QStringLiteral("another"));
        another->hide();

        // The sales report with its red row and totals, the average cheque.
        TSalesForm *sales = &prog.program().sales();
        sales->show();
        sales->Button1Click();
        // The report comes from the central worker, after the click.
        QTRY_VERIFY(!sales->loading());
        QVERIFY(test::rowCount(control<grid::DBGrid>(sales, "SalesGrid")) >= 3);
        checkGrid(control<grid::DBGrid>(sales, "SalesGrid"), QStringLiteral("sales"));
        checkTexts(sales, QStringLiteral("sales"));
        save(sales, QStringLiteral("sales"));
        sales->hide();
        TAverageChequeForm *average = &prog.program().averageCheque();
        average->show();
        average->Button1Click();
        QTRY_VERIFY(!average->loading());
        QVERIFY(test::rowCount(control<grid::DBGrid>(average, "AvgGrid")) > 0);
        checkGrid(control<grid::DBGrid>(average, "AvgGrid"), QStringLiteral("average cheque"));
        checkTexts(average, QStringLiteral("average cheque"));
        save(average, QStringLiteral("average"));
        average->hide();

        // The offers: the teal name, the red "ЖВ".
        TPriceForm *price = &prog.program().price();
        price->ShowPriceForm(QStringLiteral("20"));
        // The offers come from the accounting worker, after the window.
        QTRY_VERIFY(!price->loading());
        QCOMPARE(control<QLabel>(price, "Label2")->text(), QStringLiteral("ЖВ"));
        checkGrid(control<grid::DBGrid>(price, "DBGridEh2"), QStringLiteral("offers"));
        checkTexts(price, QStringLiteral("offers"));
        checkHue(price, control<QLabel>(price, "Label1"), QStringLiteral("product, teal"),
                 [](const QColor &c) {
                     return c.red() + 40 < c.green() && std::abs(c.green() - c.blue()) < 24;
                 });
        checkHue(
            price, control<QLabel>(price, "Label2"), QStringLiteral("vital, red"),
            [](const QColor &c) { return c.red() > c.green() + 80 && c.red() > c.blue() + 80; });
        save(price, QStringLiteral("offers"));
        price->close();

        // The INN search, the settings, the wish-list notice.
        TMnnForm *mnn = &prog.program().mnn();
        mnn->show();
        control<QLineEdit>(mnn, "MNNEdit")->setText(QStringLiteral("парацет"));
        // The lists come from the worker.
        mnn->Search();
        QTRY_VERIFY(!mnn->loading());
        mnn->SearchPauseTimer();
        QTRY_VERIFY(!mnn->loading());
        checkGrid(control<grid::DBGrid>(mnn, "MnnDBGridEh"), QStringLiteral("INN list"));
        checkGrid(control<grid::DBGrid>(mnn, "ProductsDBGridEh"), QStringLiteral("INN products"));
        checkTexts(mnn, QStringLiteral("INN search"));
        save(mnn, QStringLiteral("mnn"));
        mnn->hide();
        TConfigForm *config = prog.program().configForm.get();
        config->show();
        checkTexts(config, QStringLiteral("settings"));
        save(config, QStringLiteral("config"));
        config->hide();
        TInfoSplash *splash = prog.program().infoSplash.get();
        control<QLabel>(splash, "Label2")->setText(QStringLiteral("Бинт без партии"));
        splash->show();
        checkTexts(splash, QStringLiteral("wish-list notice"));
        splash->hide();

        QVERIFY2(m_cellsRead > 100, qPrintable(QString::number(m_cellsRead)));
        QVERIFY2(m_failures.isEmpty(),
                 qPrintable(QStringLiteral("%1 failures, listed above").arg(m_failures.size())));
    }

    // The settings' password reads as one "*" for each character, in every look.
    void thePasswordEchoesStars() {
        for (const QString &look : looks::lookNames()) {
            QVERIFY(looks::applyLook(look));
            QLineEdit *edit = control<QLineEdit>(prog.program().configForm.get(), "PassEdit");
            QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                     int(u'*'));
        }
    }

    // A short message's box is wide enough for its caption and the frame's
    // buttons.
    void aShortMessageKeepsItsCaptionWhole() {
        QtMessageBoxes real;
        int width = 0, needed = 0;
        QTimer::singleShot(0, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                width = box->width();
                QFont title = box->font();
                title.setBold(true);
                title.setPixelSize(13);
                needed = QFontMetrics(title).horizontalAdvance(box->windowTitle()) + 120;
                box->accept();
            }
        });
        real.show(nullptr, MessageBoxes::Icon::None, QStringLiteral("Минимум 4 символа!"));
        QVERIFY(needed > 0);
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    }
};

QTEST_MAIN(TestLooksRender)
#include "test_looks_render.moc"
