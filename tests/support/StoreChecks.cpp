/*
 * Helps tests that kill a program while it writes and then look at the SQLite files left behind.
 * KillRounds() and KillRandom() supply the number of rounds and the random generator, TimeRun()
 * and RunAndKill() run the program to its end or cut it short, and the other two functions read a
 * database through a read-only connection. A database that cannot be opened gives a text in the
 * result, not an empty one.
 */
#include "StoreChecks.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <iostream>
#include <thread>

QString SqliteIntegrity(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    // SQLite usually hands back a handle even when opening fails. It holds the error text and
    // still has to be closed; it is null only when memory ran out.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return error;
    }
    // Waits up to five seconds for a lock to clear instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    QStringList findings;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
        findings.append(QString::fromUtf8(sqlite3_errmsg(db)));
    } else {
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            findings.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
        // The loop also ends on an error, which is then added after the findings read so far.
        if (step != SQLITE_DONE)
            findings.append(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // The statement goes before the connection, since sqlite3_close refuses while one is open.
    // After a failed prepare it is null, which finalize accepts.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return findings.join(u'\n');
}

int KillRounds(int ciRounds)
{
    // An unset variable or one that is not a number reads as 0, so these fall back to ciRounds, as
    // do 0 and negative numbers.
    const int rounds = qEnvironmentVariableIntValue("VSD_KILL_ROUNDS");
    return rounds > 0 ? rounds : ciRounds;
}

std::mt19937 KillRandom()
{
    bool given = false;
    // The flag tells a seed of 0 from a variable that is unset or not a number.
    unsigned seed = unsigned(qEnvironmentVariableIntValue("VSD_KILL_SEED", &given));
    if (!given)
        seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::cout << "kill points from VSD_KILL_SEED=" << seed << std::endl;
    return std::mt19937(seed);
}

bool RunAndKill(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment, std::chrono::microseconds delay)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    // The kill has to fall at a moment of the program's life: real time is the point.
    std::this_thread::sleep_for(delay);
    const bool running = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    // The state may still read Running for a program that ended during the sleep, so the exit
    // status has to agree: an ordinary exit does not count as a kill.
    return running && process.exitStatus() == QProcess::CrashExit;
}

std::chrono::microseconds TimeRun(const QString &program, const QStringList &arguments,
                                  const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    const auto started = std::chrono::steady_clock::now();
    process.start(program, arguments);
    // Running past 60 seconds fails the test as well, but the function still goes on and returns
    // the time.
    const bool finished = process.waitForFinished(60000);
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << program.toStdString() << ' ' << arguments.join(u' ').toStdString() << ": "
        << process.readAllStandardError().toStdString();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 started);
}

namespace {

// Rows of a query, each row's columns joined by tabs; empty on any failure.
QStringList rows(sqlite3 *db, const char *sql)
{
    QStringList result;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return {QStringLiteral("(query failed: %1)").arg(QString::fromUtf8(sqlite3_errmsg(db)))};
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList columns;
        // A NULL column becomes an empty text, so the values a, NULL, b give a and b with two tabs
        // between them.
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            columns.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, i))));
        result.append(columns.join(u'\t'));
    }
    sqlite3_finalize(statement);
    return result;
}

} // namespace

QStringList RegistrationEntries(const QString &file)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("(cannot open)")};
    }
    sqlite3_busy_timeout(db, 5000);
    // Sorted by name, not left in storage order. The counts are subqueries, so a template without
    // blocks still gets its line, with 0.
    QStringList entries = rows(db, "SELECT 'template', t.name, t.program_id, t.kind, t.family, "
                                   "(SELECT count(*) FROM blocks WHERE template_id = t.id), "
                                   "(SELECT count(*) FROM variables WHERE template_id = t.id), "
                                   "(SELECT count(*) FROM properties WHERE template_id = t.id) "
                                   "FROM templates t ORDER BY t.name");
    // An application whose owner is not among the templates keeps its line, with '?' as the
    // owner's name.
    entries += rows(db, "SELECT 'application', a.owner_kind, "
                        "coalesce((SELECT name FROM templates WHERE id = a.owner_id), '?'), "
                        "a.name, a.program_identifier, a.command_id, a.object_class, "
                        "a.description, a.version_text, a.second_text, a.default_flag "
                        "FROM component_apps a ORDER BY a.name");
    sqlite3_close(db);
    return entries;
}
