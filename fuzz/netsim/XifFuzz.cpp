/*
 * Decodes the input once and uses it twice: the first line goes to programIdFromLine, the whole
 * text to parseXif. A result outside the limits ends the process through abort, while a
 * PlatformError from parseXif counts as a normal refusal. The seed list at the end supplies texts
 * to start mutating from.
 */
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
    // This call stands outside the try, so even a PlatformError from it would escape and end the
    // run.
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

extern "C" const char *const *vsdFuzzSeeds()
{
    // The closing nullptr marks the end for whoever walks the list, and static storage keeps it
    // valid after the return.
    static const char *const seeds[] = {
        "h\nh\nh\n80:00:08:36:0A:04:06:02 2 64\n\nfamily RZT\ncp SCPTmaxSndT 0:49 = 0 0:0:0:0\n"
        "block VSD\nnv nviStartStop input UNVT_state_text = ST_OFF\nnvcp c 0:63 = 0.5\n"
        "device\nnv nvoB output SNVT_state\n",
        "h\r\nh\r\nh\r\n \r\n41:42:00:43:00:00:00:44\r\nfamily QX\r\n", "a\nb\nc\n", nullptr};
    return seeds;
}
