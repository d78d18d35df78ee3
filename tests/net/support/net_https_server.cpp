// A stand-alone test HTTPS server for scripts (the updater's screenshot):
//   net_https_server CERT KEY FOLDER PORT_FILE [CHUNK_BYTES INTERVAL_MS]
// serves the files under FOLDER on 127.0.0.1, writes its port to PORT_FILE
// and runs until it is ended.
#include "TestHttpsServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 7) {
        QTextStream(stderr) << "usage: net_https_server CERT KEY FOLDER PORT_FILE "
                               "[CHUNK_BYTES INTERVAL_MS]\n";
        return 2;
    }
    tovirel::test::TestHttpsServer server;
    QString error;
    if (!server.start(args.at(1), args.at(2), 0, &error)) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    if (args.size() == 7)
        server.serveFolder(args.at(3), args.at(5).toInt(), args.at(6).toInt());
    else
        server.serveFolder(args.at(3));
    QFile portFile(args.at(4));
    if (!portFile.open(QIODevice::WriteOnly) ||
        portFile.write(QByteArray::number(server.port()) + '\n') <= 0)
        return 1;
    portFile.close();
    return app.exec();
}
