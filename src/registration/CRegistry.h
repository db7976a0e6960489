#pragma once

#include "RegistryStore.h"

#include <QList>
#include <QString>

#include <utility>

// The thread's last-error number: what a failed registry write leaves behind for a
// caller that wants to know.
qint32 LastErrorNumber();
void SetLastErrorNumber(qint32 number);

// The plug-in's thin class over the registry: string values only, HKEY_LOCAL_MACHINE
// for the machine-wide members and the applet key below HKEY_CURRENT_USER for
// AppSetting. Nothing throws: a failed read gives "", a failed write leaves
// RegistryWriteFailed as the thread's last-error number.
class CRegistry
{
public:
    // The first application-defined COM error code plus 513.
    static constexpr qint32 RegistryWriteFailed = qint32(0x80040201u);

    explicit CRegistry(RegistryAccess &registry = RegistryAccess::current());

    // Subkeys of a key below HKEY_LOCAL_MACHINE: the first one's name, then the next
    // one's on each call, "" at the end (and ever after, until the next
    // FindFirstMachineKey). The key is let go when the enumeration ends, at the next
    // FindFirstMachineKey and when the instance goes away.
    QString FindFirstMachineKey(const QString &sSection);
    QString GetNextMachineKey();

    // Values of the key "SOFTWARE\Welvane\Drossel\Applets\<display name>\<sSection>"
    // below HKEY_CURRENT_USER. The three-argument form writes.
    QString AppSetting(const QString &sSection, const QString &sKey);
    void AppSetting(const QString &sSection, const QString &sKey, const QString &sSetting);

    // Values of the key sSection below HKEY_LOCAL_MACHINE; a value name of "" is the
    // key's default value. The three-argument form writes, creating missing keys.
    QString MachineSetting(const QString &sSection, const QString &sKey);
    void MachineSetting(const QString &sSection, const QString &sKey, const QString &sSetting);

    // Writes several string values of the key sSection below HKEY_LOCAL_MACHINE in one
    // write, creating missing keys: all are stored or, on failure, none, and the
    // last-error number is RegistryWriteFailed. With bReplace the key's former values
    // and subkeys go in the same write.
    void MachineSettings(const QString &sSection, const QList<std::pair<QString, QString>> &values,
                         bool bReplace);

    // Deletes a key below HKEY_LOCAL_MACHINE with everything below it; true if the
    // key is gone at the end.
    bool DeleteMachineKey(const QString &sKey);

    // The text up to, not including, the first NUL, or the whole text without one.
    static QByteArray CutAtNul(const QByteArray &text);

private:
    bool QueryStringValue(RegistryRoot root, const QString &path, const QString &name,
                          QString &text);
    bool SetStringValue(RegistryRoot root, const QString &path, const QString &name,
                        const QString &text);
    bool DeleteKeyTree(const RegistryKey &root, const QString &path);
    static QString AppSection(const QString &sSection);

    RegistryAccess &m_registry;
    RegistryKey hEnumKey;
    qint32 lEnumIndex = 0;
};
