#pragma once

class QCoreApplication;

namespace tovirel {

// Qt's own texts (message-box buttons, the folder picker, an edit's context
// menu) in Russian, like everything else the pharmacist sees, whatever the
// system's language. Looked for beside the executable ("translations", where
// a Windows installation carries them) and then where Qt keeps its own; false
// when neither has them, and Qt's English stays.
bool installQtTranslations(QCoreApplication &app);

} // namespace tovirel
