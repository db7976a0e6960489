#include "NetworkStore.h"
#include "PlatformError.h"
#include "SimSession.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// The other outside texts of the simulated network: network names turned into file
// names (and back), object paths of the tool, and maximum-send-time values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    if (text.isEmpty())
        return 0;
    // A network name maps to one file inside the folder and back to itself.
    const QString file = NetworkStore::fileFor(QStringLiteral("/networks"), text);
    if (!file.startsWith(QStringLiteral("/networks/")) || file.mid(10).contains(u'/') ||
        file.mid(10).startsWith(u'.'))
        std::abort();
    if (NetworkStore::nameFromFile(file) != text)
        std::abort();

    try {
        for (const QString &part : splitStorePath(text)) {
            if (part.isEmpty() || part.size() > 128)
                std::abort();
        }
    } catch (const PlatformError &) {
    }

    qint64 milliseconds = -1;
    if (parseElapsedTime(text, milliseconds)) {
        qint64 again = -1;
        if (milliseconds < 0 || !parseElapsedTime(formatElapsedTime(milliseconds), again) ||
            again != milliseconds)
            std::abort();
    }
    return 0;
}
