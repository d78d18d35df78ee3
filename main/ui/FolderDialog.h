#pragma once

#include <QString>

class QWidget;

namespace tovirel {

// The folder picker, titled caption, over owner: Qt's own dialog with every
// column in the program's language and regional format ("Папка", the day
// as "02.01.2027"), which Qt's translations leave in part to the system's
// locale and to English. The chosen folder, or empty when the user
// cancelled.
QString chooseFolder(QWidget *owner, const QString &caption);

} // namespace tovirel
