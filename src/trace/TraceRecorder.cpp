/*
 * Turns the object server's variable updates and input writes into value and event lines of a
 * trace. Drives and their slots are added first; start() then connects the signals and hands out
 * tags that are list positions plus one, and record() and recordInput() use the tag to find their
 * entry again. Because tags are positions, an entry that fails is emptied, never removed.
 * elapsed() stamps the lines, and checkReachable() adds lines about outages and restarts when the
 * caller polls it. stop() gives tags and references back but keeps the drives and counters
 * readable.
 */
#include "TraceRecorder.h"

#include "Clock.h"
#include "ObjectServer.h"
#include "PlatformError.h"
#include "StatusWord.h"
#include "TextHelpers.h"
#include "TraceFile.h"

#include <algorithm>

TraceRecorder::TraceRecorder(ObjectServer &server, TraceWriter &writer,
                             const QList<const TraceChannel *> &channels)
    : m_server(server)
    , m_writer(writer)
    , m_channels(channels)
{
}

TraceRecorder::~TraceRecorder()
{
    // With no reason given, no closing line is written. After an earlier stop() this does nothing;
    // otherwise the server and the writer must still exist here, as both are held by reference.
    stop(QString());
}

void TraceRecorder::addDrive(const QString &label, const QList<Ref<NetworkVariable>> &variables,
                             const Ref<AppDevice> &device)
{
    const int drive = int(m_drives.size());
    m_drives.append({label, TraceFile::field(label), false, device});
    // The shorter list sets the limit. An empty variable gets no slot, but the column still counts
    // on, so later variables keep their channel.
    for (qsizetype column = 0; column < variables.size() && column < m_channels.size(); ++column) {
        if (variables[column])
            m_slots.append({drive, int(column), variables[column]});
    }
}

qint64 TraceRecorder::elapsed()
{
    // The tick wraps; the elapsed time does not.
    const quint32 now = Clock::current().tick();
    // Unsigned subtraction survives one wrap: from 0xFFFFFFF0 to 0x10 adds 32. A gap of 2^32 ticks
    // or more between two calls would lose whole wraps.
    m_elapsed += quint32(now - m_lastTick);
    m_lastTick = now;
    return m_elapsed;
}

QString TraceRecorder::start(QStringList *warnings)
{
    m_lastTick = Clock::current().tick();
    m_elapsed = 0;
    // Connected and marked as started before the first tag is set, since record() drops whatever
    // comes earlier and the first poll would be lost.
    connect(&m_server, &ObjectServer::variableUpdated, this, &TraceRecorder::record);
    m_started = true;
    // A newly tagged variable reports its present value once, as a first poll: that
    // is the recording's first line of each drive.
    QList<int> tagged(m_drives.size());
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        try {
            // Tags start at 1 because stop() uses 0 to take a tag away.
            slot.variable->setUpdateTag(qint32(i + 1));
            ++tagged[slot.drive];
        } catch (const PlatformError &error) {
            // Before any tag took, the fault is the network's, not the variable's.
            if (i == 0)
                return QStringLiteral("%1's %2 cannot be tagged for its updates: %3")
                    .arg(m_drives[slot.drive].label, m_channels[slot.column]->key,
                         error.description());
            warnings->append(QStringLiteral("%1: %2 cannot be tagged: %3")
                                 .arg(m_drives[slot.drive].label, m_channels[slot.column]->key,
                                      error.description()));
            // The slot stays in the list so that the tags of later slots still match their index;
            // the other methods skip it while it is empty.
            slot.variable.reset();
        }
    }
    // A drive added without a single usable variable also has a count of 0 and fails the start.
    for (qsizetype drive = 0; drive < m_drives.size(); ++drive) {
        if (tagged[drive] == 0)
            return QStringLiteral("none of the variables of %1 could be tagged for its updates")
                .arg(m_drives[drive].label);
    }
    // What the drives are told, next to what they answer.
    connect(&m_server, &ObjectServer::inputWritten, this, &TraceRecorder::recordInput);
    for (qsizetype drive = 0; drive < m_drives.size(); ++drive) {
        Drive &watched = m_drives[drive];
        if (!watched.device)
            continue;
        try {
            watched.device->setInputWriteTag(qint32(drive + 1));
        } catch (const PlatformError &error) {
            warnings->append(QStringLiteral("%1: the writes of its inputs cannot be watched: %2")
                                 .arg(watched.label, error.description()));
            // Losing this watch costs only the input events, so the recording goes on; the empty
            // device makes recordInput() and stop() pass the drive by.
            watched.device.reset();
        }
    }
    m_writer.flush();
    return QString();
}

void TraceRecorder::watchRestarts(std::function<quint64()> restarts)
{
    m_restarts = std::move(restarts);
    // The count so far is the baseline, so earlier restarts are not marked. An empty function
    // turns the check off.
    m_restartsSeen = m_restarts ? m_restarts() : 0;
}

