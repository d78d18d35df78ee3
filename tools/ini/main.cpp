// tovirel-ini FILE SECTION KEY VALUE            set a key
// tovirel-ini FILE SECTION KEY --password       set the scrambled password,
//                                               read from standard input
// tovirel-ini FILE SECTION KEY --get            print a key; exit status 1
//                                               when it is missing
//
// The password never appears on the command line, where other users of the
// machine could see it in the process list.
#include "settings/AnsiCodec.h"
#include "settings/BuildConfig.h"
#include "settings/IniFile.h"
#include "settings/Scrambler.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char kUsage[] =
    "usage: tovirel-ini FILE SECTION KEY VALUE       set a key\n"
    "       tovirel-ini FILE SECTION KEY --password  set the scrambled password, read as one\n"
    "                                                line from standard input\n"
    "       tovirel-ini FILE SECTION KEY --get       print a key's value\n"
    "       tovirel-ini --help | --version\n"
    "Exit status: 0 done; 1 the file cannot be written, the password is empty, or the key\n"
    "read with --get does not exist; 2 wrong arguments.\n";

} // namespace

int main(int argc, char *argv[]) {
#ifdef _WIN32
    // Lines end in a line feed alone, as on Linux: the output is compared
    // and stored byte for byte, and the C library's text mode would add a
    // carriage return to each.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        QTextStream(stdout) << kUsage;
        return 0;
    }
    if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        QTextStream(stdout) << "tovirel-ini " << tovirel::build::kVersion << '\n';
        return 0;
    }
    if (args.size() != 4) {
        err << kUsage;
        return 2;
    }
    tovirel::IniFile ini(args[0]);
    const QString &section = args[1], &key = args[2], &value = args[3];
    try {
        if (value == QLatin1String("--get")) {
            // A missing key and an empty value print the same; the status
            // tells them apart.
            if (!ini.valueExists(section, key))
                return 1;
            QTextStream(stdout) << ini.readString(section, key, QString()) << '\n';
        } else if (value == QLatin1String("--password")) {
            QTextStream in(stdin);
            const QString password = in.readLine();
            // An empty line is what a closed or forgotten pipe gives; writing
            // it would silently replace the stored password.
            if (password.isEmpty()) {
                err << "tovirel-ini: no password on standard input; " << ini.fileName()
                    << " is unchanged\n";
                return 1;
            }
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
