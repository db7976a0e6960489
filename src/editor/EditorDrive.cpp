/*
 * Ties one drive of a network to the editor. The constructor looks the drive up through a
 * short-lived DriveLink and keeps its path, family and program id; open() then builds the
 * DriveSession that carries reads, writes and the store command, and replaces it after the drive
 * stopped answering. Without a session those calls report "not connected". Notices of input writes
 * come from the shared server and are filtered by this object's tag before writeSeen goes out. The
 * static functions list networks and drives and handle backup files without a drive object.
 */
#include "EditorDrive.h"

#include "ActivityReport.h"
#include "Clock.h"
#include "DriveLink.h"
#include "ObjectServer.h"
#include "PlatformError.h"
#include "RequireObject.h"
#include "WholeFile.h"

namespace {

// Takes the activity reports of a DriveLink and drops them; the lookups here tell of a failure by
// exception or by the state text instead.
class Silent final : public ActivityReport
{
public:
    void ReportReq(const QString &) override {}
    void ReportRespOK(const QString &) override {}
    void ReportRespERR(const QString &) override {}
};

// Input-write tags of this process: one per drive object, never 0.
qint32 nextTag()
{
    static qint32 tag = 3500;
    // Counted up before it is returned, so the first drive object gets 3501 and the next 3502.
    return ++tag;
}

// Asks in order for the device, its commissioning and its state, and the first that fails decides
// the text. A PlatformError becomes part of the text, so one drive in trouble does not end the
// listing in drives().
QString stateOf(DriveLink &link)
{
    try {
        const Ref<AppDevice> device = link.device();
        if (!device)
            return QStringLiteral("unknown");
        if (!device->commissioned())
            return QStringLiteral("not commissioned");
        const qint16 state = device->state();
        if (state == DeviceState::ConfiguredOnline)
            return QStringLiteral("online");
        if (state == DeviceState::SoftOffline)
            return QStringLiteral("offline (soft offline)");
        return QStringLiteral("offline (device state %1)").arg(state);
    } catch (const PlatformError &error) {
        return QStringLiteral("unknown: ") + error.description();
    }
}

} // namespace

EditorDrive::EditorDrive(ObjectServer &server, const QString &network, const QString &path,
                         std::function<quint64()> restarts)
    : m_server(server)
    , m_network(network)
    , m_requestedPath(path)
    , m_restarts(std::move(restarts))
    , m_tag(nextTag())
{
    // Tabs, line feeds and the other characters below U+0020 are refused before a link is made
    // with the path.
    for (QChar c : path) {
        if (c.unicode() < 0x20)
            throw Refused(QStringLiteral("the object path holds a control character"));
    }
    Silent silent;
    try {
        DriveLink link(server, network, path, silent);
        m_path = link.canonicalPath();
        m_family = link.family();
        m_programId = link.programId();
    } catch (const DriveLinkError &error) {
        throw Refused(error.message());
    }
    // The server's signal goes to every EditorDrive connected to it; inputWritten() picks out its
    // own notices by the tag.
    QObject::connect(&m_server, &ObjectServer::inputWritten, this, &EditorDrive::inputWritten);
}

EditorDrive::~EditorDrive()
{
    // Only a device that watchOtherWriters() has tagged is reset. The error is dropped because an
    // exception leaving a destructor ends the program.
    if (m_watching && m_session) {
        try {
            m_session->link().device()->setInputWriteTag(0);
        } catch (const PlatformError &) {
        }
    }
}

const ParameterList &EditorDrive::parameters() const
{
    return ParameterList::family(m_family);
}

QString EditorDrive::open()
{
    // A session that still answers is kept. A stopped one is discarded before the new attempt, so
    // after a failure isConnected() is false and not left over from the old session.
    if (m_session && !m_session->stopped())
        return QString();
    m_session.reset();
    try {
        m_session = std::make_unique<DriveSession>(
            m_server, m_network, m_requestedPath, [](const QString &) {}, false);
    } catch (const Refused &refused) {
        return refused.unreachable().isEmpty()
                   ? refused.message()
                   : QStringLiteral("the drive is %1: it does not answer")
                         .arg(refused.unreachable());
    }
    m_session->watchRestarts(m_restarts);
    // The new session has to be tagged again. The flag is cleared first because
    // watchOtherWriters() returns at once while it is set.
    if (m_watching) {
        m_watching = false;
        watchOtherWriters();
    }
    return QString();
}

