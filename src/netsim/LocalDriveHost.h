#pragma once

#include "DriveEngine.h"
#include "DriveHost.h"

#include <QHash>
#include <QSet>

#include <memory>

// The drives of one client run in its own process, on its clock: what unit tests use.
class LocalDriveHost final : public DriveHost
{
    Q_OBJECT

public:
    LocalDriveHost(DriveEngine::StoreOpener opener, int answerDelayMs, QObject *parent = nullptr);

    DriveEngine &engine() { return *m_engine; }
    // The drives lose their working memory and start again from their stored copies,
    // as when the network service restarts (tests, training).
    void powerCycle();

    QString read(const QString &network, qint64 deviceId, const QString &variable) override;
    void write(const QString &network, qint64 deviceId, const QString &variable,
               const QString &text) override;
    void setUpdateTag(const QString &network, qint64 deviceId, const QString &variable,
                      qint32 tag) override;
    void watchInputWrites(const QString &network, qint64 deviceId, bool on) override;
    QString clientName() const override { return m_name; }
    void refresh(const QString &network, qint64 deviceId) override;
    void reset(const QString &network, qint64 deviceId) override;
    void setDriveFault(const QString &network, const QString &devicePath,
                       SimFaults::DriveFault fault) override;
    void clearDriveFaults(const QString &network, const QString &devicePath) override;
    void trip(const QString &network, const QString &devicePath, int alarmBit) override;

private:
    using Key = DriveVariable;
    void deliver(const Key &key, const QString &value);
    void startEngine();

    DriveEngine::StoreOpener m_opener;
    int m_answerDelayMs;
    std::unique_ptr<DriveEngine> m_engine;
    QString m_name;
    QString m_program;
    QHash<Key, qint32> m_tags;
    QSet<QPair<QString, qint64>> m_watched;
};
