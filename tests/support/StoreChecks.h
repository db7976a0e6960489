#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <random>

// Checks for the stores after a process was killed while it wrote them.

// SQLite's own integrity check of a database file, opened read-only: "ok" when sound,
// else its findings (or the reason it could not open).
QString SqliteIntegrity(const QString &path);

// What the register command writes into a network database, one line per entry: each
// template with the size of its interface, each component application with every
// column and its owner's name. Read-only.
QStringList RegistrationEntries(const QString &networkFile);

// How many kills a kill test makes: VSD_KILL_ROUNDS when set (long runs), else
// `ciRounds`. The random points come from VSD_KILL_SEED when set, else from the clock;
// the seed is printed so that a failing run can be repeated.
int KillRounds(int ciRounds);
std::mt19937 KillRandom();

// Starts `program` with `arguments`, kills it with SIGKILL after `delay` (or lets it
// end first) and waits for it. True when the kill landed.
bool RunAndKill(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment, std::chrono::microseconds delay);

// Runs `program` to its end and gives how long it took; exits non-zero fail the test.
std::chrono::microseconds TimeRun(const QString &program, const QStringList &arguments,
                                  const QProcessEnvironment &environment);
