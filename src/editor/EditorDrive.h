#pragma once

#include "DriveSession.h"
#include "ParameterSetFile.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DriveLink;
class ObjectServer;
struct InputWrite;

// A drive of a network as the chooser lists it.
struct DriveChoice
{
    QString path;
    QString family;
    // "online", "offline (soft offline)", "not commissioned", or why it cannot be told.
    QString state;
};

// The editor's one door to a drive and to backup files: reads (without blocking),
// writes, the store command, the device state, and the notice that another program
// wrote one of the drive's parameters. Everything else of the editor works on
// parameter numbers and values.
class EditorDrive : public QObject
{
    Q_OBJECT

public:
    // Finds the drive; throws Refused when the network or the drive cannot be found.
    // A drive that is offline or not commissioned is kept, without a connection:
    // open() tries again.
    EditorDrive(ObjectServer &server, const QString &network, const QString &path,
                std::function<quint64()> restarts = {});
    ~EditorDrive() override;

    // Connects when it is not connected: "" when the drive can be asked, else why not.
    QString open();
    bool isConnected() const { return m_session != nullptr; }
    // The drive stopped answering during reads: open() again before asking more.
    bool stopped() const;

    const QString &network() const { return m_network; }
    const QString &family() const { return m_family; }
    const QString &path() const { return m_path; }
    const QString &programId() const { return m_programId; }
    const ParameterList &parameters() const;

    // Reads one parameter; `done` runs later, from the event loop, also when the drive
    // cannot be asked.
    void read(const DriveParameter &parameter, std::function<void(ReadOutcome)> done);
    // Sends one value; false with `why` when it could not be sent. A value counts only
    // once read back.
    bool write(const DriveParameter &parameter, qint32 value, QString &why);
    // Sends the store command; true says only that it was sent.
    bool store(QString &why);

    // From now on, writeSeen() tells of each parameter that another program sets.
    void watchOtherWriters();

    // The drives of a network with their family and state; throws Refused.
    static QList<DriveChoice> drives(ObjectServer &server, const QString &network);
    // The networks the server knows.
    static QStringList networks(ObjectServer &server);
    // A backup file; throws ParameterSetError (each message with its line).
    static ParameterSet readFile(const QString &fileName);
    // Writes a backup file whole; false with `why`.
    static bool writeFile(const ParameterSet &set, const QString &fileName, QString &why);

Q_SIGNALS:
    // Another program wrote parameter `number` of this drive.
    void writeSeen(int number);
    // The network service restarted: the drive's working values came back from its
    // stored copy.
    void driveRestarted();

private:
    void inputWritten(const InputWrite &write);

    ObjectServer &m_server;
    QString m_network;
    QString m_requestedPath;
    QString m_path;
    QString m_family;
    QString m_programId;
    std::function<quint64()> m_restarts;
    std::unique_ptr<DriveSession> m_session;
    bool m_watching = false;
    // The device's input-write tag: this program's own number, so that the notices of
    // the editor's two drives are told apart.
    qint32 m_tag = 0;
};
