/*
 * Plays the system with plain lists: registerHotKey fills hotKeys, which pressHotKey and hotKeyId
 * search and unregisterHotKey shrinks, while the two name lists keep the history.
 */
#include "platform/fake/FakePlatform.h"

namespace tovirel {

bool FakePlatform::claimSingleInstance() {
    if (otherInstanceRunning)
        return false;
    instanceClaimed = true;
    return true;
}

quint16 FakePlatform::registerHotKey(QWidget *window, const QString &name, QKeyCombination keys,
                                     QString *error) {
    if (!registerError.isEmpty()) {
        if (error)
            *error = registerError;
        return 0;
    }
    // Ids count up from 0xC000, so the second success gets 0xC001; a scripted failure uses none
    // up.
    const quint16 id = m_nextId++;
    hotKeys.append({window, name, id, keys});
    registeredNames.append(name);
    return id;
}

void FakePlatform::unregisterHotKey(QWidget *window, quint16 id) {
    for (qsizetype i = 0; i < hotKeys.size(); ++i) {
        if (hotKeys[i].window == window && hotKeys[i].id == id) {
            unregisteredNames.append(hotKeys[i].name);
            hotKeys.removeAt(i);
            return;
        }
    }
}

bool FakePlatform::pressHotKey(quint16 id) {
    for (const HotKey &k : hotKeys) {
        if (k.id == id) {
            // A slot may change hotKeys, so the loop must end here and not touch k again.
            emit hotKeyPressed(id);
            return true;
        }
    }
    return false;
}

quint16 FakePlatform::hotKeyId(const QString &name) const {
    for (const HotKey &k : hotKeys) {
        if (k.name == name)
            return k.id;
    }
    return 0;
}

} // namespace tovirel
