// tovirel-ini FILE SECTION KEY VALUE            set a key
// tovirel-ini FILE SECTION KEY --password       set the scrambled password,
//                                               read from standard input
// tovirel-ini FILE SECTION KEY --get            print a key (empty if missing)
//
// The password never appears on the command line, where other users of the
// machine could see it in the process list.
#include "AnsiCodec.h"
#include "IniFile.h"
#include "Scrambler.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() != 4) {
        err << "usage: tovirel-ini FILE SECTION KEY VALUE|--password|--get\n";
        return 2;
    }
    tovirel::IniFile ini(args[0]);
    const QString &section = args[1], &key = args[2], &value = args[3];
    try {
        if (value == QLatin1String("--get")) {
            QTextStream(stdout) << ini.readString(section, key, QString()) << '\n';
        } else if (value == QLatin1String("--password")) {
            QTextStream in(stdin);
            const QString password = in.readLine();
            // The scrambler stores code-page bytes; a "?" in place of a
            // character would make every login fail.
            if (const QString missing = tovirel::ansiMissing(password); !missing.isEmpty())
                throw tovirel::IniEncodingError(missing);
            ini.writeString(section, key,
                            tovirel::ScramblePassword(password, tovirel::scramblerKey()));
        } else {
            ini.writeString(section, key, value);
        }
    } catch (const tovirel::IniWriteError &e) {
        err << e.text() << '\n';
        return 1;
    } catch (const tovirel::IniEncodingError &e) {
        err << e.text() << '\n';
        return 1;
    }
    return 0;
}
