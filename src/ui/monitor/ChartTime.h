#pragma once

#include <QtGlobal>

// The strip chart's time axis and slot numbers, on the process's 32-bit millisecond
// tick. The arithmetic is 32-bit signed, as the chart's record keeps it: a
// difference or slot number that does not fit is an overflow (PlatformError 6
// "Overflow"), which the caller logs; it never wraps silently.

// The tick now, as the signed 32-bit number the chart's start is kept in.
qint32 ChartTick();

// Seconds between `chartStart` and `tickNow`: the absolute value of the 32-bit
// signed difference, divided by 1000.
double ChartSeconds(qint32 chartStart, qint32 tickNow);

// A slot index as the 16-bit signed number the chart's record takes.
qint16 ChartSlotIndex(int slot);
