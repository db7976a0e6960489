/*
 * Runs one network database command given as a list of words and turns its outcome into an exit
 * code. runNetDbTool builds a Tool, whose run method settles the networks folder and hands the
 * remaining words to dispatch. There each command first checks its argument count, then converts
 * its words, and only then opens the store and calls it. Failures travel up as exceptions: run
 * reports a UsageError as 2 and a PlatformError as 1. The folder in m_folder is shared by the
 * methods and has to be set before dispatch runs.
 */
#include "NetDbTool.h"

#include "NetworkCatalog.h"
#include "NetworkStore.h"
#include "PlatformError.h"
#include "PlatformObjects.h"
#include "RegistryStore.h"
#include "SimFaults.h"
#include "SimObjectServer.h"
#include "XifFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// These three values are promised to callers in the header and in the last line of kUsageText, so
// the three places have to change together.
constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

// The text is kept by hand. A command added to dispatch, or a new nesting limit in
// kMaxSubsystemDepth, does not show here until it is typed in.
const char *const kUsageText =
    R"(Usage: tarvos-netdb [--dir <networks folder>] <command> [arguments]

Creates, edits and lists network databases of the simulated control network.
The networks folder is TARVOS_NETWORKS_DIR, else a folder under the user's data folder.

Commands:
  networks                                  list the networks in the folder
  create <network> [<system>]               create a network with one system
  import <network> <xif file> [<template>]  import a device template from an XIF file
                                            (template name: the file's base name)
  add-subsystem <network> <path>            add a subsystem ("Sub" or "Sub/Inner"),
                                            nested at most 32 deep
  add-device <network> <subsystem path> <device> <template>
                                            add a device made from a device template
  set-state <network> <device path> <state> state code or one of: online, offline,
                                            soft-offline, unconfigured, appless, bypass
  set-commissioned <network> <device path> yes|no
  set-test-result <network> <device path> <0..15>
  set-mode <network> on-net|off-net         the system's management mode
  set-import-folder <network> <folder>      where XIF imports start
  fault <network> <device path> <call> <number> <description> [<times>]
                                            make a call on the device fail; calls: Any,
                                            Lookup, ValueRead, ValueWrite, StateRead,
                                            StateWrite, Commissioned, Test, Reset,
                                            Records, UpdateTag
  drive-fault <network> <device path> <fault>
                                            how the device's drive answers parameters or
                                            takes writes; faults: None, NoAnswer,
                                            WrongIndex, Garbage, IgnoreWrite, Clamp,
                                            IgnoreStore
  clear-faults <network> [<device path>]
  list <network>                            the network's objects as paths, down to the
                                            functional blocks: Net/Sys/Sub/Dev/Block
  init-demo [<network>] [--xif <folder>]    build a demo network (default name "Demo")
                                            from the drive models' XIF files
  registered <network>                      the network's device templates and the
                                            component applications of the network and
                                            of the object server, tab-separated
  platform-folder [<folder>]                print or set the platform's install folder
                                            (registry value "Welvane Path"; its "bin"
                                            subfolder holds the converter)

A device path is the subsystem path and the device name: "Drives/RZT1".
Names have 1 to 128 characters, are not "." or "..", and hold no "/" and no
control characters. An XIF file to import must be a regular file.
Exit codes: 0 done, 1 the network database refused, 2 wrong arguments.
)";

// Thrown when the words on the command line cannot be understood. Each throw comes before a
// network file is opened, so exit code 2 means that no network was changed. It shares no base
// class with PlatformError and therefore needs its own catch in run.
struct UsageError
{
    QString why;
};

// Both bounds are included. Callers cast the result to a narrower type, so the range they pass has
// to fit that type. With 0 to 15, "15" is returned as 15, while "16", "abc" and an empty text are
// refused.
qint64 wholeNumber(const QString &text, qint64 low, qint64 high, const QString &what)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // toLongLong clears ok for text that is no number and also for one too large for 64 bits, so
    // an overflow cannot slip through as some other value. The typed text is put into the message
    // last, so that a "%2" inside it is not taken for a place marker.
    if (!ok || value < low || value > high)
        throw UsageError{QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\".")
                             .arg(what)
                             .arg(low)
                             .arg(high)
                             .arg(text)};
    return value;
}

