/*
 * Reaches one drive through the object server, and lists the drives a network holds. The
 * constructor goes from network to system to functional block to device, and the device's program
 * id decides the family, which in turn decides where the drive's variables are looked up. Only
 * then are the two preset variables fetched and the parameter exchange built on them. Platform
 * failures along the way become DriveLinkError, while later variable lookups and status reads let
 * PlatformError through to the caller. The listing uses the same command table to recognise
 * drives.
 */
#include "DriveLink.h"

#include "CommandTable.h"
#include "DriveOpening.h"
#include "ObjectPathParts.h"
#include "ObjectServer.h"
#include "ParameterList.h"
#include "PlatformError.h"

#include <QCryptographicHash>
#include <QUrl>

namespace {

// Runs one step of the connection; a platform failure becomes the operator's message.
template <typename Step> auto step(const QString &what, Step &&run)
{
    // Only PlatformError is translated. Anything else a step throws, including a DriveLinkError,
    // passes through unchanged.
    try {
        return run();
    } catch (const PlatformError &error) {
        throw DriveLinkError{what + QStringLiteral(": ") + error.description()};
    }
}

} // namespace

DriveLink::DriveLink(ObjectServer &server, const QString &networkName, const QString &objectPath,
                     ActivityReport &log)
{
    const QString cannotOpen = QStringLiteral("cannot open the network \"%1\"").arg(networkName);
    step(cannotOpen, [&] {
        // A server that is already open keeps its mode. One opened here gets its mode set before
        // Open.
        if (!server.IsOpen()) {
            server.setSingleUserMode(false);
            server.Open();
        }
        // requireObject turns an empty handle into a failure at the link where it occurs, so the
        // operator's message is the same whether a call throws or gives nothing. Collection
        // positions start at 1.
        m_network = requireObject(requireObject(server.Networks())->Item(networkName));
        m_network->Open();
        m_system = requireObject(requireObject(m_network->Systems())->Item(1));
        m_system->Open();
    });

    // The block as the plug-in resolves a "Configure" on a functional block.
    ObjectPathParts parts;
    step(QStringLiteral("the object path \"%1\" cannot be split").arg(objectPath.left(200)),
         [&] { SplitObjectPath(objectPath, parts); });
    // The last three components are addressed from the end: with five components the block is
    // number 5, the device 4 and the subsystem 3. Fewer than three would make these positions fall
    // below 1.
    if (parts.iPathCount < 3)
        throw DriveLinkError{QStringLiteral("the object path \"%1\" does not end in "
                                            "subsystem/device/block")
                                 .arg(objectPath.left(200))};
    // A throw leaves the block handle empty, so a failed lookup and one that returns nothing end
    // in the same message below.
    try {
        m_context.oFXObject = FindPathBlock(m_system, parts);
    } catch (const std::exception &) {
        // Whatever step found nothing: there is no such block.
    }
    if (!m_context.oFXObject)
        throw DriveLinkError{QStringLiteral("no functional block \"%1\" on device \"%2\" of "
                                            "subsystem \"%3\" in the network \"%4\"")
                                 .arg(PathComponent(parts.iPathCount, parts),
                                      PathComponent(qint16(parts.iPathCount - 1), parts),
                                      PathComponent(qint16(parts.iPathCount - 2), parts),
                                      networkName)};

    // The block's owner is the interface's block collection, whose Parent is the
    // device interface, whose Parent is the device.
    step(QStringLiteral("the device of the block cannot be found"), [&] {
        const Ref<PlatformObject> owner = requireObject(m_context.oFXObject->Owner());
        const Ref<PlatformObject> deviceInterface = requireObject(owner->Parent());
        m_context.oDevice = requireObjectAs<AppDevice>(deviceInterface->Parent());
        m_programId = m_context.oDevice->programId();
    });
    // The table must be filled before program ids are matched against it.
    FillCommandTable();
    // Passing -1 as the current index makes "no match" recognisable. The search runs over all
    // slots, so a hit beyond the filled ones has to be refused here as well.
    const qint16 templateIndex = MatchTemplateIndex(m_programId, -1);
    if (m_programId.isEmpty() || templateIndex < 0 || templateIndex >= CommandTable::kFilledSlots)
        throw DriveLinkError{
            QStringLiteral("the device \"%1\" has the program id \"%2\", which is "
                           "no RZT or QX drive")
                .arg(PathComponent(qint16(parts.iPathCount - 1), parts), m_programId.left(100))};
    m_context.iTemplateIndex = templateIndex;
    m_canonicalPath = QStringList{m_network->name(), m_system->name(),
                                  PathComponent(qint16(parts.iPathCount - 2), parts),
                                  PathComponent(qint16(parts.iPathCount - 1), parts),
                                  PathComponent(parts.iPathCount, parts)}
                          .join(u'/');
    // Must be set before the first FindDriveNv, which picks the collection to search by this flag.
    m_context.bQXDrive = IsQXTemplate(templateIndex);

    // Both variables are looked up before either is stored, so the context receives them as a pair
    // or not at all.
    Ref<NetworkVariable> command =
        step(QStringLiteral("the drive's nviParamCmd cannot be found"),
             [&] { return m_context.FindDriveNv(QStringLiteral("nviParamCmd")); });
    Ref<NetworkVariable> response =
        step(QStringLiteral("the drive's nvoParamResp cannot be found"),
             [&] { return m_context.FindDriveNv(QStringLiteral("nvoParamResp")); });
    m_context.oNviParamCmd = command;
    m_context.oNvoParamResp = response;
    // The exchange gets functions instead of handles, so it picks up what the context holds at the
    // time of each call. They capture this object, which therefore has to outlive the exchange.
    m_exchange = std::make_unique<ParameterExchange>(
        log, [this] { return m_context.oNviParamCmd; }, [this] { return m_context.oNvoParamResp; });
}

