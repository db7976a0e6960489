#include "DriveCommands.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// The control word comes from the drive as text: any text gives sixteen bits, the
// written form reads back to the same bits, and a field that is exactly "0" (after
// the blanks a separator leaves) is the only clear bit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const ControlWordBits bits = ParseControlWord(text);
    const QString written = FormatControlWord(bits);
    if (written.size() != 31 || ParseControlWord(written) != bits)
        std::abort();
    if (!text.contains(u'0')) {
        for (bool bit : bits) {
            if (!bit)
                std::abort();
        }
    }
    return 0;
}
