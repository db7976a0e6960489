#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// The two registry hives.
enum class RegistryRoot { LocalMachine, CurrentUser };

// Value types, numbered as the system registry numbers them.
enum class RegistryType : quint32 { None = 0, String = 1, Number = 4 };

// Results of the registry operations, numbered as the system registry numbers them.
enum class RegistryResult : qint32 {
    Ok = 0,
    NotFound = 2,
    AccessDenied = 5, // also: the key still has subkeys
    InvalidParameter = 87,
    InvalidName = 161,
    MoreData = 234,
    NoMoreItems = 259,
    StoreFailure = 1009,
    KeyDeleted = 1018,
};

// An open key: its hive and its row there. It needs no closing; once the key is
// deleted (by anyone) every further use of the handle fails with KeyDeleted, also if
// a key of the same name is created again.
struct RegistryKey
{
    RegistryRoot root = RegistryRoot::LocalMachine;
    qint64 id = 0;

    bool isOpen() const { return id > 0; }
    // The top key of a hive.
    static RegistryKey rootKey(RegistryRoot root) { return {root, 1}; }
};

struct RegistryValueInfo
{
    RegistryType type = RegistryType::None;
    qsizetype size = 0; // bytes of data
};

// One value of a write that sets several at once.
struct RegistryValueWrite
{
    QString name;
    RegistryType type = RegistryType::String;
    QByteArray data;
};

// The registry operations that the plug-in uses. Paths are relative to `parent` and
// follow SplitRegistryPath; a value name of "" is the key's default value. Nothing
// throws: every operation answers with a RegistryResult.
class RegistryAccess
{
public:
    virtual ~RegistryAccess() = default;

    // Opens an existing key; creates nothing.
    virtual RegistryResult openKey(const RegistryKey &parent, const QString &path,
                                   RegistryKey &key) = 0;
    // Opens a key, creating every missing key along the path, all in one write.
    virtual RegistryResult createKey(const RegistryKey &parent, const QString &path,
                                     RegistryKey &key) = 0;
    // Type and size of a value. With `data`, also copies the value's bytes to its
    // start; when they do not fit in data->size() bytes the answer is MoreData and
    // `info` holds the size needed.
    virtual RegistryResult queryValue(const RegistryKey &key, const QString &name,
                                      RegistryValueInfo &info, QByteArray *data = nullptr) = 0;
    // Creates or replaces a value. A Number holds four bytes, least significant first.
    virtual RegistryResult setValue(const RegistryKey &key, const QString &name, RegistryType type,
                                    const QByteArray &data) = 0;
    // Name of the subkey at `index`, subkeys ordered by name ignoring case.
    virtual RegistryResult enumKey(const RegistryKey &key, qint32 index, QString &name) = 0;
    // Name, type and data of the value at `index`, values in the order first written.
    virtual RegistryResult enumValue(const RegistryKey &key, qint32 index, QString &name,
                                     RegistryValueInfo &info, QByteArray &data) = 0;
    // Deletes a key and its values. A key that still has subkeys is refused with
    // AccessDenied, as is the top key of a hive.
    virtual RegistryResult deleteKey(const RegistryKey &parent, const QString &path) = 0;
    // Opens the key at `path`, creating every missing key along it, and sets `values`,
    // all in one write: all of it is stored or none of it. With `replace`, the key's
    // former values and everything below it are deleted in the same write.
    virtual RegistryResult writeKey(const RegistryKey &parent, const QString &path,
                                    const QList<RegistryValueWrite> &values, bool replace) = 0;

    // The process's registry: a RegistryStore on RegistryStore::defaultFolder() unless
    // one was installed (tests install their own).
    static RegistryAccess &current();
    static void setCurrent(RegistryAccess *access);
};

// The hives as SQLite files "HKEY_LOCAL_MACHINE.db" and "HKEY_CURRENT_USER.db" in one
// folder. Every write is one transaction that takes the write lock at its start, and
// a busy writer is waited for, so several processes can write at once without loss.
// The files keep a rollback journal, which a reader does not need to write: a hive
// the user may only read (a machine hive) is opened read-only, its writes are
// refused with AccessDenied, and a hive that does not exist and cannot be made reads
// as empty. Opened lazily; one instance serves one thread.
class RegistryStore final : public RegistryAccess
{
public:
    explicit RegistryStore(const QString &folder);
    ~RegistryStore() override;
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;

    // $WELVANE_REGISTRY_DIR, else "Welvane/registry" in the user's data folder.
    static QString defaultFolder();
    const QString &folder() const { return m_folder; }
    static QString hiveFileName(RegistryRoot root);
    // The four bytes of a Number value.
    static QByteArray numberData(quint32 number);

    RegistryResult openKey(const RegistryKey &parent, const QString &path,
                           RegistryKey &key) override;
    RegistryResult createKey(const RegistryKey &parent, const QString &path,
                             RegistryKey &key) override;
    RegistryResult queryValue(const RegistryKey &key, const QString &name, RegistryValueInfo &info,
                              QByteArray *data = nullptr) override;
    RegistryResult setValue(const RegistryKey &key, const QString &name, RegistryType type,
                            const QByteArray &data) override;
    RegistryResult enumKey(const RegistryKey &key, qint32 index, QString &name) override;
    RegistryResult enumValue(const RegistryKey &key, qint32 index, QString &name,
                             RegistryValueInfo &info, QByteArray &data) override;
    RegistryResult deleteKey(const RegistryKey &parent, const QString &path) override;
    RegistryResult writeKey(const RegistryKey &parent, const QString &path,
                            const QList<RegistryValueWrite> &values, bool replace) override;

    // The text of the last StoreFailure, for diagnostics.
    const QString &lastFailure() const { return m_lastFailure; }

private:
    class Hive;
    Hive &hive(RegistryRoot root);
    template <typename Operation> RegistryResult guarded(Operation &&operation);
    // Runs `change(hive)` in one write transaction on `key`, which must still exist;
    // commits when it returns Ok.
    template <typename Change> RegistryResult changeKey(const RegistryKey &key, Change &&change);

    QString m_folder;
    std::unique_ptr<Hive> m_hives[2];
    QString m_lastFailure;
};
