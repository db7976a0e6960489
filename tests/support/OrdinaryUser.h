#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Tests that check what an ordinary user may do run their program as the user nobody
// when they run as root (the root user is not held by permissions).

// Becomes the user nobody when running as root; to be called in the child process
// between fork and exec. Ends the child with status 125 when it cannot.
void BecomeOrdinaryUserInChild();

// Why the user nobody cannot use each path with its access mode (X_OK, R_OK | X_OK,
// ...), for example a build under a home folder only its owner may enter; empty when
// it can, or when the tests do not run as root. Checked in a child that becomes nobody.
QString UnreachableByOrdinaryUser(const QList<QPair<QString, int>> &paths);
