#include "SqliteDb.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace {

bool isCorruption(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// What a full disk does to a writer: no room for the data, or for the files it keeps
// beside the database (the shared-memory file of the log cannot be made or grown).
bool isNoRoom(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
}

} // namespace

bool SqliteFailure::isReadOnly() const
{
    return (code & 0xff) == SQLITE_READONLY;
}

bool SqliteFailure::isDamaged() const
{
    return isCorruption(code);
}

SqliteDb::SqliteDb(const QString &path, Mode mode, const SqliteSetup &setup)
    : m_busyTimeoutMs(setup.busyTimeoutMs)
    , m_error(setup.error)
    , m_path(path)
{
    Q_ASSERT(m_error);
    const QFileInfo info(path);
    if (mode == Mode::OpenExisting && !info.isFile())
        fail(SqliteFailure::Kind::Missing, SQLITE_OK);
    if (mode == Mode::Create && info.exists())
        fail(SqliteFailure::Kind::Exists, SQLITE_OK);

    // Writers keep their log and lock files beside the database: where the user may
    // not write the file or its folder, the database is opened for reading only, and
    // reading needs nothing written.
    m_readOnly = mode == Mode::ReadOnly ||
                 (mode == Mode::OpenExisting &&
                  !(info.isWritable() && QFileInfo(info.absolutePath()).isWritable()));
    open(path, m_readOnly
                   ? SQLITE_OPEN_READONLY
                   : SQLITE_OPEN_READWRITE | (mode == Mode::OpenExisting ? 0 : SQLITE_OPEN_CREATE));

    try {
        if (mode == Mode::OpenExisting || mode == Mode::ReadOnly)
            checkFormat(setup.formatTag);
        if (!m_readOnly && setup.journal == SqliteSetup::Journal::WriteAheadLog) {
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=NORMAL");
        } else if (!m_readOnly) {
            // A file still in write-ahead-log mode is turned back when nobody else
            // has it open; until then it keeps working as it is.
            sqlite3_exec(m_db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
            exec("PRAGMA synchronous=FULL");
        }
        exec("PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

void SqliteDb::open(const QString &name, int flags)
{
    m_opened = name;
    const int rc =
        sqlite3_open_v2(name.toUtf8().constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message first: closing takes it along.
        const SqliteFailure failure = {
            .kind = SqliteFailure::Kind::CannotOpen,
            .code = rc,
            .path = m_path,
            .opened = name,
            .message = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc))};
        sqlite3_close(m_db);
        m_db = nullptr;
        throw m_error(failure);
    }
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
}

void SqliteDb::checkFormat(const QString &formatTag)
{
    // Read before anything writes: a foreign or damaged file fails here and stays as
    // it was (write-ahead-log mode would rewrite its header).
    QString found;
    int code = readFormat(found);
    if (!m_readOnly && isNoRoom(code)) {
        // A writer could not make its files beside the database, as on a full disk:
        // the network can still be read, by a reader that needs none of them.
        sqlite3_close(m_db);
        m_db = nullptr;
        m_readOnly = true;
        m_fullDisk = true;
        open(m_path, SQLITE_OPEN_READONLY);
        code = readFormat(found);
    }
    if (m_readOnly && code != SQLITE_ROW && code != SQLITE_DONE && !isCorruption(code)) {
        // A database in write-ahead-log mode whose shared-memory file is not there
        // cannot be read without making that file. Nobody may write here, so the file
        // cannot change under us while no writer has its log open: read it as it lies.
        sqlite3_close(m_db);
        m_db = nullptr;
        const QByteArray uri = QByteArrayLiteral("file:") + QUrl::toPercentEncoding(m_path, "/") +
                               QByteArrayLiteral("?immutable=1");
        open(QString::fromUtf8(uri), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        code = readFormat(found);
    }
    if (code != SQLITE_ROW && code != SQLITE_DONE && !isCorruption(code) &&
        (code & 0xff) != SQLITE_ERROR)
        fail(SqliteFailure::Kind::FormatRead, code);
    if (found != formatTag)
        fail(SqliteFailure::Kind::Foreign, code);
}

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
    for (auto &entry : m_statements)
        sqlite3_finalize(entry.second);
    sqlite3_close(m_db);
}

void SqliteDb::fail(SqliteFailure::Kind kind, int code, const QString &sql) const
{
    SqliteFailure failure{
        .kind = kind, .code = code, .path = m_path, .opened = m_opened, .sql = sql};
    failure.diskFull = (code & 0xff) == SQLITE_FULL || (m_fullDisk && failure.isReadOnly());
    if (code != SQLITE_OK)
        failure.message = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
    throw m_error(failure);
}

void SqliteDb::exec(const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        fail(SqliteFailure::Kind::Exec, rc, QString::fromUtf8(sql));
}

sqlite3_stmt *SqliteDb::prepared(std::string_view sql)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(SqliteFailure::Kind::Prepare, rc,
             QString::fromUtf8(sql.data(), qsizetype(sql.size())));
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

Query::~Query()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Query &Query::bind(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        m_db.fail(SqliteFailure::Kind::Bind, rc);
    return *this;
}

Query &Query::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    const int rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        m_db.fail(SqliteFailure::Kind::Bind, rc);
    return *this;
}

Query &Query::bindBlob(int index, const QByteArray &value)
{
    static const char empty = 0;
    const int rc = sqlite3_bind_blob64(m_stmt, index, value.isEmpty() ? &empty : value.constData(),
                                       sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        m_db.fail(SqliteFailure::Kind::Bind, rc);
    return *this;
}

bool Query::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_db.fail(SqliteFailure::Kind::Step, rc);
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
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArray Query::blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
}

bool Query::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// A transaction inside another is a savepoint, so that a failing inner one takes back
// its own changes and leaves the outer one's.
Transaction::Transaction(SqliteDb &db, Kind kind)
    : m_db(db)
{
    if (m_db.m_transactionDepth > 0 && sqlite3_get_autocommit(m_db.m_db))
        // The outer transaction was rolled back under us (a full disk may do that):
        // changes made now would be stored on their own.
        m_db.fail(SqliteFailure::Kind::RolledBack, SQLITE_ABORT);
    if (m_db.m_transactionDepth > 0)
        m_db.exec("SAVEPOINT nested_write");
    else
        m_db.exec(kind == Write ? "BEGIN IMMEDIATE" : "BEGIN");
    ++m_db.m_transactionDepth;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    if (--m_db.m_transactionDepth == 0)
        sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(m_db.m_db, "ROLLBACK TO nested_write; RELEASE nested_write", nullptr, nullptr,
                     nullptr);
}

void Transaction::commit()
{
    if (m_done)
        return;
    m_done = true;
    if (--m_db.m_transactionDepth == 0) {
        try {
            m_db.exec("COMMIT");
        } catch (...) {
            sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } else {
        try {
            m_db.exec("RELEASE nested_write");
        } catch (...) {
            sqlite3_exec(m_db.m_db, "ROLLBACK TO nested_write; RELEASE nested_write", nullptr,
                         nullptr, nullptr);
            throw;
        }
    }
}