// Tries the names first and then reads the text as a number. Names are compared exactly, so
// "Online" matches none of them and is then refused as a number. A code in the range is accepted
// even when no name stands for it. The upper bound is the largest qint16, so the cast loses
// nothing.
qint16 stateCode(const QString &text)
{
    static const QList<std::pair<QString, qint16>> names = {
        {QStringLiteral("online"), DeviceState::ConfiguredOnline},
        {QStringLiteral("offline"), DeviceState::ConfiguredOffline},
        {QStringLiteral("soft-offline"), DeviceState::SoftOffline},
        {QStringLiteral("unconfigured"), DeviceState::Unconfigured},
        {QStringLiteral("appless"), DeviceState::Applicationless},
        {QStringLiteral("bypass"), DeviceState::ConfiguredBypass},
    };
    for (const auto &[name, code] : names) {
        if (text == name)
            return code;
    }
    return qint16(wholeNumber(text, 0, 32767, QStringLiteral("The state")));
}

// Carries the folder and the two output streams of one run. The streams are held by reference and
// have to outlive the object.
class Tool
{
public:
    Tool(QTextStream &out, QTextStream &err)
        : m_out(out)
        , m_err(err)
    {
    }

    // The list must not include the program name, since the first word is read as an option or a
    // command. It is taken by value because the folder option is cut off: "--dir /n list Demo"
    // leaves "list Demo", which becomes dispatch("list", {"Demo"}).
    int run(QStringList args)
    {
        m_folder = networksFolder();
        // The option counts only in front of the command and only with a folder after it. A lone
        // "--dir" goes on to dispatch and is refused there as an unknown command.
        if (args.size() >= 2 && args[0] == QStringLiteral("--dir")) {
            m_folder = args[1];
            args = args.mid(2);
        }
        // Help that was asked for goes to the normal output with code 0. Missing words are an
        // error, so the same text goes to the error stream with code 2. As this follows the option
        // above, "--dir /n" with nothing behind it counts as missing words too.
        if (args.isEmpty() || args[0] == QStringLiteral("--help") ||
            args[0] == QStringLiteral("-h") || args[0] == QStringLiteral("help")) {
            (args.isEmpty() ? m_err : m_out) << kUsageText;
            return args.isEmpty() ? kUsage : kDone;
        }
        // Only these two exception types become exit codes here; any other passes on to the caller
        // of run.
        try {
            return dispatch(args[0], args.mid(1));
        } catch (const UsageError &error) {
            m_err << "tarvos-netdb: " << error.why << "\n"
                  << "Run \"tarvos-netdb --help\" for the commands.\n";
            return kUsage;
        } catch (const PlatformError &error) {
            m_err << "tarvos-netdb: " << error.description() << " (error " << error.number()
                  << ")\n";
            return kRefused;
        }
    }

private:
    // The counts leave out the command word, and both limits are included. It has to run before a
    // branch indexes args, because indexing a list past its end is undefined.
    void expect(const QStringList &args, int low, int high, const QString &form)
    {
        if (args.size() < low || args.size() > high)
            throw UsageError{QStringLiteral("wrong arguments; expected: %1").arg(form)};
    }

    // The platform's install folder lives in the machine hive, where the plug-in's
    // template import looks for it.
    static constexpr auto kPlatformKey = u"SOFTWARE\\Welvane";
    static constexpr auto kPlatformValue = u"Welvane Path";

    // Asks for the value twice: first without a buffer for its type and size, then again for the
    // bytes. A missing key, a missing value and a value of another type all give the same "not
    // set" error.
    QString platformFolder()
    {
        RegistryAccess &registry = RegistryAccess::current();
        RegistryKey key;
        RegistryValueInfo info;
        QByteArray data;
        // The tests depend on their order. The value is queried only once the key is open, and
        // info.type is looked at only after the query has filled it.
        if (registry.openKey(RegistryKey::rootKey(RegistryRoot::LocalMachine),
                             QString::fromUtf16(kPlatformKey), key) != RegistryResult::Ok ||
            registry.queryValue(key, QString::fromUtf16(kPlatformValue), info) !=
                RegistryResult::Ok ||
            info.type != RegistryType::String)
            throw PlatformError(2, QStringLiteral("The platform folder is not set."));
        data.resize(info.size);
        if (registry.queryValue(key, QString::fromUtf16(kPlatformValue), info, &data) !=
            RegistryResult::Ok)
            throw PlatformError(2, QStringLiteral("The platform folder cannot be read."));
        // A stored string may carry its ending zero byte, as the one from setPlatformFolder does.
        // For "/opt/w" seven bytes are stored, the zero is found at index 6 and six bytes are
        // kept. Without a zero the whole data is the text.
        const qsizetype nul = data.indexOf('\0');
        return QString::fromUtf8(nul < 0 ? data : data.left(nul));
    }

