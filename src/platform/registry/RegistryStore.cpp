#include "RegistryStore.h"

#include "RegistryPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <sqlite3.h>

namespace {

const char *const kFormat = "welvane-registry-1";
const qint64 kRootId = 1;

// Raised by the SQLite helpers; guarded() turns it into StoreFailure.
struct SqliteFailure
{
    QString what;
};

[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw SqliteFailure{QString::fromUtf8(what) + u": " + QString::fromUtf8(sqlite3_errmsg(db))};
}

class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(db, sql);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, qint64 value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    Statement &bindBlob(int index, const QByteArray &data)
    {
        // An empty blob must stay a blob, not become NULL.
        static const char empty = 0;
        check(sqlite3_bind_blob64(m_stmt, index, data.isEmpty() ? &empty : data.constData(),
                                  sqlite3_uint64(data.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row.
    bool next()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(m_db, "step");
    }
    void run()
    {
        while (next()) {
        }
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QString text(int column) const
    {
        return QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
            sqlite3_column_bytes(m_stmt, column));
    }
    QByteArray blob(int column) const
    {
        const void *data = sqlite3_column_blob(m_stmt, column);
        return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(m_stmt, column));
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(m_db, "bind");
    }
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, sql);
}

// A write takes the write lock at BEGIN, so two writers never both read and then
// write stale rows; a read sees one consistent state. Rolled back unless committed.
class Transaction
{
public:
    enum Kind { Read, Write };
    Transaction(sqlite3 *db, Kind kind)
        : m_db(db)
    {
        exec(db, kind == Write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    ~Transaction()
    {
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        exec(m_db, "COMMIT");
        m_done = true;
    }

private:
    sqlite3 *m_db;
    bool m_done = false;
};

RegistryAccess *g_current = nullptr;

// Inside a write: a value written again keeps its place and the spelling of its first
// name.
void putValue(sqlite3 *db, qint64 key, const QString &name, RegistryType type,
              const QByteArray &data)
{
    Statement(db, "INSERT INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
                  "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, "
                  "data = excluded.data")
        .bind(1, key)
        .bind(2, name)
        .bind(3, FoldRegistryName(name))
        .bind(4, qint64(type))
        .bindBlob(5, data)
        .run();
}

} // namespace

class RegistryStore::Hive
{
public:
    // Opens the hive file for writing when the user may write it and its folder (the
    // journal lives there), else for reading only. A file that does not exist and
    // cannot be made gives an empty hive in memory that takes no writes.
    explicit Hive(const QString &path)
    {
        const QFileInfo file(path);
        const QFileInfo folder(file.absolutePath());
        const bool writable =
            folder.isDir() && folder.isWritable() && (!file.exists() || file.isWritable());
        if (writable) {
            openWritable(path);
        } else if (file.exists()) {
            openReadOnly(path);
        } else {
            open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            createSchema(path);
        }
        readOnly = !writable;
    }
    ~Hive() { sqlite3_close(db); }
    Hive(const Hive &) = delete;
    Hive &operator=(const Hive &) = delete;

    bool keyExists(qint64 id)
    {
        Statement query(db, "SELECT 1 FROM keys WHERE id = ?");
        return query.bind(1, id).next();
    }

    qint64 childOf(qint64 parent, const QString &name)
    {
        Statement query(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
        if (query.bind(1, parent).bind(2, FoldRegistryName(name)).next())
            return query.integer(0);
        return 0;
    }

    // Walks `names` from `from`; 0 when a key along the way is missing (and not
    // created).
    qint64 walk(qint64 from, const QStringList &names, bool create)
    {
        qint64 id = from;
        for (const QString &name : names) {
            qint64 child = childOf(id, name);
            if (child == 0) {
                if (!create)
                    return 0;
                Statement insert(db, "INSERT INTO keys(parent, name, folded) VALUES(?, ?, ?)");
                insert.bind(1, id).bind(2, name).bind(3, FoldRegistryName(name)).run();
                child = sqlite3_last_insert_rowid(db);
            }
            id = child;
        }
        return id;
    }

    sqlite3 *db = nullptr;
    bool readOnly = false;

private:
    void open(const QString &path, int flags)
    {
        const int rc =
            sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
            sqlite3_close(db);
            db = nullptr;
            throw SqliteFailure{QStringLiteral("cannot open %1: %2").arg(path, message)};
        }
        sqlite3_busy_timeout(db, 10000);
    }

    void openWritable(const QString &path)
    {
        open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        try {
            // A rollback journal: readers need no write access, unlike a write-ahead
            // log. A hive still in that older mode is turned back when nobody else has
            // it open; until then it keeps working as it is.
            sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
            exec(db, "PRAGMA synchronous=FULL");
            createSchema(path);
        } catch (...) {
            sqlite3_close(db);
            db = nullptr;
            throw;
        }
    }

    void openReadOnly(const QString &path)
    {
        open(path, SQLITE_OPEN_READONLY);
        if (hasFormat())
            return;
        // A hive left in write-ahead-log mode cannot be read without writing beside
        // it; nobody may write there, so it cannot change under us either.
        sqlite3_close(db);
        db = nullptr;
        const QByteArray uri = QByteArrayLiteral("file:") + QUrl::toPercentEncoding(path, "/") +
                               QByteArrayLiteral("?immutable=1");
        open(QString::fromUtf8(uri), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        if (!hasFormat()) {
            sqlite3_close(db);
            db = nullptr;
            throw SqliteFailure{QStringLiteral("%1 is not a registry hive").arg(path)};
        }
    }

    bool hasFormat()
    {
        sqlite3_stmt *query = nullptr;
        bool ok =
            sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = 'format'", -1, &query,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(query) == SQLITE_ROW &&
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0))) ==
                QString::fromUtf8(kFormat);
        sqlite3_finalize(query);
        return ok;
    }

