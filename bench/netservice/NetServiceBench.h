#pragma once

// What the network service's benchmarks share: the plant network they run, the names
// on their bus that the benchmark and its client programs use to talk, the client
// programs themselves, and the monotonic clock that both sides of a process boundary
// read.

#include "BenchBus.h"
#include "NetworkStore.h"
#include "SqliteDb.h"
#include "XifFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <time.h>

namespace netbench {

inline const QString kNetwork = QStringLiteral("Plant");
inline const QString kSubsystem = QStringLiteral("Drives");
// The seven outputs that the drive window monitors: speed and the status words.
inline const QStringList kMonitored = {
    QStringLiteral("nvoOutputPcnt"), QStringLiteral("nvoStatusword"),
    QStringLiteral("nvoDrvStatus"),  QStringLiteral("nvoAlarmword"),
    QStringLiteral("nvoWarning1"),   QStringLiteral("nvoWarning2"),
    QStringLiteral("nvoDigitlInput")};

// The benchmark's own signals to its client programs.
inline const QString kBenchPath = QStringLiteral("/NetServiceBench");
inline const QString kBenchInterface = QStringLiteral("Bench.NetService");

inline QString deviceName(int drive)
{
    return QStringLiteral("Drive%1").arg(drive);
}

inline QString devicePath(int drive)
{
    return kSubsystem + u'/' + deviceName(drive);
}

// CLOCK_MONOTONIC in nanoseconds: one clock for every process of the machine.
inline qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The network "Plant" in `folder`: `drives` RZT drives, all online.
inline void buildPlant(const QString &folder, int drives, const QString &xifFolder)
{
    auto store = NetworkStore::create(folder, kNetwork);
    Transaction transaction(store->db());
    store->importTemplate(QStringLiteral("Brontell RZTKEVFT"),
                          readXifFile(QDir(xifFolder).filePath(QStringLiteral("RZTKEVFT.XIF"))),
                          QString());
    for (int i = 0; i < drives; ++i)
        store->addDevice(kSubsystem, deviceName(i), QStringLiteral("Brontell RZTKEVFT"));
    transaction.commit();
}

using bench::BenchBus;
using bench::spin;
using bench::waitForEnd;

// Sends the benchmark's signal `member` to every client program.
inline void signalClients(BenchBus &bus, const QString &member, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createSignal(kBenchPath, kBenchInterface, member);
    message.setArguments(arguments);
    bus.connection().send(message);
}

// A client program on the bus; started() waits until it says it is ready.
class ClientProgram
{
public:
    ClientProgram(const QString &program, const QStringList &arguments,
                  QProcessEnvironment environment, const QString &busAddress)
    {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    ~ClientProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    ClientProgram(const ClientProgram &) = delete;
    ClientProgram &operator=(const ClientProgram &) = delete;

    // Waits for the line "ready" (the program's set-up done), up to `milliseconds`.
    bool waitReady(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            while (m_process.canReadLine()) {
                if (m_process.readLine().trimmed() == "ready")
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            // The event loop runs meanwhile: the service may be in this process.
            spin(5);
        }
        return false;
    }
    // Waits for the end and returns what the program wrote after "ready".
    QList<QByteArray> finish(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_process.state() != QProcess::NotRunning && timer.elapsed() < milliseconds) {
            m_process.waitForReadyRead(5);
            spin(1);
        }
        QList<QByteArray> lines = m_process.readAll().split('\n');
        if (m_process.state() != QProcess::NotRunning || m_process.exitStatus() != 0 ||
            m_process.exitCode() != 0)
            lines.clear();
        return lines;
    }

private:
    QProcess m_process;
};

} // namespace netbench
