#pragma once

#include "settings/IniFile.h"
#include "settings/Keys.h"

#include <QList>
#include <QString>

namespace tovirel {

// The central database's connection settings as one reader of Config.ini
// sees them. The readers differ only in the server they assume when the
// file names none: the main window uses default address A, the transaction
// loader default address B.
struct CentralSettings {
    QString dbo; // driver configuration name, "MySQL1" unless set
    QString server;
    QString database;
    QString user;
    QString password; // already unscrambled
    int port = 3306;  // the configured port; 3306 (the client's default) when unset or bad
    // Seconds one read or write on the link may wait (DataBase/timeout): a
    // server that stops answering fails the statement instead of holding
    // the window. 5 unless set; a value below 1 gives the default.
    int timeoutS = keys::kDefaultTimeoutS;
    // Whether the link is compressed (DataBase/compression: auto, on, off;
    // anything else is auto). Auto compresses unless the server is this
    // machine, where compressing costs time and saves nothing.
    enum class Compression { Auto, On, Off };
    Compression compression = Compression::Auto;
    bool compressed() const;

    // The servers to use, in the order they are tried: the nodes that
    // `servers` names ("host:port" or "host", which takes `port`; "[v6]:port"),
    // or `server` and `port` alone when it names none. The first is the
    // preferred (nearest) node.
    struct Node {
        QString host;
        int port = 3306;
        bool operator==(const Node &) const = default;
    };
    QList<Node> nodes;

    static CentralSettings read(const IniFile &ini, const QString &defaultServer);
    // The nodes of a `servers` value; entries that do not read are left out.
    static QList<Node> parseNodes(const QString &text, int defaultPort);
};

} // namespace tovirel
