#pragma once

#include "ObjectServer.h"
#include "PlatformObjects.h"
#include "TraceChannels.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class TraceWriter;

// Records the chosen channels of drives: tags their variables, writes every update
// with its time as it arrives, and writes each status bit that changes as an event.
// Time is the current clock's, counted from start().
class TraceRecorder : public QObject
{
    Q_OBJECT

public:
    // `channels` are the writer's columns, in its order.
    TraceRecorder(ObjectServer &server, TraceWriter &writer,
                  const QList<const TraceChannel *> &channels);
    ~TraceRecorder() override;

    // A drive and its variable of each channel (empty where the family has none),
    // named `label` in the trace. With its `device`, the writes of its inputs by any
    // program (speed reference, start/stop, control word, ...) are events, with the
    // writer's program name.
    void addDrive(const QString &label, const QList<Ref<NetworkVariable>> &variables,
                  const Ref<AppDevice> &device = {});
    // Recording ends at the first event that sets a bit `spec` names.
    void stopAtEvent(const TraceChannels::BitSpec &spec) { m_stopBit = spec; }

    // Tags the variables (each then reports what it holds, as a first poll); a
    // variable that cannot be tagged goes to `warnings`. Returns why it cannot record
    // when none of a drive's variables could be tagged, else "".
    QString start(QStringList *warnings);
    // Writes why the recording ended (unless `why` is empty), takes the tags away
    // (failures are ignored: the program is ending) and flushes.
    void stop(const QString &why);

    // Asks the network for one recorded value. While that fails no update comes: the
    // trace says so when it starts failing and when it works again (a call that works
    // after the network service ended also gives the tags to the one it restarts).
    void checkReachable();
    // `restarts` counts how often the network service restarted: checkReachable()
    // marks each restart in the trace, as the drives' working memory went with it.
    void watchRestarts(std::function<quint64()> restarts);
    // How long the drives could not be reached, the stretch going on included.
    qint64 unreachableMs();

    // Milliseconds since start().
    qint64 elapsed();
    // The event that --until-event waited for, once it came ("RZT1 Alarm word: ...").
    std::optional<QString> stopEvent() const { return m_stopEvent; }
    qint64 updates() const { return m_updates; }
    // The drives from which no update came.
    QStringList silentDrives() const;
    qint64 events() const { return m_events; }

    // One update, as the object server gives it; public for the benchmark.
    void record(qint32 tag, const QString &value);
    // One write of a drive's input, as the object server gives it.
    void recordInput(const InputWrite &write);

private:
    struct Slot
    {
        int drive = 0;
        int column = 0;
        Ref<NetworkVariable> variable;
        bool known = false;
        quint16 bits = 0;
    };
    struct Drive
    {
        QString label;
        QByteArray field;
        bool reported = false;
        // Its input writes are watched while this is set (input-write tag: index + 1).
        Ref<AppDevice> device;
    };

    QList<Slot> m_slots;
    QList<Drive> m_drives;
    ObjectServer &m_server;
    TraceWriter &m_writer;
    QList<const TraceChannel *> m_channels;
    std::optional<TraceChannels::BitSpec> m_stopBit;
    std::optional<QString> m_stopEvent;
    quint32 m_lastTick = 0;
    qint64 m_elapsed = 0;
    std::optional<qint64> m_unreachableSince;
    qint64 m_unreachableMs = 0;
    qint64 m_updates = 0;
    qint64 m_events = 0;
    bool m_started = false;
    std::function<quint64()> m_restarts;
    quint64 m_restartsSeen = 0;
};