bool EditorDrive::stopped() const
{
    // False without a session as well: a drive that was never connected does not count as stopped.
    return m_session && m_session->stopped();
}

void EditorDrive::read(const DriveParameter &parameter, std::function<void(ReadOutcome)> done)
{
    if (!m_session) {
        // Later, as an answer would come: the caller never sees its callback run inside
        // its own call.
        Clock::current().callAfter(0, this, [done = std::move(done)] {
            done({std::nullopt, QStringLiteral("not connected"), true});
        });
        return;
    }
    m_session->readAsync(parameter, [this, done = std::move(done)](ReadOutcome outcome) {
        // An answer that arrives after a service restart is replaced by a failure, even if it
        // holds a value. The signal goes out before `done`, so a listener has already reacted to
        // the restart when the callback gets the failure.
        if (m_session && m_session->serviceRestarted()) {
            m_session->acceptRestart();
            outcome = {std::nullopt, kServiceRestarted, false};
            Q_EMIT driveRestarted();
        }
        done(std::move(outcome));
    });
}

bool EditorDrive::write(const DriveParameter &parameter, qint32 value, QString &why)
{
    if (!m_session) {
        why = QStringLiteral("not connected");
        return false;
    }
    return m_session->write(parameter, value, why);
}

bool EditorDrive::store(QString &why)
{
    if (!m_session) {
        why = QStringLiteral("not connected");
        return false;
    }
    return m_session->store(why);
}

void EditorDrive::watchOtherWriters()
{
    // Calling this repeatedly does no harm. The flag is set only after the tag was accepted, so a
    // later call tries again after an error.
    if (m_watching || !m_session)
        return;
    try {
        requireObject(m_session->link().device())->setInputWriteTag(m_tag);
        m_watching = true;
    } catch (const PlatformError &) {
        // Without the notice the editor still works; rows are only read on demand.
    }
}

void EditorDrive::inputWritten(const InputWrite &write)
{
    // Dropped here are notices for another tag, writes marked as this program's own, and writes to
    // other variables of the device.
    if (write.tag != m_tag || write.own || write.variable != QStringLiteral("nviParamCmd"))
        return;
    // A preset write ("LN_LEARN_CURRENT 202 <...>") names its parameter second; a read
    // or the store command is no change of a value.
    const QStringList fields = write.value.simplified().split(u' ');
    if (fields.size() < 2 || !fields[0].startsWith(QStringLiteral("LN_LEARN")))
        return;
    bool ok = false;
    const int number = fields[1].toInt(&ok);
    // A field that is no number, or a number outside this family's list, is ignored.
    if (ok && parameters().find(number))
        Q_EMIT writeSeen(number);
}

QList<DriveChoice> EditorDrive::drives(ObjectServer &server, const QString &network)
{
    QStringList paths;
    try {
        // If the paths cannot be listed, the whole call is refused. A single drive that fails
        // further down keeps its entry, with the error text as its state.
        paths = ListDrivePaths(server, network);
    } catch (const DriveLinkError &error) {
        throw Refused(error.message());
    }
    QList<DriveChoice> choices;
    Silent silent;
    for (const QString &path : std::as_const(paths)) {
        DriveChoice choice{path, QString(), QString()};
        try {
            DriveLink link(server, network, path, silent);
            choice.family = link.family();
            choice.state = stateOf(link);
        } catch (const DriveLinkError &error) {
            choice.state = error.message();
        }
        choices.append(choice);
    }
    return choices;
}

QStringList EditorDrive::networks(ObjectServer &server)
{
    QStringList names;
    try {
        // A server that is already open is left in the mode it has; the user mode is set only
        // ahead of an Open() made here.
        if (!server.IsOpen()) {
            server.setSingleUserMode(false);
            server.Open();
        }
        const Ref<Collection<Network>> all = requireObject(server.Networks());
        // The collection counts from 1, so the last position is Count() itself.
        for (int position = 1, count = all->Count(); position <= count; ++position)
            names.append(requireObject(all->Item(position))->name());
    } catch (const PlatformError &error) {
        throw Refused(QStringLiteral("cannot list the networks: ") + error.description());
    }
    return names;
}

ParameterSet EditorDrive::readFile(const QString &fileName)
{
    return ReadParameterSetFile(fileName);
}

bool EditorDrive::writeFile(const ParameterSet &set, const QString &fileName, QString &why)
{
    return WholeFileWriter().write(fileName, FormatParameterSet(set).toUtf8(), why);
}
