#pragma once

#include <QFile>
#include <QFileDevice>
#include <QString>
#include <QTemporaryFile>

#include <string>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#endif

namespace tovirel::test {

// A folder that this thread cannot write to for as long as the object lives,
// as a pharmacy user finds a folder of the administrator's. On Linux its
// write permission is taken away, and when the tests run as root (where no
// mode stops a write) this thread also gives up the capability to override
// file permissions; processes started meanwhile are not limited by the
// latter. On Windows, where a folder's read-only attribute stops nothing,
// its access list denies everyone adding a file or a folder (Wine maps
// that onto the Unix mode, which holds for a process without root's
// override, as scripts/windows runs the tests).
class ReadOnlyFolder {
public:
#ifdef Q_OS_WIN
    explicit ReadOnlyFolder(const QString &folder) : m_folder(folder) {
        const std::wstring name = path();
        PSECURITY_DESCRIPTOR denying = nullptr;
        PACL dacl = nullptr;
        BOOL present = FALSE, defaulted = FALSE;
        // Everyone: no new file (0x2) or folder (0x4); anything else.
        if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &m_dacl, nullptr, &m_descriptor) != ERROR_SUCCESS)
            m_descriptor = nullptr;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (m_descriptor && GetSecurityDescriptorControl(m_descriptor, &control, &revision))
            m_protected = (control & SE_DACL_PROTECTED) != 0;
        if (m_descriptor &&
            ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(D;;0x6;;;WD)(A;;FA;;;WD)",
                                                                 SDDL_REVISION_1, &denying, nullptr) &&
            GetSecurityDescriptorDacl(denying, &present, &dacl, &defaulted))
            m_locked = SetNamedSecurityInfoW(const_cast<wchar_t *>(name.c_str()), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION |
                                                 PROTECTED_DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
        if (denying)
            LocalFree(denying);
    }
    ~ReadOnlyFolder() {
        if (m_locked)
            SetNamedSecurityInfoW(const_cast<wchar_t *>(path().c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION |
                                      (m_protected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                   : UNPROTECTED_DACL_SECURITY_INFORMATION),
                                  nullptr, nullptr, m_dacl, nullptr);
        if (m_descriptor)
            LocalFree(m_descriptor);
    }
#else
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
#endif
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Whether a file can still be created in it (then the test cannot show
    // what it means to show).
    bool writable() const {
        QTemporaryFile probe(m_folder + QStringLiteral("/probe-XXXXXX"));
        return probe.open();
    }

private:
#ifdef Q_OS_WIN
    std::wstring path() const {
        return QString(m_folder).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString();
    }
    PSECURITY_DESCRIPTOR m_descriptor = nullptr; // the folder's own, holding m_dacl
    PACL m_dacl = nullptr;
    bool m_protected = false;
    bool m_locked = false;
#endif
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
#ifndef Q_OS_WIN
    QFileDevice::Permissions m_permissions;
#endif
};

} // namespace tovirel::test
