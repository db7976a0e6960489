#pragma once

#include "ToolExit.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ObjectServer;
class QTextStream;
class WholeFileWriter;

// What the vsd-params command line runs against. `server` gives the object server
// when a command needs the network (it is not asked for a comparison of two files).
// `terminal`: the error stream is a terminal, so progress is shown on it.
struct ParamsToolEnvironment
{
    std::function<ObjectServer &()> server;
    // Where restores in progress are recorded, so that a run after an interrupted
    // restore stores what it left in the drive's working memory.
    QString stateFolder;
    bool terminal = false;
    // Writes the files (backups, restore records); the default writer when empty.
    std::shared_ptr<WholeFileWriter> writer;
    // How often the network service restarted (its drives lost their working memory);
    // unknown when empty.
    std::function<quint64()> restarts;
};

// Exit codes of vsd-params: the tools' own, and two of its own.
namespace ParamsExit {
// Everything was done and proven.
inline constexpr int Done = ToolExit::Done;
// Done in part or not proven: a parameter could not be read, written or proven, a
// comparison found differences, a backup could not be written whole, values were not
// stored.
inline constexpr int NotProven = ToolExit::Failed;
// Refused, nothing was done: wrong arguments, a file refused, no such drive, a drive
// offline or not commissioned, a running motor, another drive's file, nothing to restore.
inline constexpr int Refused = ToolExit::Refused;
// restore --dry-run: the restore would write (or store).
inline constexpr int WouldWrite = ToolExit::FirstOwn;
// backup-all, diff-all: every drive that could be asked is done and proven; the others
// were skipped, being offline or not commissioned.
inline constexpr int Partial = ToolExit::FirstOwn + 1;
} // namespace ParamsExit

// The vsd-params command line: backs up, compares and restores a drive's parameters
// over the drive window's parameter exchange, proving each restored value by reading
// it back, and whole networks at once. Returns one of the ParamsExit codes.
int runParamsTool(const QStringList &arguments, const ParamsToolEnvironment &environment,
                  QTextStream &out, QTextStream &err);

// How many drives backup-all and diff-all work on at a time unless told.
inline constexpr int kDefaultDriveJobs = 8;
