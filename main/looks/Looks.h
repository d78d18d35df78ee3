#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovirel::looks {

// The platform's default look: the style, palette and no style sheet that
// the application had before any look was applied.
QString defaultLookName();

// Every look, the default first, then the carried ones. The order never
// changes between runs: Config.ini stores a look as its position here.
QStringList lookNames();

// Applies the look called name to every window at once. A look that cannot
// be applied (unknown name, missing or incomplete definition, no base style)
// leaves everything as it was and returns false; nothing is reported.
bool applyLook(const QString &name);

// The colour behind the texts of a window's panels (the group boxes) in the
// look in effect, for texts that carry a colour of their own.
QColor panelBackground();

// The name of the look in effect: the default until another was applied.
QString currentLook();

// A carried look as its definition file describes it.
struct Look {
    QString name;
    QPalette palette;
    QString styleSheet; // the shared sheet with every @value@ filled in
    QColor panel;       // the group boxes' background (sheet.groupBack)
};

// Reads a look definition ("name = …", "palette.<Role> = #rrggbb",
// "sheet.<value> = …" lines, "#" comments) and fills the shared style sheet
// sheetTemplate with it. Every palette role the windows use must be given
// and every @value@ of the template filled; otherwise nullopt, with the
// reason in *why.
std::optional<Look> parseLook(const QString &definition, const QString &sheetTemplate,
                              QString *why = nullptr);

// The carried look called name, read from the program's resources.
std::optional<Look> carriedLook(const QString &name, QString *why = nullptr);

} // namespace tovirel::looks
