/*
 * Builds one connection record from the DataBase section, replacing out-of-range numbers with
 * defaults on the way. The order of reading matters: the port is settled before the server list is
 * parsed, because entries without a port of their own take it, and an empty list falls back to the
 * server and port already read. Automatic compression is decided later, from the hosts in the
 * finished record.
 */
#include "settings/CentralSettings.h"

#include "settings/FirstRun.h"
#include "settings/Keys.h"

#include <QSysInfo>

namespace tovirel {

CentralSettings CentralSettings::read(const IniFile &ini, const QString &defaultServer) {
    using namespace keys;
    CentralSettings s;
    s.dbo = ini.readString(kDataBase, kDbo, kDefaultDbo);
    s.server = ini.readString(kDataBase, kServer, defaultServer);
    s.database = ini.readString(kDataBase, kDb, kDefaultDb);
    s.user = ini.readString(kDataBase, kDbUser, kDefaultDbUser);
    s.password = readDbPassword(ini);
    const int port = ini.readInteger(kDataBase, kPort, 3306);
    s.port = port > 0 && port < 65536 ? port : 3306;
    const int timeout = ini.readInteger(kDataBase, kTimeout, kDefaultTimeoutS);
    s.timeoutS = timeout > 0 ? timeout : kDefaultTimeoutS;
    s.nodes = parseNodes(ini.readString(kDataBase, kServers, QString()), s.port);
    // Also covers a list whose entries were all rejected, so nodes has a first element after
    // read().
    if (s.nodes.isEmpty())
        s.nodes.append({s.server, s.port});
    const QString compression = ini.readString(kDataBase, kCompression, QStringLiteral("auto"))
                                    .trimmed()
                                    .toLower();
    s.compression = compression == QLatin1String("on")    ? Compression::On
                    : compression == QLatin1String("off") ? Compression::Off
                                                          : Compression::Auto;
    return s;
}

// With default port 3306, "a, b:3307, [::1]:3308, b:3307" gives a:3306, b:3307 and ::1:3308.
QList<CentralSettings::Node> CentralSettings::parseNodes(const QString &text, int defaultPort) {
    QList<Node> nodes;
    for (const QString &raw : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        QString host = entry;
        QString port;
        if (entry.startsWith(QLatin1Char('['))) {
            const qsizetype close = entry.indexOf(QLatin1Char(']'));
            if (close < 0)
                continue;
            host = entry.mid(1, close - 1);
            const QString rest = entry.mid(close + 1);
            if (!rest.isEmpty()) {
                if (!rest.startsWith(QLatin1Char(':')))
                    continue;
                port = rest.mid(1);
            }
        } else if (entry.count(QLatin1Char(':')) == 1) {
            // Only a single colon separates a port. A bare IPv6 address such as fe80::1 has more,
            // so it stays whole as the host and takes the default port.
            host = entry.section(QLatin1Char(':'), 0, 0);
            port = entry.section(QLatin1Char(':'), 1);
        }
        Node n{host.trimmed(), defaultPort};
        if (!port.isNull()) {
            bool ok = false;
            n.port = port.trimmed().toInt(&ok);
            // A bad port drops the entry: "b:70000" does not become b:3306.
            if (!ok || n.port <= 0 || n.port > 65535)
                continue;
        }
        // Equality covers host and port, so one host on two ports stays as two nodes.
        if (n.host.isEmpty() || nodes.contains(n))
            continue;
        nodes.append(n);
    }
    return nodes;
}

bool CentralSettings::compressed() const {
    if (compression != Compression::Auto)
        return compression == Compression::On;
    const auto local = [](const QString &name) {
        const QString host = name.trimmed().toLower();
        return host.isEmpty() || host == QLatin1String("localhost") ||
               host == QLatin1String("::1") || host.startsWith(QLatin1String("127.")) ||
               host == QSysInfo::machineHostName().toLower();
    };
    if (!local(server))
        return true;
    // One remote node is enough, since the link may end up on it.
    for (const Node &node : nodes)
        if (!local(node.host))
            return true;
    return false;
}

} // namespace tovirel
