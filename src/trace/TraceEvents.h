#pragma once

#include "TraceChannels.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TraceReader;

// An event of a trace with what is known of how long its condition lasted.
struct TraceEvent
{
    qint64 ms = 0;
    QString clock;
    QString drive;
    QString text;
    // The status bit, when the event is a bit that changed; -1 otherwise.
    int word = -1;
    int bit = -1;
    bool set = false;
    // Set: how long the bit stayed set (until it was cleared or, when `untilEnd`, until
    // the trace ends). Cleared: how long it had been set, when the trace saw it set.
    std::optional<qint64> lastedMs;
    bool untilEnd = false;
    // Set already when the recording started (for a clearing: its setting was): it
    // lasted at least lastedMs.
    bool atStart = false;
};

struct TraceEventFilter
{
    // Drive names as the trace writes them; all when empty.
    QStringList drives;
    // Events at or after this many seconds from the start, or this time.
    std::optional<qint64> sinceMs;
    std::optional<QDateTime> sinceUtc;
    std::optional<TraceChannels::BitSpec> bit;
};

// The events of a trace in time order, each bit's set paired with its clearing; the
// names of all the trace's drives go to `drives` when given. Throws TraceFileError.
QList<TraceEvent> readTraceEvents(TraceReader &reader, const TraceEventFilter &filter,
                                  QStringList *drives = nullptr);

// The events as a table for people: time, clock, drive, event and how long it lasted.
QString formatTraceEvents(const QList<TraceEvent> &events);

// "4.2 s", "3 min 12.0 s", "1 h 02 min".
QString formatDuration(qint64 ms);
