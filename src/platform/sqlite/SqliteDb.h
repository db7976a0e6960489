#pragma once

#include "PlatformError.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// What went wrong with a database file, for the owner of the file to word as the
// error it raises: each kind of file speaks of itself in its own texts.
struct SqliteFailure
{
    enum class Kind {
        Missing,    // the file to open is not there
        Exists,     // the file to create is there already
        CannotOpen, // SQLite could not open the file
        Foreign,    // no database of the expected format, or a damaged one
        FormatRead, // reading the format tag failed
        Exec,       // a statement without parameters failed (`sql`)
        Prepare,    // a query could not be prepared (`sql`)
        Bind,       // a value could not be bound
        Step,       // a query failed
        RolledBack, // a nested transaction began after the outer one was rolled back
    };

    Kind kind = Kind::Step;
    int code = 0;    // SQLite's extended result code; 0 where SQLite was not asked
    QString path;    // the database file
    QString opened;  // the name SQLite was given (a URI for a file read as it lies)
    QString sql;     // for Exec and Prepare
    QString message; // SQLite's description; empty where SQLite was not asked

    // The disk has no room: SQLite said so, or the file is read only because the files
    // a writer keeps beside it could not be made.
    bool diskFull = false;

    // A write refused because the file may only be read.
    bool isReadOnly() const;
    bool isDamaged() const;
};

// How the files of one kind are kept.
struct SqliteSetup
{
    enum class Journal {
        // Readers and one writer at once; readers need to write beside the file.
        WriteAheadLog,
        // Readers need nothing written; every commit is synced to the disk.
        Rollback,
    };

    // `format` in the table `meta` of every file of this kind.
    QString formatTag;
    // Words a failure as the error to throw.
    PlatformError (*error)(const SqliteFailure &failure) = nullptr;
    Journal journal = Journal::WriteAheadLog;
    // How long a statement waits for another process's lock.
    int busyTimeoutMs = 5000;
};

// One SQLite connection with a cache of prepared statements. Every failure throws the
// PlatformError that the setup's `error` makes of it; all values go in as bound
// parameters.
class SqliteDb
{
public:
    enum class Mode {
        // The file must be there and hold the format tag; it is opened for reading
        // only where the user may not write it or its folder.
        OpenExisting,
        // Opened for reading only; it must hold the format tag.
        ReadOnly,
        // The file must not be there yet; the caller lays out the schema.
        Create,
        // Made when it is not there; nothing is checked: the caller lays out the
        // schema and checks the format tag.
        OpenOrCreate,
    };

    // Opens (or creates) the file with the setup's journal and busy timeout, so that
    // several processes can share it. A file that must hold the format tag is checked
    // before anything writes: one that does not fails with Foreign and is left
    // untouched. A file opened for reading only reads as usual, also one left in
    // write-ahead-log mode, and every write fails with SQLite's read-only code.
    SqliteDb(const QString &path, Mode mode, const SqliteSetup &setup);
    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    const QString &path() const { return m_path; }
    bool isReadOnly() const { return m_readOnly; }
    // Opened for reading only because the disk had no room for a writer's files.
    bool isReadOnlyForFullDisk() const { return m_fullDisk; }
    // Runs SQL without parameters (schema, pragmas).
    void exec(const char *sql);
    qint64 lastInsertId() const;

private:
    friend class Query;
    friend class Transaction;
    void open(const QString &name, int flags);
    void checkFormat(const QString &formatTag);
    // Reads the format tag; the SQLite result code of the read.
    int readFormat(QString &found);
    sqlite3_stmt *prepared(std::string_view sql);
    [[noreturn]] void fail(SqliteFailure::Kind kind, int code, const QString &sql = {}) const;

    int m_transactionDepth = 0;
    bool m_readOnly = false;
    bool m_fullDisk = false;
    int m_busyTimeoutMs;
    PlatformError (*m_error)(const SqliteFailure &);
    QString m_path;
    QString m_opened;
    sqlite3 *m_db = nullptr;
    std::map<std::string, sqlite3_stmt *, std::less<>> m_statements;
};

// A cached statement in use: bind, step, read; resets itself when it goes away. A
// statement is not to be used again while it is in use (no recursion on one query).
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
    // Bound as a blob also when empty (never as NULL).
    Query &bindBlob(int index, const QByteArray &value);
    // Steps once; true when a row is there.
    bool next();
    // Steps to the end (for statements without rows).
    void run();
    qint64 integer(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;

private:
    SqliteDb &m_db;
    sqlite3_stmt *m_stmt;
};

// A transaction, rolled back when left without commit(). A write takes the write lock
// at its start, so two writers never both read and then write stale rows; a read sees
// one consistent state.
class Transaction
{
public:
    enum Kind { Write, Read };
    explicit Transaction(SqliteDb &db, Kind kind = Write);
    ~Transaction();
    void commit();

private:
    SqliteDb &m_db;
    bool m_done = false;
};
