#include "ParameterSetFile.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// A parameter-set file is outside input: it is taken whole or refused with messages,
// and a set that was taken writes a file that reads back as the same set.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    ParameterSet set;
    try {
        set = ParseParameterSet(text);
    } catch (const ParameterSetError &error) {
        if (error.messages.isEmpty())
            std::abort();
        return 0;
    }
    try {
        const ParameterSet again = ParseParameterSet(FormatParameterSet(set));
        if (again.family != set.family || again.entries.size() != set.entries.size())
            std::abort();
        for (qsizetype i = 0; i < set.entries.size(); ++i) {
            if (again.entries[i].number != set.entries[i].number ||
                again.entries[i].value != set.entries[i].value)
                std::abort();
        }
    } catch (const ParameterSetError &) {
        std::abort();
    }
    return 0;
}
