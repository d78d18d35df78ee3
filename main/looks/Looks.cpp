#include "looks/Looks.h"

#include "ui/Look.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QHash>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

// Resources of a static library are registered by hand, outside any namespace.
static void initLookResources() {
    Q_INIT_RESOURCE(looks);
}

namespace tovirel::looks {

namespace {

// The platform default is called what Windows calls its own look.
const QString kDefaultName = QStringLiteral("Windows");

struct Carried {
    // The name is what callers pass and must equal the definition's own name entry; file is the
    // resource's base name.
    const char *name;
    const char *file;
};

// Fixed for good: a stored look is its position in this list (after the default).
constexpr Carried kCarried[] = {
    {"Aqua Light Slate", "aqua-light-slate"},
    {"Auric", "auric"},
    {"Emerald Light Slate", "emerald-light-slate"},
    {"Iceberg Classico", "iceberg-classico"},
    {"Lavender Classico", "lavender-classico"},
    {"Luna", "luna"},
    {"Onyx Blue", "onyx-blue"},
    {"Smokey Quartz Kamri", "smokey-quartz-kamri"},
};

// The carried looks draw on Fusion, which follows palette and sheet fully
// on every platform.
const QString kBaseStyle = QStringLiteral("Fusion");

// The roles the windows draw with; a definition must give each of them.
constexpr QPalette::ColorRole kRoles[] = {
    QPalette::Window,        QPalette::WindowText,  QPalette::Base,
    QPalette::AlternateBase, QPalette::Text,        QPalette::Button,
    QPalette::ButtonText,    QPalette::Highlight,   QPalette::HighlightedText,
    QPalette::ToolTipBase,   QPalette::ToolTipText, QPalette::PlaceholderText,
    QPalette::BrightText,    QPalette::Link,        QPalette::Light,
    QPalette::Midlight,      QPalette::Mid,         QPalette::Dark,
    QPalette::Shadow,
};

// WCAG's relative luminance, for the one check the default look needs.
double luminance(const QColor &c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastOf(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The selection's colour made dark (or light) enough for the selected text:
// light letters of 11 pixels on a middle blue read well below the nominal
// ratio of their colours, so the selection aims well above 4.5 : 1.
QColor readableBehind(QColor back, const QColor &text) {
    constexpr double kSelection = 6.0;
    const bool darker = luminance(text) > 0.5;
    for (int step = 0; step < 30 && contrastOf(back, text) < kSelection; ++step)
        back = darker ? back.darker(105) : back.lighter(105);
    return back;
}

// A text colour moved towards black or white until it reads on every one of
// the colours behind it (a gradient's two ends).
QColor readableOver(QColor text, const QList<QColor> &behind) {
    double lightest = 0;
    for (const QColor &b : behind)
        lightest = std::max(lightest, luminance(b));
    const bool lighter = luminance(text) > lightest;
    // Light letters on a dark gradient are drawn thinner than dark ones.
    const double kOnGradient = lighter ? 6.5 : 5.5;
    auto worst = [&] {
        double w = 21;
        for (const QColor &b : behind)
            w = std::min(w, contrastOf(text, b));
        return w;
    };
    for (int step = 0; step < 40 && worst() < kOnGradient; ++step)
        text = lighter ? QColor::fromRgbF(text.redF() + (1 - text.redF()) * 0.1f,
                                          text.greenF() + (1 - text.greenF()) * 0.1f,
                                          text.blueF() + (1 - text.blueF()) * 0.1f)
                       : text.darker(110);
    return text;
}

// The platform's palette with a selection that reads (Fusion's blue under
// white reads at 3.7 : 1).
QPalette readableSelection(QPalette palette) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Highlight,
                         readableBehind(palette.color(group, QPalette::Highlight),
                                        palette.color(group, QPalette::HighlightedText)));
    return palette;
}

struct Default {
    QString styleName;
    QPalette palette;
};

// What the application looked like before the first look was applied.
const Default &platformDefault() {
    static const Default d{QApplication::style() ? QApplication::style()->name() : QString(),
                           readableSelection(QApplication::palette())};
    return d;
}

QString g_current;
QColor g_panel; // of the carried look in effect

bool fail(QString *why, const QString &text) {
    // why may be null, as when applyLook asks for a look and drops the reason.
    if (why)
        *why = text;
    return false;
}

QString readResource(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString defaultLookName() {
    return kDefaultName;
}

QStringList lookNames() {
    // The default takes position 0, which shifts the carried looks by one: Luna, at index 5 in
    // kCarried, is stored as 6. A new look can therefore go only at the end.
    QStringList names{kDefaultName};
    for (const Carried &c : kCarried)
        names.append(QString::fromLatin1(c.name));
    return names;
}

QColor panelBackground() {
    if (currentLook() == kDefaultName || !g_panel.isValid())
        return QApplication::palette().color(QPalette::Window);
    return g_panel;
}

QString currentLook() {
    return g_current.isEmpty() ? kDefaultName : g_current;
}

std::optional<Look> parseLook(const QString &definition, const QString &sheetTemplate,
                              QString *why) {
    const QMetaEnum roleEnum = QMetaEnum::fromType<QPalette::ColorRole>();
    Look look;
    QHash<QString, QString> values; // what the template may use
    QHash<QString, QColor> roles;
    const QStringList lines = definition.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            fail(why, QStringLiteral("line %1: no '='").arg(i + 1));
            return std::nullopt;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("name")) {
            look.name = value;
        } else if (key.startsWith(QLatin1String("palette."))) {
            const QString role = key.mid(8);
            bool known = false;
            roleEnum.keyToValue(role.toLatin1().constData(), &known);
            if (!known || !QColor::isValidColorName(value)) {
                fail(why, QStringLiteral("line %1: bad palette entry").arg(i + 1));
                return std::nullopt;
            }
            roles.insert(role, QColor::fromString(value));
            values.insert(role, value);
        } else if (key.startsWith(QLatin1String("sheet."))) {
            values.insert(key.mid(6), value);
        } else {
            fail(why, QStringLiteral("line %1: unknown key %2").arg(i + 1).arg(key));
            return std::nullopt;
        }
    }
    if (look.name.isEmpty()) {
        fail(why, QStringLiteral("no name"));
        return std::nullopt;
    }
    // The selection as the palette and the sheet draw it: readable under the
    // selected text, whatever the definition's blue.
    if (roles.contains(QStringLiteral("Highlight")) &&
        roles.contains(QStringLiteral("HighlightedText"))) {
        const QColor highlight = readableBehind(roles.value(QStringLiteral("Highlight")),
                                                roles.value(QStringLiteral("HighlightedText")));
        roles.insert(QStringLiteral("Highlight"), highlight);
        values.insert(QStringLiteral("Highlight"), highlight.name());
    }
    // The titles and the buttons' captions on their gradients, likewise: the
    // text moves towards black or white until it reads on both ends.
    const auto colourOf = [&](const QString &key) {
        const auto role = roles.constFind(key);
        if (role != roles.constEnd())
            return role.value();
        const auto value = values.constFind(key);
        return value == values.constEnd() ? QColor() : QColor::fromString(value.value());
    };
    for (const auto &[textKey, backs] :
         {std::pair{QStringLiteral("headerText"),
                    QStringList{QStringLiteral("header1"), QStringLiteral("header2")}},
          std::pair{QStringLiteral("ButtonText"),
                    QStringList{QStringLiteral("button1"), QStringLiteral("button2"),
                                QStringLiteral("hover1"), QStringLiteral("hover2")}}}) {
        QColor text = colourOf(textKey);
        QList<QColor> behind;
        for (const QString &key : backs)
            if (colourOf(key).isValid())
                behind << colourOf(key);
        if (!text.isValid() || behind.isEmpty())
            continue;
        text = readableOver(text, behind);
        if (roles.contains(textKey))
            roles.insert(textKey, text);
        values.insert(textKey, text.name());
    }
    for (QPalette::ColorRole role : kRoles) {
        const QString roleName = QString::fromLatin1(roleEnum.valueToKey(role));
        auto it = roles.constFind(roleName);
        if (it == roles.constEnd()) {
            fail(why, QStringLiteral("palette role %1 missing").arg(roleName));
            return std::nullopt;
        }
        look.palette.setColor(QPalette::All, role, it.value());
    }
    if (auto it = values.constFind(QStringLiteral("disabledText")); it != values.constEnd()) {
        const QColor disabled = QColor::fromString(it.value());
        for (QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            look.palette.setColor(QPalette::Disabled, role, disabled);
    }

    static const QRegularExpression placeholder(QStringLiteral("@([A-Za-z][A-Za-z0-9]*)@"));
    QString sheet;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(sheetTemplate); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto value = values.constFind(m.captured(1));
        if (value == values.constEnd()) {
            fail(why, QStringLiteral("style sheet value @%1@ missing").arg(m.captured(1)));
            return std::nullopt;
        }
        sheet += QStringView(sheetTemplate).mid(from, m.capturedStart() - from);
        sheet += value.value();
        from = m.capturedEnd();
    }
    sheet += QStringView(sheetTemplate).mid(from);
    look.styleSheet = sheet;
    if (auto it = values.constFind(QStringLiteral("groupBack")); it != values.constEnd())
        look.panel = QColor::fromString(it.value());
    if (!look.panel.isValid())
        look.panel = look.palette.color(QPalette::Window);
    return look;
}

std::optional<Look> carriedLook(const QString &name, QString *why) {
    // Has to run before the reads below, which find nothing under :/looks/ until the resources are
    // registered.
    initLookResources();
    for (const Carried &c : kCarried) {
        if (name != QLatin1String(c.name))
            continue;
        const QString definition =
            readResource(QStringLiteral(":/looks/%1.look").arg(QLatin1String(c.file)));
        const QString sheetTemplate = readResource(QStringLiteral(":/looks/base.qss"));
        // readResource gives an empty text both for a file that does not open and for an empty
        // one, so either ends here.
        if (definition.isEmpty() || sheetTemplate.isEmpty()) {
            fail(why, QStringLiteral("resource of %1 missing").arg(name));
            return std::nullopt;
        }
        std::optional<Look> look = parseLook(definition, sheetTemplate, why);
        // Catches a file paired with the wrong entry in kCarried, which would otherwise show one
        // look under another's name.
        if (look && look->name != name) {
            fail(why, QStringLiteral("resource of %1 names %2").arg(name, look->name));
            return std::nullopt;
        }
        return look;
    }
    fail(why, QStringLiteral("no look called %1").arg(name));
    return std::nullopt;
}

bool applyLook(const QString &name) {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    const Default &original = platformDefault();
    if (name == kDefaultName) {
        if (QStyle *style = QStyleFactory::create(original.styleName))
            QApplication::setStyle(style);
        QApplication::setPalette(original.palette);
        app->setStyleSheet(QString());
        g_current = kDefaultName;
        return true;
    }
    std::optional<Look> look = carriedLook(name);
    if (!look)
        return false;
    QStyle *style = QStyleFactory::create(kBaseStyle);
    if (!style)
        return false;
    // From one sheet to the next, Qt lets the controls fall back to the
    // application's font instead of their window's; make that the windows'
    // font too, so that no look changes the lettering.
    QApplication::setFont(windowFont());
    QApplication::setStyle(style);
    QApplication::setPalette(look->palette);
    g_panel = look->panel;
    app->setStyleSheet(look->styleSheet);
    g_current = name;
    return true;
}

} // namespace tovirel::looks