    void createSchema(const QString &path)
    {
        // Creating the schema is itself a write, so two processes that open a new
        // hive at once do not trip over each other.
        Transaction schema(db, Transaction::Write);
        exec(db, "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        // Key ids are never used again, so a handle of a deleted key stays dead.
        exec(db, "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent "
                 "INTEGER NOT "
                 "NULL, name TEXT NOT NULL, folded TEXT NOT NULL, UNIQUE(parent, folded))");
        exec(db, "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, "
                 "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB "
                 "NOT NULL, UNIQUE(key, folded))");
        exec(db, "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES(1, 0, '', '')");
        Statement(db, "INSERT OR IGNORE INTO meta(key, value) VALUES('format', ?)")
            .bind(1, QString::fromUtf8(kFormat))
            .run();
        Statement format(db, "SELECT value FROM meta WHERE key = 'format'");
        if (!format.next() || format.text(0) != QString::fromUtf8(kFormat))
            throw SqliteFailure{QStringLiteral("%1 is not a registry hive").arg(path)};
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
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           u"/Welvane/registry";
}

QString RegistryStore::hiveFileName(RegistryRoot root)
{
    return root == RegistryRoot::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE.db")
                                              : QStringLiteral("HKEY_CURRENT_USER.db");
}

QByteArray RegistryStore::numberData(quint32 number)
{
    QByteArray data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = char((number >> (8 * i)) & 0xff);
    return data;
}

RegistryStore::Hive &RegistryStore::hive(RegistryRoot root)
{
    auto &slot = m_hives[root == RegistryRoot::LocalMachine ? 0 : 1];
    if (!slot) {
        // A folder that cannot be made leaves the hive empty and read-only.
        QDir().mkpath(m_folder);
        slot = std::make_unique<Hive>(m_folder + u'/' + hiveFileName(root));
    }
    return *slot;
}

template <typename Operation> RegistryResult RegistryStore::guarded(Operation &&operation)
{
    try {
        return operation();
    } catch (const SqliteFailure &failure) {
        m_lastFailure = failure.what;
        return RegistryResult::StoreFailure;
    }
}

template <typename Change>
RegistryResult RegistryStore::changeKey(const RegistryKey &key, Change &&change)
{
    return guarded([&] {
        Hive &h = hive(key.root);
        if (h.readOnly)
            return RegistryResult::AccessDenied;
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
            return key.id ? RegistryResult::Ok : RegistryResult::AccessDenied;
        }
        Transaction write(h.db, Transaction::Write);
        if (!h.keyExists(parent.id))
            return RegistryResult::KeyDeleted;
        const qint64 id = h.walk(parent.id, *names, true);
        write.commit();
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
        Statement query(h.db, "SELECT type, data FROM vals WHERE key = ? AND folded = ?");
        if (!query.bind(1, key.id).bind(2, FoldRegistryName(name)).next())
            return RegistryResult::NotFound;
        info.type = RegistryType(query.integer(0));
        const QByteArray stored = query.blob(1);
        info.size = stored.size();
        read.commit();
        if (!data)
            return RegistryResult::Ok;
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
        if (index < 0)
            return RegistryResult::NoMoreItems;
        Statement query(h.db, "SELECT name FROM keys WHERE parent = ? "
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
        Statement query(h.db, "SELECT name, type, data FROM vals WHERE key = ? "
                              "ORDER BY id LIMIT 1 OFFSET ?");
        if (!query.bind(1, key.id).bind(2, qint64(index)).next())
            return RegistryResult::NoMoreItems;
        name = query.text(0);
        info.type = RegistryType(query.integer(1));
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
        if (id == kRootId)
            return RegistryResult::AccessDenied;
        if (Statement(h.db, "SELECT 1 FROM keys WHERE parent = ?").bind(1, id).next())
            return RegistryResult::AccessDenied;
        Statement(h.db, "DELETE FROM vals WHERE key = ?").bind(1, id).run();
        Statement(h.db, "DELETE FROM keys WHERE id = ?").bind(1, id).run();
        return RegistryResult::Ok;
    });
}

RegistryResult RegistryStore::writeKey(const RegistryKey &parent, const QString &path,
                                       const QList<RegistryValueWrite> &values, bool replace)
{
    const auto names = SplitRegistryPath(path);
    if (!names)
        return RegistryResult::InvalidName;
    for (const RegistryValueWrite &value : values) {
        if ((value.type != RegistryType::String && value.type != RegistryType::Number) ||
            (value.type == RegistryType::Number && value.data.size() != 4))
            return RegistryResult::InvalidParameter;
    }
    return changeKey(parent, [&](Hive &h) {
        const qint64 id = h.walk(parent.id, *names, true);
        if (replace) {
            // The key keeps its id, so open handles of it stay good; what was below
            // it goes.
            Statement(h.db, "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1 "
                            "UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = "
                            "below.id) DELETE FROM vals WHERE key = ?1 OR key IN below")
                .bind(1, id)
                .run();
            Statement(h.db, "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1 "
                            "UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = "
                            "below.id) DELETE FROM keys WHERE id IN below")
                .bind(1, id)
                .run();
        }
        for (const RegistryValueWrite &value : values)
            putValue(h.db, id, value.name, value.type, value.data);
        return RegistryResult::Ok;
    });
}

RegistryAccess &RegistryAccess::current()
{
    if (g_current)
        return *g_current;
    static RegistryStore processStore(RegistryStore::defaultFolder());
    return processStore;
}

void RegistryAccess::setCurrent(RegistryAccess *access)
{
    g_current = access;
}
