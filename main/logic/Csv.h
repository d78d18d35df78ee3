#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tovirel::logic {

// A table as a spreadsheet program in a Russian locale opens it without an
// import dialog: UTF-8 with a byte order mark, ";" between fields, CR LF
// between records; a field holding ";", a quote, a line break or blanks at
// its ends is quoted, its quotes doubled. The texts go as they are, so
// numbers and dates keep the regional form they were shown in.
QByteArray csvTable(const QList<QStringList> &records);

// One field as it stands in a record.
QString csvField(const QString &text);

} // namespace tovirel::logic
