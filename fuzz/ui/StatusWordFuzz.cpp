#include "StatusWord.h"
#include "TextHelpers.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Any text as a status word: the decoder that the update path uses, which allocates
// nothing, finds the same bits as a walk with the token splitter; as a read-out it is a
// finite number or none; as an update tag it routes to a known display.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString separator(StatusWordSeparator(text));
    QString rest = text;
    quint16 expected = 0;
    for (int b = 0; b < 16; ++b) {
        if (NextToken(rest, separator, rest) != QStringLiteral("0"))
            expected |= quint16(1u << b);
    }
    if (DecodeStatusWord(text) != expected)
        std::abort();
    const int lowest = LowestSetBit(expected);
    if (lowest < -1 || lowest > 15 || (lowest >= 0 && !(expected & (1u << lowest))))
        std::abort();
    if (const auto value = ReadoutValue(text)) {
        if (!std::isfinite(*value))
            std::abort();
        if (const auto rounded = RoundHalfEven(*value);
            rounded && std::abs(*rounded - *value) > 0.5)
            std::abort();
    }

    // The same bytes as an update tag: a status word goes to one of the six lists.
    if (size >= 4) {
        qint32 tag = 0;
        std::memcpy(&tag, data, sizeof tag);
        const UpdateRoute route = RouteUpdate(tag);
        if ((route.kind == UpdateRoute::Kind::StatusWord) != (route.list >= 0) || route.list > 5)
            std::abort();
    }
    return 0;
}
