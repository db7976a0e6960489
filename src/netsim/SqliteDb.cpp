#include "SqliteDb.h"

#include "PlatformError.h"
#include "SimErrors.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace {

// Without a connection, as when SQLite could not allocate one, only the general text for the code
// is available.
QString sqliteMessage(sqlite3 *db, int code)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(code));
}

bool isCorruption(int code)
{
    // Extended codes carry detail above the low byte: 267 (SQLITE_CORRUPT_VTAB) masks to 11,
    // SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace

SqliteDb::SqliteDb(const QString &path, Mode mode, const QString &formatTag)
    : m_path(path)
{
    const QFileInfo info(path);
    if (mode == Mode::OpenExisting && !info.isFile())
        throw PlatformError(SimError::NetworkMissing,
                            QStringLiteral("The database file %1 does not exist.").arg(path));
    if (mode == Mode::Create && info.exists())
        throw PlatformError(SimError::AlreadyExists,
                            QStringLiteral("The database file %1 exists already.").arg(path));

    // Writers keep their log and lock files beside the database: where the user may
    // not write the file or its folder, the database is opened for reading only, and
    // reading needs nothing written.
    m_readOnly = mode == Mode::OpenExisting &&
                 !(info.isWritable() && QFileInfo(info.absolutePath()).isWritable());
    open(path, m_readOnly
                   ? SQLITE_OPEN_READONLY
                   : SQLITE_OPEN_READWRITE | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0));

    // The destructor does not run for an object whose constructor throws, so the handle has to be
    // closed in the catch block below.
    try {
        if (mode == Mode::OpenExisting) {
            // Read before anything writes: a foreign or damaged file fails here and
            // stays as it was (WAL mode would rewrite its header).
            QString found;
            int code = readFormat(found);
            if (m_readOnly && code != SQLITE_ROW && code != SQLITE_DONE && !isCorruption(code)) {
                // A database in write-ahead-log mode whose shared-memory file is not
                // there cannot be read without making that file. Nobody may write
                // here, so the file cannot change under us while no writer has its
                // log open: read it as it lies.
                sqlite3_close(m_db);
                m_db = nullptr;
                // Encoding keeps a character such as ? or # in a file name from ending the path
                // part of the URI: "a?b" becomes "a%3Fb".
                const QByteArray uri = QByteArrayLiteral("file:") +
                                       QUrl::toPercentEncoding(path, "/") +
                                       QByteArrayLiteral("?immutable=1");
                open(QString::fromUtf8(uri), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
                code = readFormat(found);
            }
            // SQLITE_ERROR, as from a file without a meta table, is let through with the
            // corruption codes, so that the tag comparison reports it as no network database.
            // Other failures, such as a lock held too long, are reported as what they are.
            if (code != SQLITE_ROW && code != SQLITE_DONE && !isCorruption(code) &&
                (code & 0xff) != SQLITE_ERROR)
                fail(code, QStringLiteral("reading"));
            if (found != formatTag)
                throw PlatformError(
                    SimError::DatabaseCorrupt,
                    QStringLiteral("The file %1 is not a network database or is damaged.")
                        .arg(path));
        }
        if (!m_readOnly) {
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=NORMAL");
        }
        // SQLite keeps this setting per connection and not in the file, so it has to be set at
        // each open.
        exec("PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

void SqliteDb::open(const QString &name, int flags)
{
    const int rc =
        sqlite3_open_v2(name.toUtf8().constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message belongs to the connection and must be copied before the close.
        const QString message = sqliteMessage(m_db, rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw PlatformError(SimError::DatabaseFailure,
                            QStringLiteral("Cannot open %1: %2").arg(m_path, message));
    }
    // Waits up to 5 seconds for another connection's lock before a call returns SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    sqlite3_extended_result_codes(m_db, 1);
}

// Works without the statement cache and without fail(): the constructor judges the code itself,
// and a statement left in the cache would keep sqlite3_close() from closing the connection before
// the second, immutable open.
int SqliteDb::readFormat(QString &found)
{
    sqlite3_stmt *check = nullptr;
    int code = sqlite3_prepare_v2(m_db, "SELECT value FROM meta WHERE key = 'format'", -1, &check,
                                  nullptr);
    if (code == SQLITE_OK) {
        code = sqlite3_step(check);
        if (code == SQLITE_ROW)
            found =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
    }
    sqlite3_finalize(check);
    return code;
}

SqliteDb::~SqliteDb()
{
    // Statements go first, because sqlite3_close() refuses to close a connection that still has
    // some.
    for (auto &entry : m_statements)
        sqlite3_finalize(entry.second);
    sqlite3_close(m_db);
}

void SqliteDb::fail(int code, const QString &what) const
{
    if ((code & 0xff) == SQLITE_READONLY)
        throw PlatformError(SimError::ReadOnly,
                            QStringLiteral("The network database %1 can only be read: you may not "
                                           "write to the file or to its folder.")
                                .arg(m_path));
    if (isCorruption(code))
        throw PlatformError(SimError::DatabaseCorrupt,
                            QStringLiteral("The file %1 is damaged (%2).").arg(m_path, what));
    throw PlatformError(
        SimError::DatabaseFailure,
        QStringLiteral("Database %1: %2 failed: %3").arg(m_path, what, sqliteMessage(m_db, code)));
}

// SQLite's own message copy is freed unread, since fail() asks the connection for the text. The
// error names the first 40 characters of the SQL.
void SqliteDb::exec(const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        fail(rc, QString::fromUtf8(sql).left(40));
}

// Each SQL text is compiled once and its statement then shared. Two Query objects with the same
// text must therefore not be alive together: they would step and reset one another's statement.
sqlite3_stmt *SqliteDb::prepared(std::string_view sql)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("preparing a query"));
    m_statements.emplace(std::string(sql), stmt);
    return stmt;
}

qint64 SqliteDb::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

Query::Query(SqliteDb &db, std::string_view sql)
    : m_db(db)
    , m_stmt(db.prepared(sql))
{
}

// The reset ends the statement's hold on the database. It does not clear parameters, so that is
// done too; otherwise a forgotten bind would silently reuse the last caller's value.
Query::~Query()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Query &Query::bind(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        m_db.fail(rc, QStringLiteral("binding a value"));
    return *this;
}

Query &Query::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone when this function returns.
    const int rc =
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        m_db.fail(rc, QStringLiteral("binding a value"));
    return *this;
}

bool Query::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_db.fail(rc, QStringLiteral("a query"));
}

void Query::run()
{
    while (next()) {
    }
}

qint64 Query::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString Query::text(int column) const
{
    // The text must be fetched before its size, as the fetch may convert the value to UTF-8 and
    // the size counts the converted bytes. NULL gives an empty string; isNull() tells the two
    // apart.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

bool Query::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// A transaction inside another is a savepoint, so that a failing inner one takes back
// its own changes and leaves the outer one's.
Transaction::Transaction(SqliteDb &db)
    : m_db(db)
{
    if (m_db.m_transactionDepth > 0 && sqlite3_get_autocommit(m_db.handle()))
        // The outer transaction was rolled back under us (a full disk may do that):
        // changes made now would be stored on their own.
        m_db.fail(SQLITE_ABORT, QStringLiteral("a transaction that was rolled back"));
    // IMMEDIATE takes the write lock now, so a wait for another writer happens before any work and
    // not at the first write.
    m_db.exec(m_db.m_transactionDepth == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested_write");
    // Raised only after the statement succeeded: if it throws, no destructor runs to lower the
    // count again.
    ++m_db.m_transactionDepth;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    // Calls SQLite directly, because exec() throws on failure and a destructor must not. ROLLBACK
    // TO leaves the savepoint in place, hence the RELEASE after it.
    if (--m_db.m_transactionDepth == 0)
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(m_db.handle(), "ROLLBACK TO nested_write; RELEASE nested_write", nullptr,
                     nullptr, nullptr);
}

void Transaction::commit()
{
    if (m_done)
        return;
    // Set before the work, so that after a failed commit the destructor neither lowers the depth
    // nor rolls back a second time.
    m_done = true;
    if (--m_db.m_transactionDepth == 0) {
        try {
            m_db.exec("COMMIT");
        } catch (...) {
            // A COMMIT that fails may leave the transaction open, and the next BEGIN would then
            // fail.
            sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } else {
        try {
            // Merges the changes into the enclosing transaction; they become lasting only with the
            // outermost COMMIT.
            m_db.exec("RELEASE nested_write");
        } catch (...) {
            sqlite3_exec(m_db.handle(), "ROLLBACK TO nested_write; RELEASE nested_write", nullptr,
                         nullptr, nullptr);
            throw;
        }
    }
}
