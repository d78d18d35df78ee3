#pragma once

#include <QObject>
#include <QString>

namespace tovirel {

// The settings this run of the program works with: the pharmacy, the till,
// the expiry threshold and the configuration file they came from. Start-up
// reads them from Config.ini, the settings dialog changes them, and the
// windows read them here (and hear of a change) instead of keeping copies.
class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(const QString &configFileName, QObject *parent = nullptr);

    // The full name of Config.ini.
    const QString &configFileName() const { return m_configFileName; }

    // This pharmacy's code in apteki; "0" until one is configured.
    const QString &AptNumber() const { return m_aptNumber; }
    void setAptNumber(const QString &aptNumber);

    // The till whose daily logs this workstation uploads; "0" for none.
    const QString &kassaNum() const { return m_kassaNum; }
    void setKassaNum(const QString &kassaNum);

    // Batches with fewer days to expiry than this are marked.
    qint32 srok() const { return m_srok; }
    void setSrok(qint32 srok);

    // The counter's helpers beyond the type-ahead by the name's start
    // ([Conf] keys anyWordSearch, layoutSearch, sellFirstMark, quickHelp).
    struct Helpers {
        bool anyWord = true;    // the typed words anywhere in the name
        bool layout = true;     // Latin-layout text read as the Russian one
        bool sellFirst = true;  // the batch to sell first marked
        bool quickHelp = true;  // the quick help on F1
    };
    const Helpers &helpers() const { return m_helpers; }
    void setHelpers(const Helpers &helpers) { m_helpers = helpers; }

signals:
    void aptNumberChanged(const QString &aptNumber);
    void kassaNumChanged(const QString &kassaNum);
    void srokChanged(qint32 srok);

private:
    QString m_configFileName;
    QString m_aptNumber = QStringLiteral("0");
    QString m_kassaNum = QStringLiteral("0");
    qint32 m_srok = 180;
    Helpers m_helpers;
};

} // namespace tovirel
