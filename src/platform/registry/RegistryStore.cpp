/*
 * Stores registry keys and typed values in two SQLite databases, one for each root, opened at
 * first use. A RegistryKey carries a root and a row id; openKey() and createKey() turn a path into
 * such an id, and the other operations check that its row still exists before they use it. The
 * operations work inside a transaction, and changes are committed only when they succeed. A
 * PlatformError thrown on the way ends in guarded(), which keeps its text and returns
 * StoreFailure.
 */
#include "RegistryStore.h"

#include "RegistryPath.h"
#include "SqliteDb.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The row that createSchema() inserts as the top of the tree. Ids start here, above 0, because 0
// stands for "no key" in childOf() and walk().
const qint64 kRootId = 1;

// Failures reach the caller as StoreFailure with this text (RegistryStore::lastFailure).
QString failureText(const SqliteFailure &failure)
{
    switch (failure.kind) {
    case SqliteFailure::Kind::CannotOpen:
        return QStringLiteral("cannot open %1: %2").arg(failure.opened, failure.message);
    case SqliteFailure::Kind::Missing:
    case SqliteFailure::Kind::Exists:
    case SqliteFailure::Kind::Foreign:
    case SqliteFailure::Kind::FormatRead:
        return QStringLiteral("%1 is not a registry hive").arg(failure.path);
    case SqliteFailure::Kind::Exec:
    case SqliteFailure::Kind::Prepare:
        return failure.sql + u": " + failure.message;
    case SqliteFailure::Kind::Bind:
        return u"bind: " + failure.message;
    case SqliteFailure::Kind::Step:
    case SqliteFailure::Kind::RolledBack:
        break;
    }
    return u"step: " + failure.message;
}

PlatformError hiveError(const SqliteFailure &failure)
{
    // guarded() keeps only the description; the number repeats the result that it returns.
    return PlatformError(qint32(RegistryResult::StoreFailure), failureText(failure));
}

// A rollback journal: readers need no write access, unlike a write-ahead log.
const SqliteSetup kHiveFile{.formatTag = QStringLiteral("welvane-registry-1"),
                            .error = hiveError,
                            .journal = SqliteSetup::Journal::Rollback,
                            .busyTimeoutMs = 10000};

// Not owned: an access must be taken out through setCurrent() before it is destroyed.
RegistryAccess *g_current = nullptr;

// Inside a write: a value written again keeps its place and the spelling of its first
// name.
void putValue(SqliteDb &db, qint64 key, const QString &name, RegistryType type,
              const QByteArray &data)
{
    // UNIQUE(key, folded) raises the conflict: after "Path", writing "PATH" changes type and data
    // of the same row. Its id stays too, and that is the place enumValue() sorts by.
    Query(db, "INSERT INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
              "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, "
              "data = excluded.data")
        .bind(1, key)
        .bind(2, name)
        .bind(3, FoldRegistryName(name))
        .bind(4, qint64(type))
        .bindBlob(5, data)
        .run();
}

// Where a hive is opened, and how: the file for writing when the user may write it
// and its folder (the journal lives there), else for reading only. A file that does
// not exist and cannot be made gives an empty hive in memory that takes no writes.
struct HiveFile
{
    QString name;
    SqliteDb::Mode mode;
    bool writable;
};

HiveFile hiveFile(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // A file that is not there yet does not count as writable, so for a new hive the folder alone
    // decides.
    if (folder.isDir() && folder.isWritable() && (!file.exists() || file.isWritable()))
        return {path, SqliteDb::Mode::OpenOrCreate, true};
    if (file.exists())
        return {path, SqliteDb::Mode::ReadOnly, false};
    // OpenOrCreate lets createSchema() build the tables and the root row in memory, so reads find
    // an empty hive instead of failing. The false flag is what keeps changes out.
    return {QStringLiteral(":memory:"), SqliteDb::Mode::OpenOrCreate, false};
}

} // namespace

