/*
 * Builds a one-page help text as HTML and shows it in a small window that comes and goes on
 * request. The page is put together by pageHtml from the little table-row builders at the top, and
 * depends only on the day threshold passed in and the shared colours. The constructor fills the
 * browser once, then ties two signals of the workstation and its session to the window: one
 * toggles it, the other rebuilds the page when the threshold changes. Nothing is rebuilt on
 * showing, so the text is current whether the window is visible or not.
 */
#include "windows/QuickHelp.h"

#include "app/Workstation.h"
#include "logic/RowColours.h"
#include "settings/Session.h"
#include "ui/Look.h"
#include "windows/ListLooks.h"
#include "windows/Window.h"

#include <QKeyEvent>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace tovirel;

namespace {

// One coloured table cell, without its row; colourRow supplies that. The text goes in as HTML,
// unescaped, so a literal < or & in it has to be written as an entity.
QString swatch(const QColor &colour, const QString &text, bool bold = false,
               const QColor &pen = QColor(Qt::black)) {
    const QString t = bold ? QStringLiteral("<b>%1</b>").arg(text) : text;
    // The three values are filled in by a single arg call, so a percent sign and digit inside the
    // text would not be taken for a placeholder. Pure red, for example, is written as #ff0000.
    return QStringLiteral("<td style=\"background-color:%1; color:%2\">&nbsp;%3&nbsp;</td>")
        .arg(colour.name(), pen.name(), t);
}

// Both sides are inserted as HTML, which is what lets callers mark the key names bold.
QString row(const QString &left, const QString &right) {
    return QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(left, right);
}

// The first argument must already be a complete td element, as swatch returns it; only the meaning
// is wrapped here.
QString colourRow(const QString &cell, const QString &meaning) {
    return QStringLiteral("<tr>%1<td>%2</td></tr>").arg(cell, meaning);
}

// Asking shadeColour instead of naming colours here keeps the legend in step when a shade is
// changed there.
QColor shade(logic::Shade s) {
    return windows::shadeColour(s);
}

} // namespace