    // Stores the text as UTF-8 with a closing zero byte, the form that platformFolder reads back.
    // Creating the key first lets this work on a machine where it was never set.
    void setPlatformFolder(const QString &folder)
    {
        RegistryAccess &registry = RegistryAccess::current();
        RegistryKey key;
        QByteArray data = folder.toUtf8();
        data.append('\0');
        const RegistryResult created =
            registry.createKey(RegistryKey::rootKey(RegistryRoot::LocalMachine),
                               QString::fromUtf16(kPlatformKey), key);
        // The value is written only if the key could be created. Otherwise the first failure is
        // carried on, and its code becomes the error number the user sees.
        const RegistryResult result =
            created != RegistryResult::Ok
                ? created
                : registry.setValue(key, QString::fromUtf16(kPlatformValue), RegistryType::String,
                                    data);
        if (result != RegistryResult::Ok)
            throw PlatformError(
                qint32(result),
                QStringLiteral("The platform folder could not be written to the registry."));
        m_out << "Platform folder: " << folder << "\n";
    }

    // Looks for the file before opening it, so that a mistyped name is reported with the network
    // and folder the user knows. The name cannot lead out of the folder, because fileFor encodes a
    // "/" in it.
    std::shared_ptr<NetworkStore> openNetwork(const QString &name)
    {
        const QString path = NetworkStore::fileFor(m_folder, name);
        if (!QFileInfo(path).isFile())
            throw PlatformError(
                4002,
                QStringLiteral("The network \"%1\" does not exist in %2.").arg(name, m_folder));
        return NetworkStore::open(path);
    }