// One open database with the lookups in its key tree. Apart from createSchema() it starts no
// transaction: callers open one around keyExists() and walk(), so that the check and the work
// after it see the same state.
class RegistryStore::Hive
{
public:
    // Delegates so that the disk is examined once, and the name, the mode and readOnly all follow
    // from the same finding.
    explicit Hive(const QString &path)
        : Hive(path, hiveFile(path))
    {
    }
    Hive(const Hive &) = delete;
    Hive &operator=(const Hive &) = delete;

    bool keyExists(qint64 id)
    {
        Query query(db, "SELECT 1 FROM keys WHERE id = ?");
        return query.bind(1, id).next();
    }

    qint64 childOf(qint64 parent, const QString &name)
    {
        // UNIQUE(parent, folded) allows one row at most, so the first hit is the only one.
        Query query(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
        if (query.bind(1, parent).bind(2, FoldRegistryName(name)).next())
            return query.integer(0);
        return 0;
    }

    // Walks `names` from `from`; 0 when a key along the way is missing (and not
    // created).
    qint64 walk(qint64 from, const QStringList &names, bool create)
    {
        // Without names the start itself is the result, so an empty path stands for the key it is
        // applied to. Creating "A\B" from the root of a new hive inserts A as id 2 under 1, then B
        // as id 3 under 2, and returns 3.
        qint64 id = from;
        for (const QString &name : names) {
            qint64 child = childOf(id, name);
            if (child == 0) {
                if (!create)
                    return 0;
                // Keys made along the way last only if the caller commits.
                Query insert(db, "INSERT INTO keys(parent, name, folded) VALUES(?, ?, ?)");
                insert.bind(1, id).bind(2, name).bind(3, FoldRegistryName(name)).run();
                child = db.lastInsertId();
            }
            id = child;
        }
        return id;
    }

    SqliteDb db;
    // changeKey() and createKey() test this before they begin a write transaction.
    const bool readOnly;

private:
    Hive(const QString &path, const HiveFile &file)
        : db(file.name, file.mode, kHiveFile)
        , readOnly(!file.writable)
    {
        // createSchema() writes, which a file opened for reading only would refuse.
        if (file.mode == SqliteDb::Mode::OpenOrCreate)
            createSchema(path);
    }

    void createSchema(const QString &path)
    {
        // Creating the schema is itself a write, so two processes that open a new
        // hive at once do not trip over each other.
        Transaction schema(db, Transaction::Write);
        db.exec("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        // Key ids are never used again, so a handle of a deleted key stays dead.
        db.exec("CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent "
                "INTEGER NOT "
                "NULL, name TEXT NOT NULL, folded TEXT NOT NULL, UNIQUE(parent, folded))");
        // A new row gets an id above the largest one present, so sorting by id lists values in the
        // order in which they were first written.
        db.exec("CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, "
                "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB "
                "NOT NULL, UNIQUE(key, folded))");
        // Leaves the root of an existing hive alone. Its parent 0 is no key's id, so enumKey()
        // does not list the root under any key.
        db.exec("INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES(1, 0, '', '')");
        Query(db, "INSERT OR IGNORE INTO meta(key, value) VALUES('format', ?)")
            .bind(1, kHiveFile.formatTag)
            .run();
        // The insert above leaves a tag that is already there. A new hive therefore reads back the
        // tag just written, while a file with a different one throws before the commit.
        Query format(db, "SELECT value FROM meta WHERE key = 'format'");
        if (!format.next() || format.text(0) != kHiveFile.formatTag)
            throw hiveError({.kind = SqliteFailure::Kind::Foreign, .path = path});
        schema.commit();
    }
};

RegistryStore::RegistryStore(const QString &folder)
    : m_folder(folder)
{
}

RegistryStore::~RegistryStore() = default;

QString RegistryStore::defaultFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("WELVANE_REGISTRY_DIR");
    // A variable set to an empty text counts as not set.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           u"/Welvane/registry";
}

QString RegistryStore::hiveFileName(RegistryRoot root)
{
    // hive() makes the same two-way choice for its slot, so a further root has to be added in both
    // places.
    return root == RegistryRoot::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE.db")
                                              : QStringLiteral("HKEY_CURRENT_USER.db");
}

QByteArray RegistryStore::numberData(quint32 number)
{
    QByteArray data(4, '\0');
    // Lowest byte first, whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        data[i] = char((number >> (8 * i)) & 0xff);
    return data;
}

// Throws when the database cannot be opened, so call it inside guarded(). The reference stays good
// while the store keeps the slot filled.
RegistryStore::Hive &RegistryStore::hive(RegistryRoot root)
{
    auto &slot = m_hives[root == RegistryRoot::LocalMachine ? 0 : 1];
    if (!slot) {
        // A folder that cannot be made leaves the hive empty and read-only.
        QDir().mkpath(m_folder);
        // If opening throws, the slot stays empty and the next call tries again. Once open, the
        // hive keeps the access found now, even if the file's permissions change later.
        slot = std::make_unique<Hive>(m_folder + u'/' + hiveFileName(root));
    }
    return *slot;
}

// Catches PlatformError only; other exceptions pass through. A later success does not clear
// m_lastFailure, so its text belongs to the latest StoreFailure, not to the latest call.
template <typename Operation> RegistryResult RegistryStore::guarded(Operation &&operation)
{
    try {
        return operation();
    } catch (const PlatformError &failure) {
        m_lastFailure = failure.description();
        return RegistryResult::StoreFailure;
    }
}

// The common frame of setValue(), deleteKey() and writeKey(). `change` runs on a writable hive
// with the key known to exist, and must not commit itself: a result other than Ok leaves without a
// commit, so it may give up halfway.
template <typename Change>
RegistryResult RegistryStore::changeKey(const RegistryKey &key, Change &&change)
{
    return guarded([&] {
        Hive &h = hive(key.root);
        if (h.readOnly)
            return RegistryResult::AccessDenied;
        // Begun before the check, so that the key cannot vanish between the check and the change.
        Transaction write(h.db, Transaction::Write);
        if (!h.keyExists(key.id))
            return RegistryResult::KeyDeleted;
        const RegistryResult result = change(h);
        if (result == RegistryResult::Ok)
            write.commit();
        return result;
    });
}

RegistryResult RegistryStore::openKey(const RegistryKey &parent, const QString &path,
                                      RegistryKey &key)
{
    // Id 0 matches no row, so reading through a key left by a failed call gives KeyDeleted. `key`
    // must be a different object from `parent`, whose id is still needed below.
    key = RegistryKey{parent.root, 0};
    const auto names = SplitRegistryPath(path);
    if (!names)
        return RegistryResult::InvalidName;
    return guarded([&] {
        Hive &h = hive(parent.root);
        Transaction read(h.db, Transaction::Read);
        if (!h.keyExists(parent.id))
            return RegistryResult::KeyDeleted;
        const qint64 id = h.walk(parent.id, *names, false);
        read.commit();
        if (id == 0)
            return RegistryResult::NotFound;
        key.id = id;
        return RegistryResult::Ok;
    });
}

RegistryResult RegistryStore::createKey(const RegistryKey &parent, const QString &path,
                                        RegistryKey &key)
{
    key = RegistryKey{parent.root, 0};
    const auto names = SplitRegistryPath(path);
    if (!names)
        return RegistryResult::InvalidName;
    return guarded([&] {
        Hive &h = hive(parent.root);
        if (h.readOnly) {
            // Only a key that is there already can be had.
            Transaction read(h.db, Transaction::Read);
            if (!h.keyExists(parent.id))
                return RegistryResult::KeyDeleted;
            key.id = h.walk(parent.id, *names, false);
            // A missing key would have to be created, hence AccessDenied where openKey() says
            // NotFound.
            return key.id ? RegistryResult::Ok : RegistryResult::AccessDenied;
        }
        Transaction write(h.db, Transaction::Write);
        if (!h.keyExists(parent.id))
            return RegistryResult::KeyDeleted;
        const qint64 id = h.walk(parent.id, *names, true);
        write.commit();
        // Set after the commit, so a commit that throws does not leave the caller with the id of a
        // key that was not stored.
        key.id = id;
        return RegistryResult::Ok;
    });
}

RegistryResult RegistryStore::queryValue(const RegistryKey &key, const QString &name,
                                         RegistryValueInfo &info, QByteArray *data)
{
    info = {};
    return guarded([&] {
        Hive &h = hive(key.root);
        Transaction read(h.db, Transaction::Read);
        if (!h.keyExists(key.id))
            return RegistryResult::KeyDeleted;
        Query query(h.db, "SELECT type, data FROM vals WHERE key = ? AND folded = ?");
        if (!query.bind(1, key.id).bind(2, FoldRegistryName(name)).next())
            return RegistryResult::NotFound;
        info.type = RegistryType(query.integer(0));
        const QByteArray stored = query.blob(1);
        info.size = stored.size();
        read.commit();
        // Without a buffer the call only reports type and size, which lets a caller size the
        // buffer for a second call.
        if (!data)
            return RegistryResult::Ok;
        // The buffer is never resized. A value of 10 bytes with a buffer of 4 gives MoreData,
        // info.size 10 and an untouched buffer; with a buffer of 16 the last 6 bytes keep their
        // old content, so the caller must go by info.size.
        if (data->size() < stored.size())
            return RegistryResult::MoreData;
        std::copy(stored.cbegin(), stored.cend(), data->begin());
        return RegistryResult::Ok;
    });
}

RegistryResult RegistryStore::setValue(const RegistryKey &key, const QString &name,
                                       RegistryType type, const QByteArray &data)
{
    if (type != RegistryType::String && type != RegistryType::Number)
        return RegistryResult::InvalidParameter;
    // The length that numberData() produces. Text is stored with whatever length it has.
    if (type == RegistryType::Number && data.size() != 4)
        return RegistryResult::InvalidParameter;
    return changeKey(key, [&](Hive &h) {
        putValue(h.db, key.id, name, type, data);
        return RegistryResult::Ok;
    });
}

RegistryResult RegistryStore::enumKey(const RegistryKey &key, qint32 index, QString &name)
{
    name.clear();
    return guarded([&] {
        Hive &h = hive(key.root);
        Transaction read(h.db, Transaction::Read);
        if (!h.keyExists(key.id))
            return RegistryResult::KeyDeleted;
        // SQLite takes a negative OFFSET as 0, so without this test index -1 would give the first
        // key.
        if (index < 0)
            return RegistryResult::NoMoreItems;
        // Each call is a transaction of its own, so positions can shift between calls. With keys
        // A, B and C, deleting A after reading index 0 makes index 1 give C and skips B.
        Query query(h.db, "SELECT name FROM keys WHERE parent = ? "
                          "ORDER BY folded LIMIT 1 OFFSET ?");
        if (!query.bind(1, key.id).bind(2, qint64(index)).next())
            return RegistryResult::NoMoreItems;
        name = query.text(0);
        return RegistryResult::Ok;
    });
}

RegistryResult RegistryStore::enumValue(const RegistryKey &key, qint32 index, QString &name,
                                        RegistryValueInfo &info, QByteArray &data)
{
    name.clear();
    info = {};
    data.clear();
    return guarded([&] {
        Hive &h = hive(key.root);
        Transaction read(h.db, Transaction::Read);
        if (!h.keyExists(key.id))
            return RegistryResult::KeyDeleted;
        if (index < 0)
            return RegistryResult::NoMoreItems;
        // In order of first writing, not by name: between calls, a value written again keeps its
        // position and a new one comes last, so setValue() does not disturb a running enumeration.
        Query query(h.db, "SELECT name, type, data FROM vals WHERE key = ? "
                          "ORDER BY id LIMIT 1 OFFSET ?");
        if (!query.bind(1, key.id).bind(2, qint64(index)).next())
            return RegistryResult::NoMoreItems;
        name = query.text(0);
        info.type = RegistryType(query.integer(1));
        // Replaces the caller's array, so unlike queryValue() there is no MoreData here.
        data = query.blob(2);
        info.size = data.size();
        return RegistryResult::Ok;
    });
}

RegistryResult RegistryStore::deleteKey(const RegistryKey &parent, const QString &path)
{
    const auto names = SplitRegistryPath(path);
    if (!names)
        return RegistryResult::InvalidName;
    return changeKey(parent, [&](Hive &h) {
        const qint64 id = h.walk(parent.id, *names, false);
        if (id == 0)
            return RegistryResult::NotFound;
        // An empty path names `parent` itself, which may be the root. Without the root's row every
        // call through its handle would give KeyDeleted.
        if (id == kRootId)
            return RegistryResult::AccessDenied;
        // Subkeys must be deleted first; otherwise their rows would remain with a parent that is
        // gone, where no path leads.
        if (Query(h.db, "SELECT 1 FROM keys WHERE parent = ?").bind(1, id).next())
            return RegistryResult::AccessDenied;
        // The tables have no foreign key between them, so the values must be removed explicitly.
        Query(h.db, "DELETE FROM vals WHERE key = ?").bind(1, id).run();
        Query(h.db, "DELETE FROM keys WHERE id = ?").bind(1, id).run();
        return RegistryResult::Ok;
    });
}

RegistryResult RegistryStore::writeKey(const RegistryKey &parent, const QString &path,
                                       const QList<RegistryValueWrite> &values, bool replace)
{
    const auto names = SplitRegistryPath(path);
    if (!names)
        return RegistryResult::InvalidName;
    // All values are checked before the hive is touched, so a bad one at the end of the list does
    // not leave the earlier ones written.
    for (const RegistryValueWrite &value : values) {
        if ((value.type != RegistryType::String && value.type != RegistryType::Number) ||
            (value.type == RegistryType::Number && value.data.size() != 4))
            return RegistryResult::InvalidParameter;
    }
    return changeKey(parent, [&](Hive &h) {
        // Creates what is missing of the path. With an empty path this is `parent` itself, so
        // `replace` then empties that key.
        const qint64 id = h.walk(parent.id, *names, true);
        if (replace) {
            // The key keeps its id, so open handles of it stay good; what was below
            // it goes.
            Query(h.db, "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1 "
                        "UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = "
                        "below.id) DELETE FROM vals WHERE key = ?1 OR key IN below")
                .bind(1, id)
                .run();
            // Has to come second, as the recursion finds the subtree through the very rows deleted
            // here. For key 5 with child 6 and grandchild 7, the first statement removes the
            // values of 5, 6 and 7, and this one the keys 6 and 7.
            Query(h.db, "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1 "
                        "UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = "
                        "below.id) DELETE FROM keys WHERE id IN below")
                .bind(1, id)
                .run();
        }
        // List order becomes enumeration order for new values. Two entries whose names differ only
        // in case end as one value, with the spelling of the first and the data of the second.
        for (const RegistryValueWrite &value : values)
            putValue(h.db, id, value.name, value.type, value.data);
        return RegistryResult::Ok;
    });
}

RegistryAccess &RegistryAccess::current()
{
    if (g_current)
        return *g_current;
    // Built at the first call that finds no access installed; the folder is settled then, and a
    // later change of the environment variable has no effect.
    static RegistryStore processStore(RegistryStore::defaultFolder());
    return processStore;
}

void RegistryAccess::setCurrent(RegistryAccess *access)
{
    // Null returns to the process store. Ids are rows of one store's databases, so keys obtained
    // before the switch must not be used with the new access.
    g_current = access;
}
