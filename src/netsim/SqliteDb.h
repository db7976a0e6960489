#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection with a cache of prepared statements. Every failure throws
// PlatformError naming the file; all values go in as bound parameters.
class SqliteDb
{
public:
    enum class Mode { OpenExisting, Create };

    // Opens (or creates) the file with WAL journaling and a busy timeout, so that
    // several processes can share it. Opening an existing file first checks that it
    // is a database whose `meta` table holds `format` = `formatTag`; a file that is
    // not fails with DatabaseCorrupt and is left untouched. A file that the user may
    // not write, or in a folder the user may not write, is opened for reading only:
    // it reads as usual, and every write fails with ReadOnly.
    SqliteDb(const QString &path, Mode mode, const QString &formatTag);
    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    const QString &path() const { return m_path; }
    bool isReadOnly() const { return m_readOnly; }
    sqlite3 *handle() const { return m_db; }
    // Runs SQL without parameters (schema, pragmas).
    void exec(const char *sql);
    sqlite3_stmt *prepared(std::string_view sql);
    qint64 lastInsertId() const;
    [[noreturn]] void fail(int code, const QString &what) const;

private:
    friend class Transaction;
    void open(const QString &name, int flags);
    // Reads the format tag; the SQLite result code of the read.
    int readFormat(QString &found);

    int m_transactionDepth = 0;
    bool m_readOnly = false;
    QString m_path;
    sqlite3 *m_db = nullptr;
    std::map<std::string, sqlite3_stmt *, std::less<>> m_statements;
};

// A cached statement in use: bind, step, read; resets itself when it goes away.
class Query
{
public:
    Query(SqliteDb &db, std::string_view sql);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &bind(int index, qint64 value);
    Query &bind(int index, int value) { return bind(index, qint64(value)); }
    Query &bind(int index, const QString &value);
    // Steps once; true when a row is there.
    bool next();
    // Steps to the end (for statements without rows).
    void run();
    qint64 integer(int column) const;
    QString text(int column) const;
    bool isNull(int column) const;

private:
    SqliteDb &m_db;
    sqlite3_stmt *m_stmt;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when left without commit().
class Transaction
{
public:
    explicit Transaction(SqliteDb &db);
    ~Transaction();
    void commit();

private:
    SqliteDb &m_db;
    bool m_done = false;
};