void TraceRecorder::checkReachable()
{
    // The first slot that still has a variable stands for all drives.
    const auto probe = std::find_if(m_slots.cbegin(), m_slots.cend(),
                                    [](const Slot &slot) { return bool(slot.variable); });
    if (!m_started || probe == m_slots.cend())
        return;
    try {
        // The value is thrown away; what matters is whether the call throws.
        probe->variable->value();
        if (m_unreachableSince) {
            const qint64 now = elapsed();
            // An outage noticed at 5000 and over at 8000 adds 3000. Both ends are the times of the
            // checks, not of the failure itself.
            m_unreachableMs += now - *m_unreachableSince;
            m_unreachableSince.reset();
            m_writer.event(now, QByteArray(), QStringLiteral("Drives reachable again"));
        }
        // Several restarts between two checks give one line.
        if (m_restarts && m_restarts() != m_restartsSeen) {
            m_restartsSeen = m_restarts();
            m_writer.event(elapsed(), QByteArray(),
                           QStringLiteral("Network service restarted: the drives came back "
                                          "from their stored copies"));
        }
    } catch (const PlatformError &error) {
        // Only the first failure of a stretch is written; later checks leave its start time alone.
        if (!m_unreachableSince) {
            m_unreachableSince = elapsed();
            m_writer.event(*m_unreachableSince, QByteArray(),
                           QStringLiteral("Drives not reachable, no updates come: ") +
                               EscapedText(error.description(), 300));
        }
    }
}

QStringList TraceRecorder::silentDrives() const
{
    QStringList silent;
    for (const Drive &drive : m_drives) {
        if (!drive.reported)
            silent.append(drive.label);
    }
    return silent;
}

qint64 TraceRecorder::unreachableMs()
{
    // With 3000 from past outages and one going on since 10000, a call at 12000 gives 5000.
    return m_unreachableMs + (m_unreachableSince ? elapsed() - *m_unreachableSince : 0);
}

void TraceRecorder::stop(const QString &why)
{
    if (!m_started)
        return;
    // The last line tells when and why the recording ended, so that a condition still
    // set has a known duration.
    if (!why.isEmpty())
        m_writer.event(elapsed(), QByteArray(), QStringLiteral("Recording ended: ") + why);
    m_started = false;
    disconnect(&m_server, &ObjectServer::variableUpdated, this, &TraceRecorder::record);
    disconnect(&m_server, &ObjectServer::inputWritten, this, &TraceRecorder::recordInput);
    for (Drive &drive : m_drives) {
        if (!drive.device)
            continue;
        try {
            drive.device->setInputWriteTag(0);
        } catch (const PlatformError &) {
            // As the tags: the service drops a leaving client's watches anyway.
        }
        drive.device.reset();
    }
    for (Slot &slot : m_slots) {
        if (!slot.variable)
            continue;
        try {
            slot.variable->setUpdateTag(0);
        } catch (const PlatformError &) {
            // The program ends; the service drops a leaving client's tags anyway.
        }
        slot.variable.reset();
    }
    m_writer.flush();
}

void TraceRecorder::recordInput(const InputWrite &write)
{
    if (write.tag < 1 || write.tag > m_drives.size() || !m_started)
        return;
    const Drive &drive = m_drives[write.tag - 1];
    if (!drive.device)
        return;
    ++m_events;
    // The name is the one the system keeps for the writer's process, never one it sent.
    m_writer.event(elapsed(), drive.field,
                   QStringLiteral("Input %1 = %2, written by %3")
                       .arg(EscapedText(write.variable, 64), EscapedText(write.value, 64),
                            write.program.isEmpty() ? QStringLiteral("a program not known")
                                                    : EscapedText(write.program, 64)));
}

void TraceRecorder::record(qint32 tag, const QString &value)
{
    if (tag < 1 || tag > m_slots.size() || !m_started)
        return;
    Slot &slot = m_slots[tag - 1];
    if (!slot.variable)
        return;
    const qint64 ms = elapsed();
    Drive &drive = m_drives[slot.drive];
    // Set before the value is read, so a drive that answers with something other than a number
    // does not count as silent.
    drive.reported = true;
    const TraceChannel &channel = *m_channels[slot.column];
    ++m_updates;
    if (!channel.isWord()) {
        const std::optional<double> number = ReadoutValue(value);
        if (number) {
            m_writer.value(ms, drive.field, slot.column, QByteArray::number(*number, 'g', 12));
        } else {
            ++m_events;
            m_writer.event(
                ms, drive.field,
                QStringLiteral("%1: no number: \"%2\"").arg(channel.key, EscapedText(value, 64)));
        }
        return;
    }
    const quint16 bits = DecodeStatusWord(value);
    m_writer.value(ms, drive.field, slot.column, QByteArray::number(bits));
    const bool first = !slot.known;
    // Alarms and warnings present when the recording starts belong to its history;
    // the other words' first bits are the drive's state, not events.
    const bool history = channel.word == 2 || channel.word == 3;
    // XOR leaves the bits that differ: 0x0005 followed by 0x0006 gives 0x0003, so bit 0 is
    // reported as cleared and bit 1 as set.
    const quint16 changed = first ? (history ? bits : 0) : quint16(bits ^ slot.bits);
    slot.known = true;
    // Stored before the early return, so the next update is compared with this one.
    slot.bits = bits;
    if (!changed)
        return;
    for (int bit = 0; bit < 16; ++bit) {
        if (!(changed & (1u << bit)))
            continue;
        const bool set = bits & (1u << bit);
        const QString text = traceEventText(channel.word, bit, set, first);
        ++m_events;
        m_writer.event(ms, drive.field, text);
        // The first match is kept, the lowest bit if one update sets several. A bit already set in
        // the first update counts only for words 2 and 3. Recording goes on until the caller sees
        // stopEvent() and calls stop().
        if (set && m_stopBit && !m_stopEvent && m_stopBit->matches(channel.word, bit))
            m_stopEvent = drive.label + u' ' + text;
    }
}
