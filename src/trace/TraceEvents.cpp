/*
 * Lists the events of a trace and how long each status bit stayed set, by reading the trace twice.
 * The TraceEventStream constructor makes the first pass and gathers the drives, the column widths,
 * the count and, in m_lasted, one duration per wanted set event. forEach() makes the second pass
 * and takes these durations back in the same order, so both passes must read the same records and
 * apply the same filter. write() and readTraceEvents() consume forEach(), while
 * formatTraceEvents() lays out a list already in memory.
 */
#include "TraceEvents.h"

#include "TextHelpers.h"
#include "TraceFile.h"

#include <QHash>
#include <QSet>
#include <QTextStream>

#include <algorithm>

namespace {

// One status bit of one drive, the key under which an open set is remembered. Equality and hash
// must cover the same fields.
struct BitKey
{
    QString drive;
    int word = 0;
    int bit = 0;
    bool operator==(const BitKey &) const = default;
    friend size_t qHash(const BitKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.drive, key.word, key.bit);
    }
};

// The drive and both time limits must all hold. The bit list and the alarm flag are alternatives:
// passing either one is enough.
bool wanted(const TraceEvent &event, const TraceEventFilter &filter)
{
    if (!filter.drives.isEmpty() && !filter.drives.contains(event.drive))
        return false;
    if (filter.sinceMs && event.ms < *filter.sinceMs)
        return false;
    if (filter.sinceUtc) {
        const QDateTime at = QDateTime::fromString(event.clock, Qt::ISODateWithMs);
        // A clock that does not parse cannot be placed in time, so its event is dropped once a UTC
        // limit is given.
        if (!at.isValid() || at < *filter.sinceUtc)
            return false;
    }
    if (filter.bits.isEmpty() && !filter.alarms)
        return true;
    // With a bit or alarm filter set, an event that is no bit event cannot match.
    if (event.word < 0)
        return false;
    if (filter.alarms && isAlarmOrWarningWord(event.word))
        return true;
    return std::any_of(
        filter.bits.cbegin(), filter.bits.cend(),
        [&](const TraceChannels::BitSpec &spec) { return spec.matches(event.word, event.bit); });
}

// The event of a line, its bit parsed when it is a bit event.
TraceEvent eventOf(const TraceRecord &record)
{
    TraceEvent event;
    event.ms = record.ms;
    event.clock = record.clock;
    event.drive = record.drive;
    event.text = record.event;
    // Both numbers are reset, so nothing from a failed parse remains; a negative word marks a
    // plain text event from here on.
    if (!parseTraceEvent(record.event, &event.word, &event.bit, &event.set, &event.atStart))
        event.word = event.bit = -1;
    return event;
}

struct Row
{
    QString time, clock, drive, text, lasted;
};

Row header()
{
    return {QStringLiteral("time (s)"), QStringLiteral("UTC"), QStringLiteral("drive"),
            QStringLiteral("event"), QStringLiteral("lasted")};
}

// Makes the printed cells. A set event shows its duration, a clearing shows how long the bit had
// been set, and a plain event shows nothing. A bit already set at the start gets "at least", as
// its real beginning is unknown.
Row rowOf(const TraceEvent &event)
{
    QString lasted;
    const QString least = event.atStart ? QStringLiteral("at least ") : QString();
    if (event.word >= 0 && event.set)
        lasted = !event.lastedMs  ? QString()
                 : event.untilEnd ? QStringLiteral("still set at the end, %1%2 so far")
                                        .arg(least, formatDuration(*event.lastedMs))
                                  : least + formatDuration(*event.lastedMs);
    else if (event.word >= 0)
        lasted = event.lastedMs
                     ? QStringLiteral("(set for %1%2)").arg(least, formatDuration(*event.lastedMs))
                     : QStringLiteral("(set before the trace began)");
    // Names and texts come from the file: what does not print is shown escaped.
    return {QStringLiteral("%1").arg(double(event.ms) / 1000.0, 0, 'f', 3),
            EscapedText(event.clock, 40), EscapedText(event.drive, 100),
            EscapedText(event.text, 300), lasted};
}

// The array holds four widths. The last column, the duration, is not padded and needs none.
void widen(qsizetype *widths, const Row &row)
{
    widths[0] = std::max(widths[0], row.time.size());
    widths[1] = std::max(widths[1], row.clock.size());
    widths[2] = std::max(widths[2], row.drive.size());
    widths[3] = std::max(widths[3], row.text.size());
}

QString lineOf(const qsizetype *widths, const Row &row)
{
    QString line = row.time.rightJustified(widths[0]) + QStringLiteral("  ") +
                   row.clock.leftJustified(widths[1]) + QStringLiteral("  ") +
                   row.drive.leftJustified(widths[2]) + QStringLiteral("  ") +
                   row.text.leftJustified(widths[3]) + QStringLiteral("  ") + row.lasted;
    // A row without a duration would otherwise end in the padding of the event column.
    while (line.endsWith(u' '))
        line.chop(1);
    return line + u'\n';
}

} // namespace

bool isAlarmOrWarningWord(int word)
{
    // The numbers of alarm, warning and warning2 in the channel table.
    return word == 2 || word == 3 || word == 4;
}

