#pragma once

#include "logic/Version.h"

#include <QDate>
#include <QString>

namespace tovirel {

// The version this program is.
QString programVersion();

// The version text published on the update server named by the [Update]
// section of iniFileName, or an empty text when no server is configured or
// the request fails in any way (unreachable, TLS or certificate failure, an
// HTTP error, no answer within timeoutMs).
QString fetchPublishedVersion(const QString &iniFileName, int timeoutMs);

// True when the published text names a newer version than this program.
bool isNewerVersion(const QString &published);

// What start-up does about the version published on the update server.
struct HandOver {
    enum class Action {
        RunOn,    // nothing newer, or already dealt with today
        HandOver, // start `updater` and end
        Explain,  // run on and tell the user why no update is possible
    };
    Action action = Action::RunOn;
    QString updater; // HandOver: the updater to start
    QString reason;  // Explain: the text for the user
};

// The small file beside Config.ini where the program notes the last version
// it acted on and the day it did.
inline const QString kUpdateStateFileName = QStringLiteral("UpdateState.ini");

// Decides what to do about published (the version file's text) for the
// program in appDir on the day today. It hands over only when the updater
// can succeed: a valid public key (built in or in Config.ini), the updater
// beside the program, and a program folder it can write to. A version that
// was handed over or explained on the same day is not acted on again, so a
// release that fails (and the updater starting the old program again) ends
// neither in a loop nor in a box at every start; the note is written before
// the hand-off, and without a note there is no hand-off.
HandOver decideHandOver(const QString &appDir, const QString &published, const QDate &today);

// The text for the user when the updater could not be started after all.
QString updaterNotStartedText(const QString &published, const QString &updater);

} // namespace tovirel
