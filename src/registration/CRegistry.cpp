/*
 * Reads, writes, enumerates and deletes registry keys through a RegistryAccess. Application
 * settings live under the current user, below a fixed path, while machine settings take a full
 * path in the local machine hive. Text is stored as UTF-8 with a closing NUL. Reads give an empty
 * string when nothing is found, and failed setting writes are reported through a last-error number
 * kept per thread.
 */
#include "CRegistry.h"

#include "MMain.h"
#include "RegistryPath.h"

#include <limits>

namespace {
thread_local qint32 t_lastError = 0;

// Subkey names are at most 255 characters, so they always fit the enumeration buffer.
constexpr qsizetype kNameBuffer = 260;
} // namespace

qint32 LastErrorNumber()
{
    // The setting writers store a number here only when they fail and do not reset it on success.
    // A caller that wants to judge one write sets it to 0 beforehand.
    return t_lastError;
}

void SetLastErrorNumber(qint32 number)
{
    t_lastError = number;
}

CRegistry::CRegistry(RegistryAccess &registry)
    : m_registry(registry)
{
}

QByteArray CRegistry::CutAtNul(const QByteArray &text)
{
    // Drops the closing NUL and whatever follows it: "ab\0cd" gives "ab", and data without a NUL
    // is kept whole.
    const qsizetype at = text.indexOf('\0');
    return at < 0 ? text : text.left(at);
}

QString CRegistry::AppSection(const QString &sSection)
{
    return QStringLiteral("SOFTWARE\\Welvane\\Drossel\\Applets\\") + Registration::DisplayName +
           u'\\' + sSection;
}

// Asks for type and size first, then fetches the data into a buffer of that size. False means a
// missing key or value, a failed query or a value of size 0; `text` is then empty.
bool CRegistry::QueryStringValue(RegistryRoot root, const QString &path, const QString &name,
                                 QString &text)
{
    text.clear();
    RegistryKey key;
    if (m_registry.openKey(RegistryKey::rootKey(root), path, key) != RegistryResult::Ok)
        return false;
    RegistryValueInfo info;
    RegistryResult result = m_registry.queryValue(key, name, info);
    const qsizetype size = info.size;
    QByteArray buffer;
    if (result == RegistryResult::Ok && size > 0 && info.type == RegistryType::String) {
        buffer = QByteArray(size, '\0');
        result = m_registry.queryValue(key, name, info, &buffer);
    }
    if (size == 0 || result != RegistryResult::Ok)
        return false;
    // Data of another type is never fetched, so it reads as "".
    text = QString::fromUtf8(CutAtNul(buffer));
    return true;
}

bool CRegistry::SetStringValue(RegistryRoot root, const QString &path, const QString &name,
                               const QString &text)
{
    RegistryKey key;
    if (m_registry.createKey(RegistryKey::rootKey(root), path, key) != RegistryResult::Ok)
        return false;
    QByteArray data = text.toUtf8();
    // The NUL counts towards the size, so even an empty text is stored as one byte and
    // QueryStringValue() finds it, where a size of 0 would read as missing.
    data.append('\0');
    return m_registry.setValue(key, name, RegistryType::String, data) == RegistryResult::Ok;
}

// Tries a plain delete first, which is enough when the key has no subkeys in the way. Otherwise it
// deletes the subkeys depth first and tries again. On failure, subkeys already deleted stay
// deleted.
bool CRegistry::DeleteKeyTree(const RegistryKey &root, const QString &path)
{
    if (m_registry.deleteKey(root, path) == RegistryResult::Ok)
        return true;
    RegistryKey key;
    if (m_registry.openKey(root, path, key) != RegistryResult::Ok)
        return false;
    // Always subkey 0: each one deleted moves the next into its place. A subkey that
    // stays ends the loop instead of being tried forever.
    for (;;) {
        QString name;
        if (m_registry.enumKey(key, 0, name) != RegistryResult::Ok)
            break;
        name = name.left(kNameBuffer - 1);
        if (!DeleteKeyTree(key, name))
            break;
    }
    return m_registry.deleteKey(root, path) == RegistryResult::Ok;
}

QString CRegistry::FindFirstMachineKey(const QString &sSection)
{
    // An object holds one enumeration at a time: a new search drops the running one, even if its
    // own key cannot be opened.
    hEnumKey = RegistryKey{};
    RegistryKey key;
    if (m_registry.openKey(RegistryKey::rootKey(RegistryRoot::LocalMachine), sSection, key) !=
        RegistryResult::Ok)
        return QString();
    hEnumKey = key;
    lEnumIndex = 0;
    return GetNextMachineKey();
}

QString CRegistry::GetNextMachineKey()
{
    // An empty string marks the end. Deleting a returned subkey before the next call moves the
    // others down by one, so the advanced index would skip one.
    QString name;
    const bool found =
        hEnumKey.isOpen() && m_registry.enumKey(hEnumKey, lEnumIndex, name) == RegistryResult::Ok;
    // Stops at the largest value, since going past it would overflow a signed integer.
    if (lEnumIndex < std::numeric_limits<qint32>::max())
        ++lEnumIndex;
    if (!found) {
        // The enumeration is over: let the key go.
        hEnumKey = RegistryKey{};
        return QString();
    }
    return name.left(kNameBuffer - 1);
}

QString CRegistry::AppSetting(const QString &sSection, const QString &sKey)
{
    QString text;
    // The result can be ignored because `text` is cleared first. A missing setting and an empty
    // one look the same to the caller.
    QueryStringValue(RegistryRoot::CurrentUser, AppSection(sSection), sKey, text);
    return text;
}

void CRegistry::AppSetting(const QString &sSection, const QString &sKey, const QString &sSetting)
{
    if (!SetStringValue(RegistryRoot::CurrentUser, AppSection(sSection), sKey, sSetting))
        SetLastErrorNumber(RegistryWriteFailed);
}

QString CRegistry::MachineSetting(const QString &sSection, const QString &sKey)
{
    QString text;
    QueryStringValue(RegistryRoot::LocalMachine, sSection, sKey, text);
    return text;
}

void CRegistry::MachineSetting(const QString &sSection, const QString &sKey,
                               const QString &sSetting)
{
    if (!SetStringValue(RegistryRoot::LocalMachine, sSection, sKey, sSetting))
        SetLastErrorNumber(RegistryWriteFailed);
}

void CRegistry::MachineSettings(const QString &sSection,
                                const QList<std::pair<QString, QString>> &values, bool bReplace)
{
    QList<RegistryValueWrite> writes;
    for (const auto &[name, text] : values) {
        QByteArray data = text.toUtf8();
        data.append('\0');
        writes.append({name, RegistryType::String, data});
    }
    // All values go down in a single call, so one failure number stands for the whole set.
    if (m_registry.writeKey(RegistryKey::rootKey(RegistryRoot::LocalMachine), sSection, writes,
                            bReplace) != RegistryResult::Ok)
        SetLastErrorNumber(RegistryWriteFailed);
}

bool CRegistry::DeleteMachineKey(const QString &sKey)
{
    // A path that names the hive itself would empty the whole hive on the way.
    const auto names = SplitRegistryPath(sKey);
    if (names && names->isEmpty())
        return false;
    // Failure shows only in the return value; the last-error number is not touched.
    return DeleteKeyTree(RegistryKey::rootKey(RegistryRoot::LocalMachine), sKey);
}