    // Compares the command with each known word in turn. A branch that ends normally reaches the
    // shared kDone at the bottom, and failures leave by exception. Words are converted before the
    // store is opened, so a wrong word gives code 2 even when the network does not exist.
    int dispatch(const QString &command, const QStringList &args)
    {
        if (command == QStringLiteral("networks")) {
            expect(args, 0, 0, QStringLiteral("networks"));
            for (const QString &name : NetworkStore::networkNames(m_folder))
                m_out << name << "\n";
        } else if (command == QStringLiteral("create")) {
            expect(args, 1, 2, QStringLiteral("create <network> [<system>]"));
            NetworkStore::create(m_folder, args[0], args.value(1, QStringLiteral("System")));
            m_out << "Created network " << args[0] << " in " << m_folder << "\n";
        } else if (command == QStringLiteral("import")) {
            expect(args, 2, 3, QStringLiteral("import <network> <xif file> [<template>]"));
            // The XIF file is read before the network is opened, so a file that cannot be read
            // leaves the network untouched.
            const XifInterface xif = readXifFile(args[1]);
            // completeBaseName drops only the last suffix: "drive.v2.XIF" gives the template name
            // "drive.v2".
            const QString name = args.value(2, QFileInfo(args[1]).completeBaseName());
            openNetwork(args[0])->importTemplate(name, xif, QFileInfo(args[1]).absoluteFilePath());
            m_out << "Imported template " << name << " (program id " << xif.programId << ")\n";
        } else if (command == QStringLiteral("add-subsystem")) {
            expect(args, 2, 2, QStringLiteral("add-subsystem <network> <path>"));
            openNetwork(args[0])->addSubsystem(args[1]);
        } else if (command == QStringLiteral("add-device")) {
            expect(args, 4, 4,
                   QStringLiteral("add-device <network> <subsystem path> <device> <template>"));
            openNetwork(args[0])->addDevice(args[1], args[2], args[3]);
        } else if (command == QStringLiteral("set-state")) {
            expect(args, 3, 3, QStringLiteral("set-state <network> <device path> <state>"));
            const qint16 code = stateCode(args[2]);
            openNetwork(args[0])->setDeviceState(args[1], code);
        } else if (command == QStringLiteral("set-commissioned")) {
            expect(args, 3, 3, QStringLiteral("set-commissioned <network> <device path> yes|no"));
            // Without this test any other word would count as "no", since the call below only
            // compares with "yes".
            if (args[2] != QStringLiteral("yes") && args[2] != QStringLiteral("no"))
                throw UsageError{QStringLiteral("say yes or no, not \"%1\".").arg(args[2])};
            openNetwork(args[0])->setDeviceCommissioned(args[1], args[2] == QStringLiteral("yes"));
        } else if (command == QStringLiteral("set-test-result")) {
            expect(args, 3, 3, QStringLiteral("set-test-result <network> <device path> <0..15>"));
            const auto code = qint16(wholeNumber(args[2], 0, 15, QStringLiteral("The result")));
            openNetwork(args[0])->setDeviceTestResult(args[1], code);
        } else if (command == QStringLiteral("set-mode")) {
            expect(args, 2, 2, QStringLiteral("set-mode <network> on-net|off-net"));
            if (args[1] != QStringLiteral("on-net") && args[1] != QStringLiteral("off-net"))
                throw UsageError{
                    QStringLiteral("the mode is on-net or off-net, not \"%1\".").arg(args[1])};
            // The store keeps the mode as a number, 1 for off-net and 0 for on-net. The table's
            // default is 0, so a new network starts on-net.
            openNetwork(args[0])->setSystemMode(args[1] == QStringLiteral("off-net") ? 1 : 0);
        } else if (command == QStringLiteral("set-import-folder")) {
            expect(args, 2, 2, QStringLiteral("set-import-folder <network> <folder>"));
            openNetwork(args[0])->setImportFolder(args[1]);
        } else if (command == QStringLiteral("fault")) {
            expect(args, 5, 6,
                   QStringLiteral(
                       "fault <network> <device path> <call> <number> <description> [<times>]"));
            SimFaults::Call call;
            // call has no value until callFromName succeeds, so it may be read only after this
            // test.
            if (!SimFaults::callFromName(args[2], call))
                throw UsageError{QStringLiteral("unknown call \"%1\".").arg(args[2])};
            // Calls of the server and its systems follow the device calls in the list;
            // a fault kept with a device would never meet them.
            if (call >= SimFaults::Call::ServerOpen)
                throw UsageError{
                    QStringLiteral("the call \"%1\" belongs to no device.").arg(args[2])};
            const auto number =
                qint32(wholeNumber(args[3], INT_MIN, INT_MAX, QStringLiteral("The number")));
            // Without a sixth word the count is -1, the same default that the faults table has.
            const int times = args.size() > 5
                                  ? int(wholeNumber(args[5], -1, 1000000, QStringLiteral("times")))
                                  : -1;
            auto store = openNetwork(args[0]);
            // addFault checks only the form of the path, and the table holds it as plain text.
            // Without this step a mistyped device would be stored as a fault that matches nothing.
            requireDevice(*store, args[1]);
            store->addFault({args[1], args[2], number, args[4], times});
        } else if (command == QStringLiteral("drive-fault")) {
            expect(args, 3, 3,
                   QStringLiteral("drive-fault <network> <device path> None|NoAnswer|WrongIndex|"
                                  "Garbage|IgnoreWrite|Clamp|IgnoreStore"));
            SimFaults::DriveFault fault;
            if (!SimFaults::driveFaultFromName(args[2], fault))
                throw UsageError{QStringLiteral("unknown drive fault \"%1\".").arg(args[2])};
            auto store = openNetwork(args[0]);
            requireDevice(*store, args[1]);
            // Drive faults share the table with call faults and are told apart by the prefix:
            // Clamp is stored as "drive:Clamp". Number and description have no use here and get
            // neutral values.
            store->addFault({args[1], QStringLiteral("drive:") + args[2], 0, QString(), -1});
        } else if (command == QStringLiteral("clear-faults")) {
            expect(args, 1, 2, QStringLiteral("clear-faults <network> [<device path>]"));
            // With no device path, value(1) gives an empty string, which clearFaults takes as the
            // order to delete every fault.
            openNetwork(args[0])->clearFaults(args.value(1));
        } else if (command == QStringLiteral("list")) {
            expect(args, 1, 1, QStringLiteral("list <network>"));
            // objectPaths returns a list of its own, so the loop can go on after the temporary
            // store pointer is gone.
            for (const QString &path : openNetwork(args[0])->objectPaths())
                m_out << path << "\n";
        } else if (command == QStringLiteral("init-demo")) {
            // initDemo checks its own argument count, because "--xif" and its folder have to be
            // taken out first.
            return initDemo(args);
        } else if (command == QStringLiteral("registered")) {
            expect(args, 1, 1, QStringLiteral("registered <network>"));
            listRegistered(*openNetwork(args[0]));
        } else if (command == QStringLiteral("platform-folder")) {
            expect(args, 0, 1, QStringLiteral("platform-folder [<folder>]"));
            // The folder is made absolute before it is stored, because programs that read the
            // registry value may run in another current folder.
            if (args.isEmpty())
                m_out << platformFolder() << "\n";
            else
                setPlatformFolder(QFileInfo(args[0]).absoluteFilePath());
        } else {
            throw UsageError{QStringLiteral("unknown command \"%1\".").arg(command)};
        }
        return kDone;
    }

