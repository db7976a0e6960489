#include "StatusWord.h"
#include "TextHelpers.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// Any text as a status word: the decoder that the update path uses, which allocates
// nothing, finds the same bits as a walk with the token splitter.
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
    if (const auto value = ReadoutValue(text))
        RoundHalfEven(*value);
    return 0;
}

extern "C" const char *const *vsdFuzzSeeds()
{
    static const char *const seeds[] = {"0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0",
                                        "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
                                        " 0 , 1,,0  0,",
                                        "47.5",
                                        "-1e9",
                                        nullptr};
    return seeds;
}
