#include "ObjectPath.h"
#include "TextHelpers.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// The one-pass split must give exactly what walking the path with the token splitter
// gives, and every component key must be a part of its component.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    QStringList walked;
    QString rest = path;
    for (;;) {
        const QString token = NextToken(rest, QStringLiteral("/"), rest);
        if (token.isEmpty())
            break;
        walked.append(token);
    }

    ObjectPathParts parts;
    const qint16 count = SplitObjectPath(path, parts);
    if (parts.asPathParts != walked || count != walked.size() || parts.iPathCount != count)
        std::abort();
    for (qint16 k = qint16(-1); k <= count + 1; ++k) {
        const QString key = PathComponent(k, parts);
        if ((k < 1 || k > count) != key.isEmpty() ||
            (!key.isEmpty() && !walked[k - 1].contains(key)))
            std::abort();
    }
    return 0;
}
