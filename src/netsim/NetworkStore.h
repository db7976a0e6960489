#pragma once

#include "SqliteDb.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct XifInterface;

// One network database: the file, its schema and the edits that build a network
// (used by the simulated server and by tarvos-netdb). Lookups are indexed queries;
// every edit is one transaction.
class NetworkStore
{
public:
    static constexpr const char *kExtension = ".tnd";
    // Subsystems nest at most this deep below the system.
    static constexpr int kMaxSubsystemDepth = 32;

    // The file of a network in `folder`: its name with characters outside
    // [A-Za-z0-9 _.-] written as %XX, so any name maps to one file and back.
    static QString fileFor(const QString &folder, const QString &networkName);
    static QString nameFromFile(const QString &fileName);
    // Networks in the folder, by the names their files encode, sorted.
    static QStringList networkNames(const QString &folder);

    // Fills a network being created, before it can be seen under its name.
    using Filling = std::function<void(NetworkStore &)>;
    // Creates the file with the schema, one system, and `systemName`, then `fill`s it;
    // the network appears whole or not at all, even if the process dies meanwhile.
    static std::shared_ptr<NetworkStore>
    create(const QString &folder, const QString &networkName,
           const QString &systemName = QStringLiteral("System"), const Filling &fill = {});
    static std::shared_ptr<NetworkStore> createAt(const QString &path, const QString &networkName,
                                                  const QString &systemName,
                                                  const Filling &fill = {});
    // Deletes a database file with its journal and log files, as after a failed create.
    static void removeFiles(const QString &path);
    // The object server's own store in the networks folder (its component
    // applications), created when missing.
    static std::shared_ptr<NetworkStore> openServerStore(const QString &folder);
    // Opens an existing network file. Missing: NetworkMissing; not a network
    // database: DatabaseCorrupt naming the file, and the file is left as it was.
    static std::shared_ptr<NetworkStore> open(const QString &path);

    explicit NetworkStore(std::unique_ptr<SqliteDb> db);

    SqliteDb &db() { return *m_db; }
    const QString &path() const { return m_db->path(); }
    QString networkName();

    // Building a network. Paths of subsystems are their names from the system down,
    // joined with "/". Each throws PlatformError and changes nothing on failure.
    qint64 firstSystemId();
    qint64 addSubsystem(const QString &subsystemPath);
    // The subsystem of a path, or nothing.
    std::optional<qint64> findSubsystem(const QString &subsystemPath);
    // Imports an XIF interface as a template of `name` (a new one, or the existing
    // template of that name, whose interface is replaced when no device uses it).
    qint64 importTemplate(const QString &name, const XifInterface &xif, const QString &sourcePath);
    // Replaces the interface of the template `templateId`; fails when devices use it.
    void importInto(qint64 templateId, const XifInterface &xif, const QString &sourcePath);
    qint64 addDevice(const QString &subsystemPath, const QString &deviceName,
                     const QString &templateName);
    void setDeviceState(const QString &devicePath, qint16 state);
    void setDeviceCommissioned(const QString &devicePath, bool commissioned);
    void setDeviceTestResult(const QString &devicePath, qint16 code);
    void setSystemMode(qint16 mode);
    void setImportFolder(const QString &folder);
    // Adds a named entry of a plain kind (channel, subnet, router, hardware template, ...),
    // by its object-class id.
    qint64 addNamedObject(qint16 objectClass, qint64 ownerId, const QString &name);

    // Faults kept with the network for training: a server that opens the network
    // injects them. `call` is a SimFaults call name, or "drive:" and a drive-fault name.
    struct StoredFault
    {
        QString devicePath;
        QString call;
        qint32 number = 0;
        QString description;
        int times = -1;
        bool operator==(const StoredFault &) const = default;
    };
    void addFault(const StoredFault &fault);
    void clearFaults(const QString &devicePath);
    QList<StoredFault> faults();

    // The device of "Sub/.../Device", or nothing.
    std::optional<qint64> findDevice(const QString &devicePath);
    // The path of a device below the system ("Drives/RZT1"), as faults name it, or
    // nothing when there is no such device. The walk up stops after the deepest
    // nesting a network can have: a damaged file whose subsystems form a loop ends too.
    std::optional<QString> devicePath(qint64 deviceId);
    // Every object path of the network down to the functional blocks:
    // "Net/Sys/Sub", "Net/Sys/Sub/Dev", "Net/Sys/Sub/Dev/Block".
    QStringList objectPaths();

private:
    void createSchema(const QString &networkName, const QString &systemName);

    std::unique_ptr<SqliteDb> m_db;
};

// Splits a path at "/" into components; throws InvalidArgument for a component that is
// not a valid name (see checkStoreName).
QStringList splitStorePath(const QString &path);
// The longest name of a network, system, subsystem, device or template.
inline constexpr int kMaxStoreName = 128;

// Throws InvalidArgument, naming the `kind` of name, unless `name` has 1 to 128
// characters, is not "." or "..", is not all blanks and holds no "/" and no control
// characters (which would split a name across lines of a listing).
void checkStoreName(const QString &kind, const QString &name);
