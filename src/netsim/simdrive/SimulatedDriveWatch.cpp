#include "SimulatedDrive.h"

#include "Clock.h"

// What the drive does about its network traffic: it resends outputs that were not sent
// for the maximum send time (the heartbeat), and it notices when no input arrived for
// the maximum receive time (parameter 803) and acts as parameter 804 says.

namespace {
using enum DriveVariables::Var;
} // namespace

void SimulatedDrive::scheduleHeartbeat()
{
    if (m_maxSendTimeMs <= 0 || !m_online)
        return;
    // The next output due: the oldest send plus the maximum send time.
    const quint32 now = Clock::current().tick();
    quint32 wait = quint32(m_maxSendTimeMs);
    for (int var = FirstOutput; var < Count; ++var) {
        if (!m_vars.belongs(var))
            continue;
        const quint32 since = now - m_vars.lastSent(var);
        const quint32 left =
            since >= quint32(m_maxSendTimeMs) ? 0 : quint32(m_maxSendTimeMs) - since;
        wait = qMin(wait, left);
    }
    const quint32 serial = m_heartbeatSerial;
    Clock::current().callAfter(int(qMax<quint32>(wait, 1)), this,
                               [this, serial]() { heartbeat(serial); });
}

void SimulatedDrive::heartbeat(quint32 serial)
{
    if (serial != m_heartbeatSerial || !m_online || m_maxSendTimeMs <= 0)
        return;
    const quint32 now = Clock::current().tick();
    for (int var = FirstOutput; var < Count; ++var) {
        if (!m_vars.belongs(var) || now - m_vars.lastSent(var) < quint32(m_maxSendTimeMs))
            continue;
        m_vars.markSent(var, now);
        Q_EMIT valueChanged(m_vars.name(var), m_vars.text(var));
    }
    scheduleHeartbeat();
}

SimulatedDrive::TimeoutFunction SimulatedDrive::timeoutFunction() const
{
    const qint32 value = parameter(DriveMemory::TimeoutFunctionParameter);
    return value >= 0 && value <= int(TimeoutFunction::StopAndTrip) ? TimeoutFunction(value)
                                                                    : TimeoutFunction::Off;
}

void SimulatedDrive::receiveTimedOut()
{
    m_receiveTimedOut = true;
    m_timeoutHold = m_motor.output;
    switch (timeoutFunction()) {
    case TimeoutFunction::Stop:
        dropStart();
        break;
    case TimeoutFunction::StopAndTrip:
        // Ramps down (the time-out alarm does not coast the motor) and stays tripped
        // until a fault reset.
        m_alarm |= quint16(1u << TimeoutBit);
        m_rampingTrip = true;
        dropStart();
        break;
    case TimeoutFunction::Off:
    case TimeoutFunction::Freeze:
    case TimeoutFunction::Jog:
    case TimeoutFunction::Maximum:
        // They last while no input arrives; the next one gives the control back.
        break;
    }
    evaluate();
}

void SimulatedDrive::noteInputReceived()
{
    // A timed-out drive recovers with the next input; its caller evaluates again.
    m_lastReceived = Clock::current().tick();
    m_receiveTimedOut = false;
    scheduleReceiveCheck();
}

void SimulatedDrive::scheduleReceiveCheck()
{
    const qint32 seconds = parameter(DriveMemory::ReceiveTimeParameter);
    if (!m_online || seconds <= 0 || m_receiveCheckPending || m_receiveTimedOut)
        return;
    const qint64 limitMs = qMin<qint64>(qint64(seconds) * 1000, 0x3fffffff);
    const quint32 since = Clock::current().tick() - m_lastReceived;
    const qint64 wait = qMax<qint64>(1, limitMs - qint64(since));
    m_receiveCheckPending = true;
    const quint32 epoch = m_epoch;
    const quint32 serial = m_receiveSerial;
    Clock::current().callAfter(int(wait), this, [this, epoch, serial]() {
        if (epoch != m_epoch || serial != m_receiveSerial)
            return;
        m_receiveCheckPending = false;
        const qint32 seconds = parameter(DriveMemory::ReceiveTimeParameter);
        if (seconds <= 0 || !m_online)
            return;
        const quint32 since = Clock::current().tick() - m_lastReceived;
        if (qint64(since) >= qMin<qint64>(qint64(seconds) * 1000, 0x3fffffff)) {
            receiveTimedOut();
        } else {
            scheduleReceiveCheck();
        }
    });
}
