/*
 * Builds the bytes of a semicolon-separated table, passing each field through csvField before
 * joining it into its record.
 */
#include "logic/Csv.h"

namespace tovirel::logic {

QString csvField(const QString &text) {
    const bool quoted = text.contains(u';') || text.contains(u'"') || text.contains(u'\n') ||
                        text.contains(u'\r') ||
                        (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quoted)
        return text;
    // Inner quotes are doubled before the outer pair goes on, so a"b becomes "a""b"; the other
    // order would double the enclosing quotes too.
    QString doubled = text;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QByteArray csvTable(const QList<QStringList> &records) {
    QString text;
    for (const QStringList &record : records) {
        QStringList fields;
        fields.reserve(record.size());
        for (const QString &field : record)
            fields << csvField(field);
        text += fields.join(u';');
        text += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace tovirel::logic
