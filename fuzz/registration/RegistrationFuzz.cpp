#include "MMain.h"
#include "RegistryPath.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// The two parsers of outside text in registration: key paths (from callers and from
// the hives) and version texts (from the registered "Version" value).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto names = SplitRegistryPath(text)) {
        // Every name is usable as a key name, and together they give the path back.
        for (const QString &name : *names) {
            if (name.isEmpty() || name.size() > MaxRegistryKeyName || name.contains(u'\\') ||
                name.contains(QChar(u'\0')))
                std::abort();
        }
        QString joined = names->join(u'\\');
        if (joined != text && joined + u'\\' != text)
            std::abort();
        if (SplitRegistryPath(joined) != names)
            std::abort();
    }
    if (FoldRegistryName(text) != FoldRegistryName(FoldRegistryName(text)))
        std::abort();

    // A version is the same whatever follows a blank after its minor part.
    const PlugInVersion version = ParseVersion(text);
    if (!text.contains(u' ') && ParseVersion(text + u" trailing words") != version)
        std::abort();
    return 0;
}
