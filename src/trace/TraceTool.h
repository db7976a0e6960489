#pragma once

#include "ToolExit.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class ObjectServer;
class QTextStream;

// What the vsd-trace command line runs against. `server` gives the object server when
// a command needs the network; `interrupted` tells that the user asked the recording
// to end (Ctrl+C); `now` is the clock time at which a recording starts.
struct TraceToolEnvironment
{
    std::function<ObjectServer &()> server;
    std::function<bool()> interrupted = [] { return false; };
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // How often the network service restarted; unknown when empty.
    std::function<quint64()> restarts;
};

// Exit codes of vsd-trace: the tools' own.
namespace TraceExit {
inline constexpr int Done = ToolExit::Done;
// The recording stopped before it was asked to: the file could not be written, or
// the drives could no longer be reached.
inline constexpr int Failed = ToolExit::Failed;
// Nothing was done: wrong arguments, no such network, drive or variable, an output
// that cannot be written, a file that is no trace.
inline constexpr int Refused = ToolExit::Refused;
} // namespace TraceExit

// The vsd-trace command line: records what drives report to a CSV trace, lists a
// trace's events, plots a trace. Returns one of the TraceExit codes.
int runTraceTool(const QStringList &arguments, const TraceToolEnvironment &environment,
                 QTextStream &out, QTextStream &err);

// "90", "90s", "500ms", "15m", "2h", "1h30m" as milliseconds; -1 when it is none or
// longer than a year.
qint64 parseDuration(const QString &text);
