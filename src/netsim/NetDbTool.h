#pragma once

#include <QStringList>

class QTextStream;

// The tarvos-netdb command line: creates, edits and lists network databases of the
// simulated network. Returns the exit code: 0 done, 1 the network refused
// (missing, damaged, a name taken, ...), 2 a usage error.
int runNetDbTool(const QStringList &arguments, QTextStream &out, QTextStream &err);

// Folder of the drive models' XIF files: TARVOS_XIF_DIR, else share/xif beside the
// program, else the source tree's.
QString defaultXifFolder();
