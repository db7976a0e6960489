#pragma once

#include "PlatformObjects.h"

#include <QString>
#include <QStringList>

// Object paths of the director's commands: components separated by "/", of which
// only the last one, two or three are looked up, always within the network and
// system that the caller has open.

// The components of the last path split, process-wide: component k (from 1) at
// position k - 1.
struct ObjectPathParts
{
    QStringList asPathParts;
    qint16 iPathCount = 0;

    static ObjectPathParts &process();
};

// More components than a 16-bit count holds.
inline constexpr int kMaxPathComponents = 32767;

// Splits `objectName` as the token splitter walks it with "/": splitting stops at the
// first empty component; the first component keeps its blanks, a later one loses its
// leading blanks, and the last of two or more is trimmed at both ends. Replaces the
// process-wide parts and returns their count. A path of more than 32767 components
// throws PlatformError 6 "Overflow" and leaves no parts.
qint16 SplitObjectPath(const QString &objectName);
qint16 SplitObjectPath(const QString &objectName, ObjectPathParts &parts);

// The key of component k: the trimmed text after its first ":" when that is not
// empty, else the whole component. Empty outside 1..count.
QString PathComponent(qint16 k);
QString PathComponent(qint16 k, const ObjectPathParts &parts);

// The interface of device C(n - 1) of subsystem C(n - 2) of `system`, and the block
// C(n) on it: how a drive is found by its path. Throw PlatformError when a step finds
// nothing.
Ref<DeviceInterface> FindPathInterface(const Ref<NetSystem> &system, const ObjectPathParts &parts);
Ref<FendixObject> FindPathBlock(const Ref<NetSystem> &system, const ObjectPathParts &parts);
