/*
 * Keeps the system's side of atoms, hot keys and the single-instance claim in plain containers, so
 * a test scripts the outcome before a call and reads the record after it. Registering appends to
 * hotKeys, unregistering takes the entry out, and pressHotKey emits its signal only for an id
 * still listed.
 */
#include "platform/fake/FakePlatform.h"

namespace tovirel {

bool FakePlatform::claimSingleInstance() {
    if (otherInstanceRunning)
        return false;
    instanceClaimed = true;
    return true;
}

quint16 FakePlatform::addAtom(const QString &name) {
    auto it = atoms.constFind(name);
    if (it != atoms.constEnd())
        return it.value();
    // Numbers count up from 0xC000, and a delete does not hand its number back: a name deleted and
    // added again gets a new one.
    const quint16 atom = m_nextAtom++;
    atoms.insert(name, atom);
    return atom;
}

void FakePlatform::deleteAtom(quint16 atom) {
    for (auto it = atoms.begin(); it != atoms.end(); ++it) {
        if (it.value() == atom) {
            deletedAtomNames.append(it.key());
            atoms.erase(it);
            return;
        }
    }
}

void FakePlatform::deleteAtomByName(const QString &name) {
    // Recorded even when the name is not held, whereas deleteAtom records only a name it found.
    deletedAtomNames.append(name);
    atoms.remove(name);
}

bool FakePlatform::registerHotKey(QWidget *window, quint16 id, quint32 modifiers,
                                  quint32 virtualKey, QString *error) {
    if (!registerError.isEmpty()) {
        if (error)
            *error = registerError;
        return false;
    }
    hotKeys.append({window, id, modifiers, virtualKey});
    return true;
}

void FakePlatform::unregisterHotKey(QWidget *window, quint16 id) {
    for (qsizetype i = 0; i < hotKeys.size(); ++i) {
        if (hotKeys[i].window == window && hotKeys[i].id == id) {
            hotKeys.removeAt(i);
            return;
        }
    }
}

bool FakePlatform::pressHotKey(quint16 id) {
    for (const HotKey &k : hotKeys) {
        if (k.id == id) {
            emit hotKeyPressed(id);
            return true;
        }
    }
    return false;
}

} // namespace tovirel
