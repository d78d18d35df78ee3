/*
 * Turns the colour rules' results into cell colours and label colours that stay legible under any
 * look. For grids, a shade becomes a background, a text colour is chosen against it, and both
 * travel in the cell parameters that the drawing functions read when they paint over a cell.
 * Labels take another path: an event filter owned by the label adapts the wanted colour to the
 * panel background and repeats this when style or palette changes.
 */
#include "windows/ListLooks.h"

#include "logic/Contrast.h"
#include "looks/Looks.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace tovirel::windows {

// The invalid colour for None is what the drawing functions test with isValid() before they fall
// back to the palette.
QColor shadeColour(logic::Shade shade) {
    return shade == logic::Shade::None ? QColor() : QColor::fromRgb(logic::shadeRgb(shade));
}

QColor textOn(const QColor &background, const QWidget *grid) {
    const QColor text = grid->palette().color(QPalette::Text);
    // The mask strips the alpha byte that rgb() carries: opaque white 0xFFFFFFFF is passed as
    // 0xFFFFFF.
    return QColor::fromRgb(
        logic::readableTextOn(background.rgb() & 0xFFFFFF, text.rgb() & 0xFFFFFF));
}

// A look without a shade leaves both colours as they came, and bold is switched on here but not
// off, so earlier settings in params survive.
void applyLook(const logic::RowLook &look, const QWidget *grid, grid::CellParams &params) {
    if (look.shade != logic::Shade::None) {
        params.background = shadeColour(look.shade);
        params.foreground = textOn(params.background, grid);
    }
    if (look.bold)
        params.bold = true;
}

void drawNoteMark(QPainter *painter, const QStyleOptionViewItem &option, const QWidget *grid,
                  const QVariant &value, const QColor &markColour, const QString &mark,
                  const grid::CellParams &params) {
    const QRect r = option.rect;
    if (!logic::hasNoteMark(value)) {
        QColor background = params.background;
        // Selection wins over the row's colour, and the palette's base fills in when the row has
        // none.
        if (option.state & QStyle::State_Selected)
            background = option.palette.color(QPalette::Highlight);
        else if (!background.isValid())
            background = option.palette.color(QPalette::Base);
        painter->fillRect(r, background);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignTop, QStringLiteral(" "));
        return;
    }
    // The mark keeps its colour on a selected row too, so its text is chosen against markColour
    // and not against the highlight.
    painter->fillRect(r, markColour);
    painter->setPen(textOn(markColour, grid));
    painter->drawText(r.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, mark);
}

void drawCornerText(QPainter *painter, const QStyleOptionViewItem &option, const QWidget *grid,
                    const QString &text, const grid::CellParams &params) {
    QColor pen;
    // Goes from the strongest claim to the weakest: selection, a text colour already set, one
    // derived from the row's background, then the palette's.
    if (option.state & QStyle::State_Selected)
        pen = option.palette.color(QPalette::HighlightedText);
    else if (params.foreground.isValid())
        pen = params.foreground;
    else if (params.background.isValid())
        pen = textOn(params.background, grid);
    else
        pen = option.palette.color(QPalette::Text);
    painter->setPen(pen);
    // A cell 100 wide and 40 high leaves a text area 98 wide and 38 high, starting 2 pixels down.
    painter->drawText(option.rect.adjusted(0, 2, -2, 0), Qt::AlignRight | Qt::AlignTop, text);
}

} // namespace tovirel::windows

namespace tovirel::windows {

namespace {

// Follows the look: a change of the application's style sheet, style or
// palette reaches every widget as a style or palette change.
class OwnColour : public QObject {
public:
    // The label is the parent, so this object is deleted with it and m_label does not outlive its
    // target.
    OwnColour(QLabel *label, const QColor &colour) : QObject(label), m_label(label), m_colour(colour) {
        label->installEventFilter(this);
        apply();
    }
    void setColour(const QColor &colour) {
        m_colour = colour;
        apply();
    }
    bool eventFilter(QObject *, QEvent *event) override {
        // Setting the palette or style sheet in apply() sends these same events back here at once;
        // the flag stops the recursion. Returning false lets the label handle the event as well.
        if (!m_applying && (event->type() == QEvent::StyleChange ||
                            event->type() == QEvent::PaletteChange ||
                            event->type() == QEvent::Show))
            apply();
        return false;
    }

private:
    void apply() {
        // Derived from the wanted colour each time, so switching looks back and forth does not
        // make the shade drift.
        const QColor shown = readableOn(m_colour, looks::panelBackground());
        const QString sheet = QStringLiteral("color: %1;").arg(shown.name());
        // Skips the work, and the events it would cause, when both sheet and palette already hold
        // the colour.
        if (m_label->styleSheet() == sheet && m_label->palette().color(QPalette::WindowText) == shown)
            return;
        m_applying = true;
        QPalette p = m_label->palette();
        p.setColor(QPalette::WindowText, shown);
        m_label->setPalette(p);
        m_label->setStyleSheet(sheet);
        m_applying = false;
    }

    QLabel *m_label;
    QColor m_colour;
    bool m_applying = false;
};

} // namespace

QColor readableOn(const QColor &colour, const QColor &background) {
    return QColor::fromRgb(
        logic::readableShadeOn(colour.rgb() & 0xFFFFFF, background.rgb() & 0xFFFFFF));
}

// Unlike applyLook, this overwrites both colours unconditionally, so background should be a valid
// colour.
void setRowColour(grid::CellParams &params, const QColor &background, const QWidget *grid) {
    params.background = background;
    params.foreground = textOn(background, grid);
}

void keepOwnColour(QLabel *label, const QColor &colour) {
    if (auto *own = label->findChild<OwnColour *>(QString(), Qt::FindDirectChildrenOnly)) {
        own->setColour(colour);
        return;
    }
    new OwnColour(label, colour);
}

} // namespace tovirel::windows

namespace tovirel::windows {

void titleMarkColumns(grid::DBGrid *grid) {
    grid->setTitle(QStringLiteral("marketing"), QStringLiteral("М"), Qt::AlignCenter);
    grid->setTitle(QStringLiteral("promoAction"), QStringLiteral("П"), Qt::AlignCenter);
}

} // namespace tovirel::windows
