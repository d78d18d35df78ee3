/*
 * Each setter ignores a value equal to the current one, so listeners hear only real changes. The
 * member is stored before the signal goes out, so a directly connected slot already reads the new
 * value from the getter.
 */
#include "settings/Session.h"

namespace tovirel {

Session::Session(const QString &configFileName, QObject *parent)
    : QObject(parent), m_configFileName(configFileName) {}

void Session::setAptNumber(const QString &aptNumber) {
    if (aptNumber == m_aptNumber)
        return;
    m_aptNumber = aptNumber;
    emit aptNumberChanged(m_aptNumber);
}

void Session::setKassaNum(const QString &kassaNum) {
    if (kassaNum == m_kassaNum)
        return;
    m_kassaNum = kassaNum;
    emit kassaNumChanged(m_kassaNum);
}

void Session::setSrok(qint32 srok) {
    if (srok == m_srok)
        return;
    m_srok = srok;
    emit srokChanged(m_srok);
}

} // namespace tovirel
