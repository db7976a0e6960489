#include "TextHelpers.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// Walks any text as a list, as every parser of the plug-in does: each token and the
// rest together never grow the text, and the walk ends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString separator = QString(QChar(data[0] % 2 ? u'/' : u' '));
    QString rest = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype length = rest.size();
    qsizetype steps = 0;
    while (!rest.isEmpty()) {
        const qsizetype before = rest.size();
        const QString token = NextToken(rest, separator, rest);
        if (token.size() + rest.size() > before || ++steps > length + 1)
            std::abort();
    }
    return 0;
}