DriveLink::~DriveLink()
{
    // The exchange goes first because its functions read the context's handles. The network and
    // system handles are members and are given up after this body, so they outlast the drive's
    // objects.
    m_exchange.reset();
    m_status.reset();
    m_context.releaseObjects();
}

Ref<NetworkVariable> DriveLink::variable(const QString &name) const
{
    try {
        return m_context.FindDriveNv(name);
    } catch (const PlatformError &) {
        // On RZT the family rule has already searched the block's own variables, so a second
        // search could find nothing new. On QX it searched the device interface, and the block is
        // still to be tried.
        if (!m_context.bQXDrive)
            throw;
    }
    return requireObject(blockVariables(m_context)->Item(name));
}

QString DriveLink::statusText() const
{
    // The handle is looked up once and kept, while the value is read on each call. A failed lookup
    // throws before the assignment, so the next call searches again.
    if (!m_status)
        m_status = m_context.FindDriveNv(QStringLiteral("nvoDrvStatus"));
    return requireObject(m_status)->value();
}

namespace {

// Appends the drives of one subsystem, then descends into its inner subsystems with the lengthened
// prefix. With prefix "Demo/System/" and subsystem "Drives", device "RZT1" with first block "VSD"
// gives "Demo/System/Drives/RZT1/VSD".
void collectDrives(const Ref<Subsystem> &subsystem, const QString &prefix, QStringList &paths)
{
    const QString here = prefix + subsystem->name() + u'/';
    const Ref<Collection<AppDevice>> devices = requireObject(subsystem->AppDevices());
    for (int position = 1, count = devices->Count(); position <= count; ++position) {
        const Ref<AppDevice> device = requireObject(devices->Item(position));
        const qint16 slot = MatchTemplateIndex(device->programId(), -1);
        if (slot < 0 || slot >= CommandTable::kFilledSlots)
            continue;
        const Ref<Collection<FendixObject>> blocks =
            requireObject(requireObject(device->Interface())->FendixObjects());
        // A device without a block is left out, since a drive's path must end in a block name.
        if (blocks->Count() > 0)
            paths.append(here + device->name() + u'/' + requireObject(blocks->Item(1))->name());
    }
    const Ref<Collection<Subsystem>> inner = requireObject(subsystem->Subsystems());
    for (int position = 1, count = inner->Count(); position <= count; ++position)
        collectDrives(requireObject(inner->Item(position)), here, paths);
}

} // namespace

QStringList ListDrivePaths(ObjectServer &server, const QString &networkName,
                           const QString &subsystem)
{
    FillCommandTable();
    return step(
        QStringLiteral("cannot list the drives of the network \"%1\"").arg(networkName), [&] {
            if (!server.IsOpen()) {
                server.setSingleUserMode(false);
                server.Open();
            }
            const Ref<Network> network =
                requireObject(requireObject(server.Networks())->Item(networkName));
            network->Open();
            const Ref<NetSystem> system = requireObject(requireObject(network->Systems())->Item(1));
            system->Open();
            const QString prefix = network->name() + u'/' + system->name() + u'/';
            const Ref<Collection<Subsystem>> subsystems = requireObject(system->Subsystems());
            QStringList paths;
            // The given name is looked up among the system's top-level subsystems only, but drives
            // in subsystems nested below it are listed too.
            if (!subsystem.isEmpty()) {
                collectDrives(requireObject(subsystems->Item(subsystem)), prefix, paths);
            } else {
                for (int position = 1, count = subsystems->Count(); position <= count; ++position)
                    collectDrives(requireObject(subsystems->Item(position)), prefix, paths);
            }
            return paths;
        });
}

QString DriveLink::family() const
{
    return ParameterList::familyName(m_context.bQXDrive);
}

QString DriveFileName(const QString &canonicalPath)
{
    QStringList names = canonicalPath.split(u'/');
    names = names.mid(2); // network and system are the same for every drive of a run
    QStringList encoded;
    for (const QString &name : std::as_const(names)) {
        // Percent encoding leaves the underscore alone unless told otherwise. It is encoded here
        // because it separates the names: "A_B" and "C" give "A%5FB_C", whereas "A" and "B_C" give
        // "A_B%5FC".
        QString part = QString::fromLatin1(QUrl::toPercentEncoding(name, "", "_"));
        // Percent encoding keeps dots, so a leading one is replaced by hand. Otherwise the file
        // name could start with a dot, which hides the file on Unix systems.
        if (part.startsWith(u'.'))
            part = QStringLiteral("%2E") + part.mid(1);
        encoded.append(part);
    }
    QString fileName = encoded.join(u'_');
    if (fileName.size() > 200) {
        // Long names: a prefix and a digest, within the file system's name limit.
        const QByteArray digest =
            QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(16);
        // The encoded name is plain ASCII, so characters equal bytes: 180 + 1 + 16 = 197, or 201
        // with the extension. The digest covers the full name, so long names with the same first
        // 180 characters still get different digests.
        fileName = fileName.left(180) + u'-' + QString::fromLatin1(digest);
    }
    return fileName + QStringLiteral(".txt");
}
