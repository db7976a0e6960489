#include "TraceEvents.h"

#include "ParameterSetFile.h"
#include "TraceFile.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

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

bool wanted(const TraceEvent &event, const TraceEventFilter &filter)
{
    if (!filter.drives.isEmpty() && !filter.drives.contains(event.drive))
        return false;
    if (filter.sinceMs && event.ms < *filter.sinceMs)
        return false;
    if (filter.sinceUtc) {
        const QDateTime at = QDateTime::fromString(event.clock, Qt::ISODateWithMs);
        if (!at.isValid() || at < *filter.sinceUtc)
            return false;
    }
    if (filter.bit && !(event.word >= 0 && filter.bit->matches(event.word, event.bit)))
        return false;
    return true;
}

} // namespace

QList<TraceEvent> readTraceEvents(TraceReader &reader, const TraceEventFilter &filter,
                                  QStringList *drives)
{
    // Every event is read, so that the duration of a condition set before --since is
    // known; only the wanted ones are kept.
    QList<TraceEvent> all;
    QHash<BitKey, qsizetype> setAt;
    QSet<QString> seen;
    TraceRecord record;
    qint64 lastMs = 0;
    while (reader.next(record)) {
        lastMs = std::max(lastMs, record.ms);
        if (drives && !record.drive.isEmpty() && !seen.contains(record.drive)) {
            seen.insert(record.drive);
            drives->append(record.drive);
        }
        if (record.event.isEmpty())
            continue;
        TraceEvent event;
        event.ms = record.ms;
        event.clock = record.clock;
        event.drive = record.drive;
        event.text = record.event;
        if (parseTraceEvent(record.event, &event.word, &event.bit, &event.set, &event.atStart)) {
            const BitKey key{event.drive, event.word, event.bit};
            if (event.set) {
                setAt.insert(key, all.size());
            } else if (const auto found = setAt.find(key); found != setAt.end()) {
                TraceEvent &start = all[found.value()];
                start.lastedMs = event.ms - start.ms;
                event.lastedMs = start.lastedMs;
                event.atStart = start.atStart;
                setAt.erase(found);
            }
        } else {
            event.word = event.bit = -1;
        }
        all.append(event);
    }
    for (const qsizetype index : std::as_const(setAt)) {
        all[index].lastedMs = lastMs - all[index].ms;
        all[index].untilEnd = true;
    }
    QList<TraceEvent> kept;
    for (const TraceEvent &event : std::as_const(all)) {
        if (wanted(event, filter))
            kept.append(event);
    }
    // The file is in time order already; a stable sort keeps the order within a moment.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TraceEvent &a, const TraceEvent &b) { return a.ms < b.ms; });
    return kept;
}

QString formatDuration(qint64 ms)
{
    if (ms < 60 * 1000)
        return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 3);
    if (ms < 3600 * 1000)
        return QStringLiteral("%1 min %2 s")
            .arg(ms / 60000)
            .arg(double(ms % 60000) / 1000.0, 4, 'f', 1, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min")
        .arg(ms / 3600000)
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'));
}

QString formatTraceEvents(const QList<TraceEvent> &events)
{
    struct Row
    {
        QString time, clock, drive, text, lasted;
    };
    QList<Row> rows;
    rows.append({QStringLiteral("time (s)"), QStringLiteral("UTC"), QStringLiteral("drive"),
                 QStringLiteral("event"), QStringLiteral("lasted")});
    for (const TraceEvent &event : events) {
        QString lasted;
        const QString least = event.atStart ? QStringLiteral("at least ") : QString();
        if (event.word >= 0 && event.set)
            lasted = event.untilEnd ? QStringLiteral("still set at the end, %1%2 so far")
                                          .arg(least, formatDuration(*event.lastedMs))
                                    : least + formatDuration(*event.lastedMs);
        else if (event.word >= 0)
            lasted =
                event.lastedMs
                    ? QStringLiteral("(set for %1%2)").arg(least, formatDuration(*event.lastedMs))
                    : QStringLiteral("(set before the trace began)");
        // Names and texts come from the file: what does not print is shown escaped.
        rows.append({QStringLiteral("%1").arg(double(event.ms) / 1000.0, 0, 'f', 3),
                     EscapedText(event.clock, 40), EscapedText(event.drive, 100),
                     EscapedText(event.text, 300), lasted});
    }
    qsizetype widths[4] = {0, 0, 0, 0};
    for (const Row &row : std::as_const(rows)) {
        widths[0] = std::max(widths[0], row.time.size());
        widths[1] = std::max(widths[1], row.clock.size());
        widths[2] = std::max(widths[2], row.drive.size());
        widths[3] = std::max(widths[3], row.text.size());
    }
    QString text;
    for (const Row &row : std::as_const(rows)) {
        QString line = row.time.rightJustified(widths[0]) + QStringLiteral("  ") +
                       row.clock.leftJustified(widths[1]) + QStringLiteral("  ") +
                       row.drive.leftJustified(widths[2]) + QStringLiteral("  ") +
                       row.text.leftJustified(widths[3]) + QStringLiteral("  ") + row.lasted;
        while (line.endsWith(u' '))
            line.chop(1);
        text += line + u'\n';
    }
    return text;
}
