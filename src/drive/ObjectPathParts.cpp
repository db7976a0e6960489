#include "ObjectPathParts.h"

#include "PlatformError.h"
#include "ProductNames.h"
#include "RequireObject.h"
#include "TextHelpers.h"

ObjectPathParts &ObjectPathParts::process()
{
    static ObjectPathParts parts;
    return parts;
}

qint16 SplitObjectPath(const QString &objectName)
{
    return SplitObjectPath(objectName, ObjectPathParts::process());
}

qint16 SplitObjectPath(const QString &objectName, ObjectPathParts &parts)
{
    parts.asPathParts.clear();
    parts.iPathCount = 0;

    // The token splitter's walk, in one pass over the text: the splitter trims each
    // rest at both ends, which moves the start past blanks after every "/" and, from
    // the first "/" on, the end before the trailing blanks. Walking it by copying the
    // rest each time would take time in the square of the path's length.
    QStringList components;
    qsizetype begin = 0;
    qsizetype end = objectName.size();
    bool endTrimmed = false;
    for (;;) {
        qsizetype slash = objectName.indexOf(u'/', begin);
        if (slash >= end)
            slash = -1;
        const qsizetype tokenEnd = slash < 0 ? end : slash;
        if (tokenEnd == begin)
            break;
        if (components.size() == kMaxPathComponents)
            throw PlatformError(6, QStringLiteral("Overflow"), PlugInDisplayName());
        components.append(objectName.mid(begin, tokenEnd - begin));
        if (slash < 0)
            break;
        if (!endTrimmed) {
            while (end > slash + 1 && objectName.at(end - 1) == u' ')
                --end;
            endTrimmed = true;
        }
        begin = slash + 1;
        while (begin < end && objectName.at(begin) == u' ')
            ++begin;
    }
    parts.asPathParts = std::move(components);
    parts.iPathCount = qint16(parts.asPathParts.size());
    return parts.iPathCount;
}

QString PathComponent(qint16 k)
{
    return PathComponent(k, ObjectPathParts::process());
}

QString PathComponent(qint16 k, const ObjectPathParts &parts)
{
    if (k <= 0 || k > parts.iPathCount || k > parts.asPathParts.size())
        return QString();
    const QString &component = parts.asPathParts.at(k - 1);
    QString key;
    NextToken(component, QStringLiteral(":"), key);
    return key.isEmpty() ? component : key;
}

namespace {

// The key of the component `back` places before the last one.
QString key(const ObjectPathParts &parts, int back)
{
    return PathComponent(qint16(parts.iPathCount - back), parts);
}

} // namespace

Ref<DeviceInterface> FindPathInterface(const Ref<NetSystem> &system, const ObjectPathParts &parts)
{
    const Ref<Subsystem> subsystem =
        requireObject(requireObject(requireObject(system)->Subsystems())->Item(key(parts, 2)));
    const Ref<AppDevice> device =
        requireObject(requireObject(subsystem->AppDevices())->Item(key(parts, 1)));
    return requireObject(device->Interface());
}

Ref<FendixObject> FindPathBlock(const Ref<NetSystem> &system, const ObjectPathParts &parts)
{
    return requireObject(
        requireObject(FindPathInterface(system, parts)->FendixObjects())->Item(key(parts, 0)));
}
