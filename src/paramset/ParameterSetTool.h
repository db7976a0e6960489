#pragma once

#include <QStringList>

#include <functional>

class ObjectServer;
class QTextStream;

// The vsd-params command line: backs up, compares and restores a drive's parameters
// over the drive window's parameter exchange, proving each restored value by reading
// it back. `server` gives the object server when a command needs the network (it is
// not asked for a comparison of two files). `terminal`: the error stream is a
// terminal, so progress ("parameter k of n") is shown on it.
//
// Exit codes: 0 everything matched, 1 some parameter failed, differed or was not
// proven, 2 nothing was done (wrong arguments, a file refused, no such drive).
int runParamsTool(const QStringList &arguments, const std::function<ObjectServer &()> &server,
                  QTextStream &out, QTextStream &err, bool terminal);

// How often a parameter is asked for when the answer does not come or is for
// another request, and after how many parameters in a row without any answer the
// drive counts as no longer answering.
inline constexpr int kParameterAttempts = 3;
inline constexpr int kSilentParametersLimit = 3;
