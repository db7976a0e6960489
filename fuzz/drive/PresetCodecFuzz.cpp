#include "PlatformError.h"
#include "PresetCodec.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// A drive's answer and an operator's value text are outside input: parsing either ends
// in a value or a PlatformError, and a value that was written reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        ParsePresetResponse(text, QStringLiteral("102"));
    } catch (const PlatformError &) {
    }
    try {
        const QString bytes = ValueToBytes(text);
        const QString back = BytesToValue(bytes);
        if (ValueToBytes(back) != bytes)
            std::abort();
    } catch (const PlatformError &) {
    }
    return 0;
}
