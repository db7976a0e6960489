#pragma once

#include "PlatformObjects.h"

#include <QString>

// Object paths of the director's commands. Resolution is not built yet: the split
// keeps nothing and every path resolves to no object, which the router answers with
// "Object not found".
void SplitObjectPath(const QString &objectName);
Ref<PlatformObject> ResolveObject(qint16 objectClassId);
