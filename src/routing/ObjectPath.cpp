#include "ObjectPath.h"

void SplitObjectPath(const QString &)
{
}

Ref<PlatformObject> ResolveObject(qint16)
{
    return nullptr;
}