TraceEventStream::TraceEventStream(TraceReader &reader, const TraceEventFilter &filter)
    : m_reader(reader)
    , m_filter(filter)
{
    // Every event is read, so that the duration of a condition set before --since is
    // known; only the open sets are kept, at most one per bit of each drive.
    struct Open
    {
        qint64 ms = 0;
        // Its place in m_lasted when the set is wanted, else -1.
        qsizetype wanted = -1;
    };
    QHash<BitKey, Open> open;
    QSet<QString> seen;
    widen(m_widths, header());
    TraceRecord record;
    qint64 lastMs = 0;
    m_reader.rewind();
    while (m_reader.next(record)) {
        // The highest time so far, so a record with an earlier time cannot move the end of the
        // trace back.
        lastMs = std::max(lastMs, record.ms);
        // Drives are listed in order of first appearance, before the filter and also for records
        // without an event.
        if (!record.drive.isEmpty() && !seen.contains(record.drive)) {
            seen.insert(record.drive);
            m_drives.append(record.drive);
        }
        if (record.event.isEmpty())
            continue;
        const TraceEvent event = eventOf(record);
        const bool keep = wanted(event, m_filter);
        // Done for unwanted events too: a wanted set may be closed by a clearing that the filter
        // rejects.
        if (event.word >= 0) {
            const BitKey key{event.drive, event.word, event.bit};
            const auto found = open.find(key);
            // A bit set again without its clearing lasted until then.
            if (found != open.end()) {
                // Fills the place reserved at the set: set at 1000 ms and cleared at 4500 ms gives
                // 3500 and false.
                if (found->wanted >= 0)
                    m_lasted[size_t(found->wanted)] = {event.ms - found->ms, false};
                open.erase(found);
            }
            if (event.set) {
                // The size is read before the entry is appended, so it is the index of that entry:
                // with two entries present, the new one is 2.
                open.insert(key, {event.ms, keep ? qsizetype(m_lasted.size()) : -1});
                if (keep)
                    m_lasted.push_back({0, false});
            }
        }
        if (keep) {
            ++m_count;
            // The widths need the text, not the duration.
            widen(m_widths, rowOf(event));
        }
    }
    // What is still open was never cleared and lasts to the end: set at 1000 ms in a trace ending
    // at 9000 ms gives 8000 and true.
    for (const Open &still : std::as_const(open)) {
        if (still.wanted >= 0)
            m_lasted[size_t(still.wanted)] = {lastMs - still.ms, true};
    }
}

// Calls `each` for the wanted events in file order. It rewinds the reader and counts from the
// first duration again, so it can be repeated, but the reader must not be used elsewhere
// meanwhile.
void TraceEventStream::forEach(const std::function<void(const TraceEvent &)> &each)
{
    struct Open
    {
        qint64 ms = 0;
        bool atStart = false;
    };
    QHash<BitKey, Open> open;
    size_t nextSet = 0;
    TraceRecord record;
    m_reader.rewind();
    while (m_reader.next(record)) {
        if (record.event.isEmpty())
            continue;
        TraceEvent event = eventOf(record);
        const bool keep = wanted(event, m_filter);
        if (event.word >= 0) {
            const BitKey key{event.drive, event.word, event.bit};
            const auto found = open.find(key);
            // A clearing takes its duration from the open set. Without one it keeps none, which
            // rowOf() shows as set before the trace began.
            if (found != open.end() && !event.set) {
                event.lastedMs = event.ms - found->ms;
                event.atStart = found->atStart;
            }
            if (found != open.end())
                open.erase(found);
            if (event.set) {
                // The start mark is stored with the set, so the later clearing can say "at least"
                // too.
                open.insert(key, {event.ms, event.atStart});
                // The n-th wanted set takes the n-th duration. The bound keeps the index inside
                // the list if this pass meets more sets than the first.
                if (keep && nextSet < m_lasted.size()) {
                    event.lastedMs = m_lasted[nextSet].first;
                    event.untilEnd = m_lasted[nextSet].second;
                    ++nextSet;
                }
            }
        }
        if (keep)
            each(event);
    }
}

void TraceEventStream::write(QTextStream &out)
{
    out << lineOf(m_widths, header());
    forEach([&](const TraceEvent &event) { out << lineOf(m_widths, rowOf(event)); });
}

QList<TraceEvent> readTraceEvents(TraceReader &reader, const TraceEventFilter &filter,
                                  QStringList *drives)
{
    TraceEventStream stream(reader, filter);
    // The constructor has read the whole trace by now, so the list of drives is complete.
    if (drives)
        *drives = stream.drives();
    QList<TraceEvent> events;
    stream.forEach([&](const TraceEvent &event) { events.append(event); });
    return events;
}

QString formatDuration(qint64 ms)
{
    if (ms < 60 * 1000)
        return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 3);
    // 125300 ms gives "2 min 05.3 s"; the zero fill keeps the seconds two digits wide before the
    // point.
    if (ms < 3600 * 1000)
        return QStringLiteral("%1 min %2 s")
            .arg(ms / 60000)
            .arg(double(ms % 60000) / 1000.0, 4, 'f', 1, QLatin1Char('0'));
    // Seconds are dropped from an hour up: 3900000 ms gives "1 h 05 min".
    return QStringLiteral("%1 h %2 min")
        .arg(ms / 3600000)
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'));
}

QString formatTraceEvents(const QList<TraceEvent> &events)
{
    // Two passes over the list, because the first line can be padded only when the widest cell is
    // known.
    qsizetype widths[4] = {0, 0, 0, 0};
    widen(widths, header());
    for (const TraceEvent &event : events)
        widen(widths, rowOf(event));
    QString text = lineOf(widths, header());
    for (const TraceEvent &event : events)
        text += lineOf(widths, rowOf(event));
    return text;
}
