#pragma once

#include "LiveDriveAccess.h"

#include <QStringList>

class QTextStream;

// The tarvos-netdb command line: creates, edits and lists network databases of the
// simulated network, and shows and trips its running drives through `live` (without
// it those commands fail). Returns the exit code: 0 done, 1 the network or the
// network service refused (missing, damaged, a name taken, no bus, ...), 2 a usage
// error.
int runNetDbTool(const QStringList &arguments, QTextStream &out, QTextStream &err,
                 const LiveDriveAccessFactory &live = {});

// Folder of the drive models' XIF files: TARVOS_XIF_DIR, else share/xif beside the
// program, else the source tree's.
QString defaultXifFolder();