    // What registration left: templates, then the applications of the network and of
    // the object server (whose store is only read when it exists).
    void listRegistered(NetworkStore &store)
    {
        m_out << "Device templates\n"
              << "name\tprogram id\tfamily\tdevices\n";
        for (const TemplateRow &row : listTemplates(store))
            m_out << row.name << '\t' << row.programId << '\t' << row.family << '\t' << row.devices
                  << '\n';
        QList<ComponentAppRow> apps = listComponentApps(store);
        const QString serverPath = QDir(m_folder).filePath(QStringLiteral("objectserver.tsd"));
        // The test keeps a mere listing from failing in a folder where no object server has run
        // yet.
        if (QFileInfo(serverPath).isFile()) {
            for (ComponentAppRow &row : listComponentApps(*NetworkStore::open(serverPath))) {
                // Replaces the text that listComponentApps worked out. An application owned by the
                // server store's system would otherwise read "system Server" and look like one of
                // the network's.
                row.where = QStringLiteral("object server");
                apps.append(row);
            }
        }
        m_out << "Component applications\n"
              << "name\tprogram identifier\tcommand\tobject class\tdefault\twhere\n";
        for (const ComponentAppRow &row : apps)
            m_out << row.name << '\t' << row.programIdentifier << '\t' << row.commandId << '\t'
                  << row.objectClass << '\t' << (row.defaultFlag ? "yes" : "no") << '\t'
                  << row.where << '\n';
    }

    // findDevice throws for a malformed path but returns nothing for a well-formed one without a
    // device; this turns the second case into an error too.
    void requireDevice(NetworkStore &store, const QString &path)
    {
        if (!store.findDevice(path))
            throw PlatformError(4001, QStringLiteral("No device %1.").arg(path));
    }

