#include "PlatformError.h"
#include "XfbFile.h"
#include "XifFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

// Any bytes as an XFB file: decoded or refused with PlatformError, never anything
// else, and what is taken keeps the XIF limits and encodes again. Seeds are texts, so an input that
// starts with "hex:" is read as hexadecimal digits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith("hex:"))
        bytes = QByteArray::fromHex(bytes.mid(4));
    try {
        const XifInterface xif = decodeXfb(bytes, QStringLiteral("fuzz.XFB"));
        if (xif.programId.size() > 16)
            std::abort();
        for (const XifBlock &block : xif.blocks) {
            if (!isXifName(block.name))
                std::abort();
        }
        (void)encodeXfb(xif);
    } catch (const PlatformError &) {
    }
    return 0;
}

extern "C" const char *const *vsdFuzzSeeds()
{
    static QByteArray seed;
    static const char *seeds[2] = {nullptr, nullptr};
    if (!seeds[0]) {
        XifInterface xif = parseXif(
            QStringLiteral("h\nh\nh\n80:00:08:36:0A:04:06:02\nfamily RZT\ncp c 0:49 = 0 0:0:0:0\n"
                           "block VSD\nnv nviA input SNVT_state = 1\nnvcp d 0:63 = 0.5\n"),
            QStringLiteral("seed.XIF"));
        seed = "hex:" + encodeXfb(xif).toHex();
        seeds[0] = seed.constData();
    }
    return seeds;
}
