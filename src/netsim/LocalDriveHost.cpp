/*
 * Runs a client's drives on an engine that the host owns, and turns the engine's direct signals
 * into the queued ones that a client expects. Reads, writes, resets and faults go straight to the
 * engine. What comes back is filtered by the tag table and the watch set, then posted to the event
 * loop, so a client hears nothing until that loop runs. Both tables belong to the host, not the
 * engine, and so outlast a power cycle.
 */
#include "LocalDriveHost.h"

#include <QCoreApplication>

namespace {
// Only counts up, so a name is not reused after its host is gone: the first is local-1, the next
// local-2.
int g_hosts = 0;
}

LocalDriveHost::LocalDriveHost(DriveEngine::StoreOpener opener, int answerDelayMs, QObject *parent)
    : DriveHost(parent)
    , m_opener(std::move(opener))
    , m_answerDelayMs(answerDelayMs)
    , m_name(QStringLiteral("local-%1").arg(++g_hosts))
    , m_program(programOfProcess(QCoreApplication::applicationPid()))
{
    startEngine();
}

// The opener is copied, not moved, because each power cycle needs it again. Assigning the new
// engine destroys the old one and its connections with it; updates already queued still arrive,
// since they hang on the host.
void LocalDriveHost::startEngine()
{
    m_engine = std::make_unique<DriveEngine>(m_opener, m_answerDelayMs);
    // Writes to the engine from elsewhere (a test playing another program) are heard
    // the same way as this client's own.
    connect(m_engine.get(), &DriveEngine::inputWritten, this, [this](const DriveInputWrite &write) {
        if (!m_watched.contains({write.network, write.deviceId}))
            return;
        QMetaObject::invokeMethod(
            this,
            [this, write] {
                // Checked again because the watch may have ended while the call was queued.
                if (m_watched.contains({write.network, write.deviceId}))
                    Q_EMIT inputWritten(write);
            },
            Qt::QueuedConnection);
    });
    connect(m_engine.get(), &DriveEngine::valueChanged, this,
            [this](const QString &network, qint64 deviceId, const QString &variable,
                   const QString &value) {
                deliver({network, deviceId, variable}, value);
            });
}

void LocalDriveHost::powerCycle()
{
    // As a new service: faults kept in the networks' databases apply again, those armed
    // on the old engine alone are gone with it.
    startEngine();
    noteRestart();
}

void LocalDriveHost::deliver(const Key &key, const QString &value)
{
    if (!m_tags.contains(key))
        return;
    // Through the event loop, as the platform's notifications are; a tag taken away
    // meanwhile drops the update.
    QMetaObject::invokeMethod(
        this,
        [this, key, value] {
            // The tag is looked up on delivery: if it changed from 5 to 7 meanwhile, the update
            // carries 7.
            const qint32 tag = m_tags.value(key, 0);
            if (tag != 0)
                Q_EMIT variableUpdated(tag, value);
        },
        Qt::QueuedConnection);
}

QString LocalDriveHost::read(const QString &network, qint64 deviceId, const QString &variable)
{
    return m_engine->read(network, deviceId, variable);
}

void LocalDriveHost::write(const QString &network, qint64 deviceId, const QString &variable,
                           const QString &text)
{
    m_engine->write(network, deviceId, variable, text, {m_program, m_name});
}

void LocalDriveHost::watchInputWrites(const QString &network, qint64 deviceId, bool on)
{
    // A set, not a count: one call with off ends the watch however often it was turned on.
    if (on)
        m_watched.insert({network, deviceId});
    else
        m_watched.remove({network, deviceId});
}

void LocalDriveHost::setUpdateTag(const QString &network, qint64 deviceId, const QString &variable,
                                  qint32 tag)
{
    // Zero is never stored, so deliver() can take 0 to mean no tag.
    if (tag == 0)
        m_tags.remove({network, deviceId, variable});
    else
        m_tags.insert({network, deviceId, variable}, tag);
}

void LocalDriveHost::refresh(const QString &network, qint64 deviceId)
{
    m_engine->refresh(network, deviceId);
}

void LocalDriveHost::reset(const QString &network, qint64 deviceId)
{
    m_engine->reset(network, deviceId);
}

void LocalDriveHost::setDriveFault(const QString &network, const QString &devicePath,
                                   SimFaults::DriveFault fault)
{
    m_engine->setDriveFault(network, devicePath, fault);
}

void LocalDriveHost::clearDriveFaults(const QString &network, const QString &devicePath)
{
    m_engine->clearDriveFaults(network, devicePath);
}

void LocalDriveHost::trip(const QString &network, const QString &devicePath, int alarmBit)
{
    m_engine->trip(network, devicePath, alarmBit);
}