    // Builds the whole demo network in one go or not at all. It reads the XIF files first and then
    // passes the filling work to NetworkStore::create.
    int initDemo(QStringList args)
    {
        QString xifFolder = defaultXifFolder();
        // The option may stand before or after the network name. For "--xif /x Lab" it is found at
        // index 0, the two words are removed, and "Lab" is left as args[0].
        const int xifAt = int(args.indexOf(QStringLiteral("--xif")));
        if (xifAt >= 0) {
            if (xifAt + 1 >= args.size())
                throw UsageError{QStringLiteral("--xif needs a folder.")};
            xifFolder = args[xifAt + 1];
            args.remove(xifAt, 2);
        }
        // Counted only now, as the option and its folder would otherwise be taken for network
        // names.
        expect(args, 0, 1, QStringLiteral("init-demo [<network>] [--xif <folder>]"));
        const QString network = args.value(0, QStringLiteral("Demo"));

        // Holds plain character pointers so that the table can be a compile-time constant, which
        // QString members would not allow.
        struct Model
        {
            const char16_t *file;
            const char16_t *templateName;
        };
        // Three of these template names are typed again in the addDevice calls below. Renaming one
        // here alone makes addDevice fail, as it finds templates by name.
        static constexpr Model models[] = {
            {u"RZTKEVFT.XIF", u"Brontell RZTKEVFT"},
            {u"RZTKEV78.XIF", u"Brontell RZTKEV78"},
            {u"RZTKEV12.XIF", u"Brontell RZTKEV12"},
            {u"RZTKEVFT10-3.XIF", u"Brontell RZTKEVFT10-3"},
            {u"RZTKEVFT10-4.XIF", u"Brontell RZTKEVFT10-4"},
            {u"FTX.XIF", u"Brontell FTX"},
        };
        // Read every file before anything is created, so a missing one leaves no network.
        QList<std::pair<QString, XifInterface>> templates;
        for (const Model &model : models) {
            const QString path = QDir(xifFolder).filePath(QString::fromUtf16(model.file));
            templates.append({QString::fromUtf16(model.templateName), readXifFile(path)});
        }

        // Serves both as the source noted with each template and as the network's import folder.
        // It is absolute so that it still holds when another program opens the network.
        const QString absoluteXif = QDir(xifFolder).absolutePath();
        // create calls the function before it returns, so capturing local variables by reference
        // is sound. The function works on a file under a temporary name, and an exception from it
        // leaves no network behind.
        NetworkStore::create(m_folder, network, QStringLiteral("System"), [&](NetworkStore &store) {
            // Each store call below opens a Transaction of its own inside this one, so Transaction
            // has to allow nesting.
            Transaction transaction(store.db());
            for (const auto &[name, xif] : templates)
                store.importTemplate(name, xif, absoluteXif);
            store.setImportFolder(absoluteXif);
            // The templates have to be imported by now. The first call also creates the subsystem
            // "Drives", and the later ones find it.
            store.addDevice(QStringLiteral("Drives"), QStringLiteral("RZT1"),
                            QStringLiteral("Brontell RZTKEVFT"));
            store.addDevice(QStringLiteral("Drives"), QStringLiteral("QX1"),
                            QStringLiteral("Brontell FTX"));
            store.addDevice(QStringLiteral("Drives"), QStringLiteral("RZT2"),
                            QStringLiteral("Brontell RZTKEV78"));
            store.addDevice(QStringLiteral("Drives"), QStringLiteral("QX2"),
                            QStringLiteral("Brontell FTX"));
            // New devices take the table's defaults, state 4 and commissioned 1, so only the two
            // that differ are changed. The summary printed below is fixed text and has to follow
            // any change made here.
            store.setDeviceState(QStringLiteral("Drives/RZT2"), DeviceState::SoftOffline);
            store.setDeviceCommissioned(QStringLiteral("Drives/QX2"), false);
            store.setDeviceState(QStringLiteral("Drives/QX2"), DeviceState::Unconfigured);
            transaction.commit();
        });
        m_out << "Created the demo network " << network << " in " << m_folder << ":\n"
              << "  Drives/RZT1  RZT drive, online\n"
              << "  Drives/QX1   QX drive, online\n"
              << "  Drives/RZT2  RZT drive, soft offline\n"
              << "  Drives/QX2   QX drive, not commissioned\n";
        return kDone;
    }

    QTextStream &m_out;
    QTextStream &m_err;
    // Set by run before dispatch is called; the commands that work on network files look there.
    QString m_folder;
};

} // namespace

// The environment variable wins without a check that its folder exists. An empty variable counts
// as not set.
QString defaultXifFolder()
{
    const QByteArray fromEnvironment = qgetenv("TARVOS_XIF_DIR");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    // applicationDirPath needs an application object, so this step is skipped when there is none.
    if (QCoreApplication::instance()) {
        const QDir beside(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/xif"));
        // Looks for one of the files and not just for the folder, so that a share/xif without the
        // drive models is passed over. A program in /opt/t/bin looks in /opt/t/share/xif.
        if (beside.exists(QStringLiteral("FTX.XIF")))
            return beside.absolutePath();
    }
#ifdef VSD_SOURCE_XIF_DIR
    // QStringLiteral accepts only a string literal, so the build has to define the macro with its
    // quotes.
    return QStringLiteral(VSD_SOURCE_XIF_DIR);
#else
    // This last resort is relative and so depends on the current folder.
    return QStringLiteral("share/xif");
#endif
}

// Expects the words after the program name. Text streams hold back their output, so both are
// flushed before the code is returned and a caller can read the full text at once.
int runNetDbTool(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    Tool tool(out, err);
    const int code = tool.run(arguments);
    out.flush();
    err.flush();
    return code;
}
