#pragma once

#include <QFile>
#include <QFileDevice>
#include <QString>
#include <QTemporaryFile>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tovirel::test {

// A folder that this thread cannot write to for as long as the object lives,
// as a pharmacy user finds a folder of the administrator's: its write
// permission is taken away, and when the tests run as root (where no mode
// stops a write) this thread also gives up the capability to override file
// permissions. Processes started meanwhile are not limited by the latter.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &folder)
        : m_folder(folder), m_permissions(QFile::permissions(folder)) {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadUser | QFileDevice::ExeUser |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
#ifdef Q_OS_LINUX
        if (geteuid() == 0 && capabilities(&m_caps)) {
            __user_cap_data_struct lowered[2] = {m_caps[0], m_caps[1]};
            lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
            m_lowered = setCapabilities(lowered);
        }
#endif
    }
    ~ReadOnlyFolder() {
#ifdef Q_OS_LINUX
        if (m_lowered)
            setCapabilities(m_caps);
#endif
        QFile::setPermissions(m_folder, m_permissions);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Whether a file can still be created in it (then the test cannot show
    // what it means to show).
    bool writable() const {
        QTemporaryFile probe(m_folder + QStringLiteral("/probe-XXXXXX"));
        return probe.open();
    }

private:
#ifdef Q_OS_LINUX
    using Caps = __user_cap_data_struct[2];
    static bool capabilities(Caps *caps) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capget, &header, *caps) == 0;
    }
    static bool setCapabilities(const __user_cap_data_struct *caps) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capset, &header, caps) == 0;
    }
    Caps m_caps{};
    bool m_lowered = false;
#endif
    QString m_folder;
    QFileDevice::Permissions m_permissions;
};

} // namespace tovirel::test
