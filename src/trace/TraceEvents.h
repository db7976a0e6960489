#pragma once

#include "TraceChannels.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QTextStream;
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
    // Bit events of any of these bits, or (`alarms`) of any bit of the alarm and
    // warning words; every event when neither is given.
    QList<TraceChannels::BitSpec> bits;
    bool alarms = false;
};

// The events of a trace, read in two passes over the file so that memory does not
// grow with it: the first finds how long each wanted set lasted, the names of the
// drives and the widths of the table; the second gives the events in file (time)
// order, each bit's set paired with its clearing. Throws TraceFileError.
class TraceEventStream
{
public:
    TraceEventStream(TraceReader &reader, const TraceEventFilter &filter);

    // Every drive of the trace, in the order they first appear.
    const QStringList &drives() const { return m_drives; }
    qint64 count() const { return m_count; }
    // Calls `each` with every wanted event, in order.
    void forEach(const std::function<void(const TraceEvent &)> &each);
    // The table for people (time, clock, drive, event, how long it lasted), one line
    // at a time into `out`.
    void write(QTextStream &out);

private:
    TraceReader &m_reader;
    TraceEventFilter m_filter;
    QStringList m_drives;
    qint64 m_count = 0;
    // How long each wanted set lasted, in order, and whether until the end of the trace.
    std::vector<std::pair<qint64, bool>> m_lasted;
    qsizetype m_widths[4] = {0, 0, 0, 0};
};

// The wanted events of a trace, all in memory (small traces, tests).
QList<TraceEvent> readTraceEvents(TraceReader &reader, const TraceEventFilter &filter,
                                  QStringList *drives = nullptr);

// The events as a table for people: time, clock, drive, event and how long it lasted.
QString formatTraceEvents(const QList<TraceEvent> &events);

// "4.2 s", "3 min 12.0 s", "1 h 02 min".
QString formatDuration(qint64 ms);

// Which bits are alarms and warnings: the alarm and warning words'.
bool isAlarmOrWarningWord(int word);
