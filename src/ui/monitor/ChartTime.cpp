#include "ChartTime.h"

#include "Clock.h"
#include "PlatformError.h"

#include <limits>

namespace {
[[noreturn]] void overflow()
{
    throw PlatformError(6, QStringLiteral("Overflow"));
}
} // namespace

qint32 ChartTick()
{
    // The tick wraps at 2^32; read as signed it runs negative in its second half.
    return qint32(Clock::current().tick());
}

double ChartSeconds(qint32 chartStart, qint32 tickNow)
{
    const qint64 difference = qint64(tickNow) - qint64(chartStart);
    // The absolute value must fit too: -2^31 has no positive 32-bit counterpart.
    if (difference > std::numeric_limits<qint32>::max() ||
        difference <= qint64(std::numeric_limits<qint32>::min()))
        overflow();
    return double(difference < 0 ? -difference : difference) / 1000.0;
}

qint16 ChartSlotIndex(int slot)
{
    if (slot < std::numeric_limits<qint16>::min() || slot > std::numeric_limits<qint16>::max())
        overflow();
    return qint16(slot);
}