TQuickHelpForm::TQuickHelpForm(Workstation &workstation, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::Tool | Qt::WindowStaysOnTopHint),
      m_workstation(workstation) {
    setUpWindow(this, QStringLiteral("Подсказка"), QSize(520, 560));
    setAccessibleName(QStringLiteral("Подсказка"));

    HelpText = new QTextBrowser(this);
    HelpText->setObjectName(QStringLiteral("HelpText"));
    HelpText->setAccessibleName(QStringLiteral("Подсказка"));
    // A click on a link must not make the browser load something else in place of the help page.
    HelpText->setOpenLinks(false);
    HelpText->setHtml(pageHtml(workstation.session().srok()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(HelpText);

    // Only Escape and F1 are claimed by returning true; for other keys the handler returns false
    // and leaves the window as it is.
    new KeyPreview(this, [this](QKeyEvent *event) {
        if (event->key() != Qt::Key_Escape && event->key() != Qt::Key_F1)
            return false;
        hide();
        return true;
    });
    connect(&workstation, &Workstation::quickHelpAsked, this, &TQuickHelpForm::Toggle);
    // Passing this as the context ends the connection with the window, so the lambda cannot run on
    // a destroyed HelpText.
    connect(&workstation.session(), &Session::srokChanged, this,
            [this](qint32 srok) { HelpText->setHtml(pageHtml(srok)); });
}

// A window that is merely covered by another still counts as visible, so asking for it then hides
// it. The position is worked out at each showing and so follows a main window that has been moved;
// with no main window the old position stays.
void TQuickHelpForm::Toggle() {
    if (isVisible()) {
        hide();
        return;
    }
    // Beside the main window, where the details would stand.
    if (QWidget *main = m_workstation.mainWindow())
        placeCompanion(this, main->frameGeometry(), -2);
    // Raising and activating come after show, since they act on a window already on screen;
    // activation gives it the keyboard, so that Escape reaches it.
    show();
    raise();
    activateWindow();
}

// Three sections in turn: keys, row colours, marks. Each table opened in the string has to be
// closed before the next heading. The threshold appears in one row only.
QString TQuickHelpForm::pageHtml(int srok) {
    QString h;
    h += QStringLiteral("<h3>Клавиши</h3><table cellspacing=\"2\">");
    h += row(QStringLiteral("<b>Alt+Windows</b>"),
             QStringLiteral("показать окно; ещё раз — скрыть"));
    h += row(QStringLiteral("<b>указатель в правый верхний угол</b>"),
             QStringLiteral("показать окно"));
    h += row(QStringLiteral("<b>Escape</b>"),
             QStringLiteral("скрыть окно (или окно впереди: информацию, МНН, предложения, "
                            "отчёты)"));
    h += row(QStringLiteral("<b>буквы</b>"),
             QStringLiteral("к первому товару, название которого так начинается; если такого "
                            "нет — к первому, где каждое слово набранного начинает слово "
                            "названия («таб 500»: «по словам»); набранное в латинской раскладке "
                            "(«gfhf») читается как русское («пара»: «раскладка»)"));
    h += row(QStringLiteral("<b>Enter</b>, двойной щелчок"),
             QStringLiteral("подробная информация о товаре рядом с окном"));
    h += row(QStringLiteral("<b>F1</b>"), QStringLiteral("эта подсказка; F1 или Escape закрывает"));
    h += row(QStringLiteral("<b>F11</b>"),
             QStringLiteral("поиск по МНН рядом с окном; F11 ещё раз закрывает"));
    h += row(QStringLiteral("<b>F12</b>"),
             QStringLiteral("предложения поставщиков с розничной ценой этой аптеки"));
    h += row(QStringLiteral("<b>+</b> на товаре без партии"),
             QStringLiteral("в список желаемых («Добавлена в список желаемых»)"));
    h += row(QStringLiteral("«Отчеты» › «Продажи», «Средний чек»"),
             QStringLiteral("отчёты о продажах"));
    h += row(QStringLiteral("«Файл» › «Выход»"), QStringLiteral("завершить программу"));
    h += QStringLiteral("</table>");

    h += QStringLiteral("<h3>Цвета строк</h3><p>Каталог:</p><table cellspacing=\"2\">");
    h += colourRow(swatch(shade(logic::Shade::MarketingBlue), QStringLiteral("синий")),
                   QStringLiteral("маркетинговая заметка"));
    h += colourRow(swatch(shade(logic::Shade::PromotionGreen), QStringLiteral("зелёный")),
                   QStringLiteral("акция"));
    // The order of these rows carries meaning: the heading tells the reader that the lower one
    // wins. A batch with both a negative balance and a short expiry is thus explained as red,
    // because red stands below pink. A new colour has to be placed by its priority.
    h += QStringLiteral("</table><p>Партии и аналоги (при нескольких — побеждает нижний):</p>"
                        "<table cellspacing=\"2\">");
    h += colourRow(swatch(shade(logic::Shade::NoStockGrey), QStringLiteral("серый")),
                   QStringLiteral("нет партии в этой аптеке"));
    h += colourRow(swatch(shade(logic::Shade::ZeroPriceLilac), QStringLiteral("сиреневый")),
                   QStringLiteral("цена 0"));
    h += colourRow(swatch(shade(logic::Shade::NegativeBalancePink), QStringLiteral("розовый")),
                   QStringLiteral("отрицательный остаток"));
    h += colourRow(swatch(shade(logic::Shade::MarketingBlue), QStringLiteral("синий"), true),
                   QStringLiteral("маркетинговая заметка"));
    // The number is put into the meaning before colourRow wraps it: a threshold of 30 reads
    // "меньше 30 дн.".
    h += colourRow(swatch(shade(logic::Shade::ShortExpiryRed), QStringLiteral("красный"), true),
                   QStringLiteral("до конца срока меньше %1 дн.").arg(srok));
    h += colourRow(swatch(shade(logic::Shade::PromotionGreen), QStringLiteral("зелёный")),
                   QStringLiteral("акция на партии с ценой"));
    h += QStringLiteral("</table>");

    h += QStringLiteral("<h3>Отметки</h3><table cellspacing=\"2\">");
    h += colourRow(swatch(windows::kMarketingBlue, QStringLiteral("М")),
                   QStringLiteral("маркетинговая заметка"));
    h += colourRow(swatch(windows::kPromotionGreen, QStringLiteral("П")), QStringLiteral("акция"));
    // The bold argument is spelled out only to reach the pen after it: this mark has white text,
    // the other two the default black.
    h += colourRow(swatch(windows::kSellFirstAmber, QStringLiteral("первой"), false,
                          QColor(Qt::white)),
                   QStringLiteral("партию продать первой: ближайший срок годности среди партий с "
                                  "остатком"));
    h += QStringLiteral("</table>");
    return h;
}
