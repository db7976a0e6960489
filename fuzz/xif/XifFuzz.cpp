#include "PlatformError.h"
#include "XifFile.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// Any text as an XIF file: it parses or fails with PlatformError, never anything
// else, and what it gives back keeps the format's limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString firstLine = text.section(u'\n', 0, 0);
    const QString id = programIdFromLine(firstLine);
    if (id.size() > 16)
        std::abort();
    try {
        const XifInterface xif = parseXif(text, QStringLiteral("fuzz.xif"));
        if (xif.programId.size() > 16)
            std::abort();
        for (const XifBlock &block : xif.blocks) {
            if (block.name.isEmpty() || block.name.size() > 64)
                std::abort();
            for (const XifVariable &variable : block.variables) {
                if (variable.name.isEmpty() || variable.defaultValue.size() > 256)
                    std::abort();
            }
        }
        for (const XifProperty &property : xif.deviceProperties) {
            if (property.typeScope < 0 || property.typeIndex < 0)
                std::abort();
        }
    } catch (const PlatformError &) {
    }
    return 0;
}
