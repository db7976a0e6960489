/*
 * Carries out one tarvos-netdb command per call. runNetDbTool() hands the arguments to a Tool,
 * whose run() settles the networks folder and passes the command word and its arguments to
 * dispatch(). Database commands open the network's store through openNetwork(), while show, drives
 * and trip go through live(), which makes the link to the network service on first need. Failures
 * travel as exceptions up to run(), which turns Refused into exit code 2 and PlatformError into 1,
 * so a command that returns normally has succeeded.
 */
#include "NetDbTool.h"

#include "NetworkCatalog.h"
#include "NetworkStore.h"
#include "ParameterList.h"
#include "PlatformError.h"
#include "PlatformObjects.h"
#include "RegistryStore.h"
#include "ResourceTexts.h"
#include "SimErrors.h"
#include "SimFaults.h"
#include "SimObjectServer.h"
#include "SqliteDb.h"
#include "ToolCommandLine.h"
#include "ToolExit.h"
#include "XifFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// The tools' statuses: what the network database or the network service refused
// after being asked is a failure; a wrong command line is refused.
constexpr int kDone = ToolExit::Done;
// The word changes sides here: a refusal by the database or the service is ToolExit::Failed (exit
// code 1), while ToolExit::Refused (2) is kept for kUsage.
constexpr int kRefused = ToolExit::Failed;
constexpr int kUsage = ToolExit::Refused;

// Commands, argument counts and value lists are repeated by hand in dispatch(), stateCode() and
// kTripKinds, so a new command, state or trip kind has to be added here as well.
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

Running drives (in the network service of the session, which the bus starts):
  show <network> <device path>              the drive's state: run state, speed, status
                                            words with the names of their set bits, and
                                            working parameters that differ from the
                                            stored copy (starts the drive if needed)
  drives                                    the running drives: network, tab, device path
  trip <network> <device path> <kind>       trip the drive as an outside fault would;
                                            kinds: over-current, over-voltage,
                                            under-voltage, motor-over-temperature,
                                            motor-thermistor, inverter-over-temperature,
                                            ground-fault, short-circuit, input-phase-loss,
                                            or bit:<0..15> for any alarm bit. A fault reset
                                            clears it (bit:1, "Trip Lock", only a device
                                            reset)

A device path is the subsystem path and the device name: "Drives/RZT1".
Names have 1 to 128 characters, are not "." or "..", and hold no "/" and no
control characters. An XIF file to import must be a regular file.
The running-drive commands need the session bus, and the network service must keep
the networks of the same folder.
Exit codes: 0 done, 1 the network database or the network service refused (or cannot
be reached), 2 wrong arguments.
)";

// Both limits are allowed values. Empty text, trailing letters and numbers beyond 64 bits clear ok
// and end in the same message as a value out of range: for an alarm bit "15" passes and "16"
// throws Refused. Callers cast the result to a narrower type, which is exact only because their
// limits fit that type.
qint64 wholeNumber(const QString &text, qint64 low, qint64 high, const QString &what)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < low || value > high)
        throw Refused{QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\".")
                          .arg(what)
                          .arg(low)
                          .arg(high)
                          .arg(text)};
    return value;
}

// Tries the names first, with exact case, and then reads the text as a number. The limit 32767 is
// the largest qint16, so the cast loses nothing. A misspelt name such as "Online" falls through
// and is refused as no whole number.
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

// Outside faults an instructor trips a drive with, by the alarm bit whose name in the
// drive window says so (both families share the alarm word's names).
struct TripKind
{
    // A plain pointer to a UTF-16 literal keeps the table constexpr; alarmBitOf() converts it with
    // QString::fromUtf16().
    const char16_t *name;
    // Position in the alarm word, 0 to 15, not a mask: over-current is 8, which tripDrive() tests
    // as 1 << 8 = 0x0100.
    int alarmBit;
};
constexpr TripKind kTripKinds[] = {
    {u"over-current", 8},      {u"over-voltage", 14},
    {u"under-voltage", 13},    {u"motor-over-temperature", 11},
    {u"motor-thermistor", 10}, {u"inverter-over-temperature", 12},
    {u"ground-fault", 7},      {u"short-circuit", 5},
    {u"input-phase-loss", 15},
};
// The alarm bit that a fault reset leaves set; only a device reset clears it.
constexpr int kTripLockBit = 1;

// Takes a name from the table or the form bit:<n>: "ground-fault" gives 7, "bit:9" gives 9 once
// mid(4) has cut the prefix, and "bit:16" is refused by wholeNumber().
int alarmBitOf(const QString &kind)
{
    for (const TripKind &known : kTripKinds) {
        if (kind == QString::fromUtf16(known.name))
            return known.alarmBit;
    }
    if (kind.startsWith(QStringLiteral("bit:")))
        return int(wholeNumber(kind.mid(4), 0, 15, QStringLiteral("The alarm bit")));
    // The kinds in the message come from the table, so a new entry in kTripKinds appears here by
    // itself.
    QStringList names;
    for (const TripKind &known : kTripKinds)
        names.append(QString::fromUtf16(known.name));
    throw Refused{QStringLiteral("unknown trip kind \"%1\"; the kinds are %2, and bit:<0..15>.")
                      .arg(kind.left(64), names.join(QStringLiteral(", ")))};
}

// The drive window's names of the status words and their bits.
enum WordIndex { DrvStatusWord, StatusWord, AlarmWord, Warning1Word };
// Bases of the text ids. A word's name is 5000 + word and a bit's name is 10000 + 100 * word +
// bit: the alarm word is index 2, so its name is text 5002 and its bit 8 is text 10208. The order
// of WordIndex fixes these ids and also the index into LiveDriveState::words, so it must not
// change.
constexpr int kWordNameIds = 5000;
constexpr int kBitNameIds = 10000;

// A QX drive has neither the second warning word nor the digital inputs, and its
// first warning word is its only one.
int wordCount(const LiveDriveState &state)
{
    // Any family but QX gets six words, so callers must have ruled out devices that are no drives;
    // showDrive() does so with requireDrive().
    return state.family == QStringLiteral("QX") ? 4 : 6;
}

// Only index 3 differs between the families; the other words of a QX drive use the shared texts.
QString wordName(const LiveDriveState &state, int word)
{
    if (word == Warning1Word && state.family == QStringLiteral("QX"))
        return QStringLiteral("nvoWarning");
    return ResourceTexts::text(kWordNameIds + word);
}

// Needs no family, because both use the same ids. Each word has room for 100 ids and uses the
// first 16: word 1, bit 3 reads text 10103.
QString bitName(int word, int bit)
{
    return ResourceTexts::text(kBitNameIds + 100 * word + bit);
}

// Goes from bit 0 upwards, so the lowest bit is named first. 0x0102 gives the names of bits 1 and
// 8 joined by a comma; 0 gives "-", so the column is still filled.
QString setBitNames(int word, quint16 bits)
{
    QStringList names;
    for (int bit = 0; bit < 16; ++bit) {
        if (!(bits & (1u << bit)))
            continue;
        const QString name = bitName(word, bit);
        // An unused bit that is set anyway is named by its number.
        names.append(name == QStringLiteral("n/a") ? QStringLiteral("bit %1").arg(bit) : name);
    }
    return names.isEmpty() ? QStringLiteral("-") : names.join(QStringLiteral(", "));
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Made for a single run: run() sets m_folder before dispatch(), and openNetwork(),
// listRegistered() and live() depend on it. The object in m_live stays bound to the folder it was
// made with, so a Tool must not be used again for another folder.
class Tool
{
public:
    // The streams are held by reference and must outlive the Tool. The factory is copied and may
    // be empty, which live() answers with an error and tellRunningDrive() by doing nothing.
    Tool(QTextStream &out, QTextStream &err, const LiveDriveAccessFactory &live)
        : m_out(out)
        , m_err(err)
        , m_liveFactory(live)
    {
    }

    // Returns the exit code. Parsing sits inside the try block with the commands, because a bad
    // option is reported by throwing Refused just as a bad argument is.
    int run(QStringList args)
    {
        try {
            // Options come before the command; what follows it is the command's own
            // (a fault number may be negative).
            ToolCommandLine line(QStringLiteral("tarvos-netdb"));
            line.addValue({QStringLiteral("dir")}, QStringLiteral("folder"));
            line.setProblemText(problemText);
            // Must be set before parse(). It also leaves init-demo's --xif among the arguments for
            // initDemo() to parse; taken here, it would be an unknown option.
            line.positionalAfterFirst();
            const ToolCommandLine::Outcome outcome = line.parse(args);
            args = line.positional();
            m_folder = line.isSet(QStringLiteral("dir")) ? line.value(QStringLiteral("dir"))
                                                         : networksFolder();
            if (outcome == ToolCommandLine::Outcome::Version) {
                m_out << ToolCommandLine::versionLine(QStringLiteral("tarvos-netdb"));
                return kDone;
            }
            if (args.isEmpty() || outcome == ToolCommandLine::Outcome::Help ||
                args[0] == QStringLiteral("help")) {
                // Help that was asked for is a result and goes to the out stream with code 0. A
                // call with no arguments at all prints the same text as an error, to the err
                // stream with code 2.
                const bool asked = !args.isEmpty() || outcome == ToolCommandLine::Outcome::Help;
                (asked ? m_out : m_err) << kUsageText;
                return asked ? kDone : kUsage;
            }
            return dispatch(args[0], args.mid(1));
        } catch (const Refused &error) {
            m_err << "tarvos-netdb: " << error.message() << "\n"
                  << "Run \"tarvos-netdb --help\" for the commands.\n";
            return kUsage;
        } catch (const PlatformError &error) {
            // The command line was well formed here, so the error number is printed instead of the
            // hint to --help.
            m_err << "tarvos-netdb: " << error.description() << " (error " << error.number()
                  << ")\n";
            return kRefused;
        }
    }

private:
    // Shared with initDemo(). Both --dir and --xif take a folder, so a missing value can be
    // described without asking which option it was; every other kind of problem is reported as an
    // unknown option.
    static QString problemText(const ToolCommandLine::Problem &problem)
    {
        if (problem.kind == ToolCommandLine::Problem::Kind::MissingValue)
            return QStringLiteral("%1 needs a folder.").arg(problem.argument);
        return QStringLiteral("unknown option \"%1\".").arg(problem.argument.left(64));
    }

    // Counts the arguments after the command word, limits included. A command has to call it
    // before it indexes args, since args[0] of an empty list is out of bounds.
    void expect(const QStringList &args, int low, int high, const QString &form)
    {
        if (args.size() < low || args.size() > high)
            throw Refused{QStringLiteral("wrong arguments; expected: %1").arg(form)};
    }

    // The platform's install folder lives in the machine hive, where the plug-in's
    // template import looks for it.
    static constexpr auto kPlatformKey = u"SOFTWARE\\Welvane";
    static constexpr auto kPlatformValue = u"Welvane Path";

    // Asks for the value twice: the first queryValue() has no buffer and yields type and size, the
    // second fills a buffer of that size. A missing key, a missing value and a value of another
    // type are all reported as not set.
    QString platformFolder()
    {
        RegistryAccess &registry = RegistryAccess::current();
        RegistryKey key;
        RegistryValueInfo info;
        QByteArray data;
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
        // setPlatformFolder() stores a closing NUL, which must not end up in the path. Text is cut
        // at the first NUL, and a value without one is used whole.
        const qsizetype nul = data.indexOf('\0');
        return QString::fromUtf8(nul < 0 ? data : data.left(nul));
    }

    // Writes the folder as UTF-8 with a closing NUL, the form platformFolder() reads back. Nothing
    // here checks that the folder exists.
    void setPlatformFolder(const QString &folder)
    {
        RegistryAccess &registry = RegistryAccess::current();
        RegistryKey key;
        QByteArray data = folder.toUtf8();
        data.append('\0');
        const RegistryResult created =
            registry.createKey(RegistryKey::rootKey(RegistryRoot::LocalMachine),
                               QString::fromUtf16(kPlatformKey), key);
        // A failed createKey() leaves no key to write to, so setValue() is skipped and the first
        // failure becomes the result, whose number is shown to the user.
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

    // Testing for the file first gives a mistyped name error 4002 together with the folder that
    // was searched. The store is opened anew on each call and held by the returned pointer;
    // commands that chain a call onto it drop their hold at the end of the statement.
    std::shared_ptr<NetworkStore> openNetwork(const QString &name)
    {
        const QString path = NetworkStore::fileFor(m_folder, name);
        if (!QFileInfo(path).isFile())
            throw PlatformError(4002, QStringLiteral("The network \"%1\" does not exist in %2.")
                                          .arg(name.left(200), m_folder));
        return NetworkStore::open(path);
    }

    // Compares the command word exactly. Arguments that can be judged by themselves are checked
    // before the network is opened, so a wrong state word gives exit code 2 even when the network
    // does not exist. Reaching the end means success, because failures throw.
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
            // Read before the network is opened, so an unreadable XIF file leaves the database
            // untouched.
            const XifInterface xif = readXifFile(args[1]);
            // completeBaseName() cuts at the last dot only: "RZTKEVFT10-3.XIF" becomes
            // "RZTKEVFT10-3" and "a.b.xif" becomes "a.b".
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
            // The write comes first: tellRunningDrive() passes on only which device changed, not
            // its new state.
            openNetwork(args[0])->setDeviceState(args[1], code);
            tellRunningDrive(args[0], args[1]);
        } else if (command == QStringLiteral("set-commissioned")) {
            expect(args, 3, 3, QStringLiteral("set-commissioned <network> <device path> yes|no"));
            // With both words checked here, the comparison below may take anything but "yes" as
            // no.
            if (args[2] != QStringLiteral("yes") && args[2] != QStringLiteral("no"))
                throw Refused{QStringLiteral("say yes or no, not \"%1\".").arg(args[2])};
            openNetwork(args[0])->setDeviceCommissioned(args[1], args[2] == QStringLiteral("yes"));
            tellRunningDrive(args[0], args[1]);
        } else if (command == QStringLiteral("set-test-result")) {
            expect(args, 3, 3, QStringLiteral("set-test-result <network> <device path> <0..15>"));
            const auto code = qint16(wholeNumber(args[2], 0, 15, QStringLiteral("The result")));
            openNetwork(args[0])->setDeviceTestResult(args[1], code);
        } else if (command == QStringLiteral("set-mode")) {
            expect(args, 2, 2, QStringLiteral("set-mode <network> on-net|off-net"));
            if (args[1] != QStringLiteral("on-net") && args[1] != QStringLiteral("off-net"))
                throw Refused{
                    QStringLiteral("the mode is on-net or off-net, not \"%1\".").arg(args[1])};
            // The store takes the mode as a number, 1 for off-net and 0 for on-net. The check
            // above makes sure that 0 was really asked for.
            openNetwork(args[0])->setSystemMode(args[1] == QStringLiteral("off-net") ? 1 : 0);
        } else if (command == QStringLiteral("set-import-folder")) {
            expect(args, 2, 2, QStringLiteral("set-import-folder <network> <folder>"));
            openNetwork(args[0])->setImportFolder(args[1]);
        } else if (command == QStringLiteral("fault")) {
            expect(args, 5, 6,
                   QStringLiteral(
                       "fault <network> <device path> <call> <number> <description> [<times>]"));
            // The enum value serves only to check the name; the fault record below keeps the name
            // as text.
            SimFaults::Call call;
            if (!SimFaults::callFromName(args[2], call))
                throw Refused{QStringLiteral("unknown call \"%1\".").arg(args[2])};
            // Calls of the server and its systems follow the device calls in the list;
            // a fault kept with a device would never meet them.
            if (call >= SimFaults::Call::ServerOpen)
                throw Refused{QStringLiteral("the call \"%1\" belongs to no device.").arg(args[2])};
            // The limits are those of qint32, so negative error numbers are allowed and the cast
            // is exact.
            const auto number =
                qint32(wholeNumber(args[3], INT_MIN, INT_MAX, QStringLiteral("The number")));
            // Without the optional argument times is -1, the value drive-fault uses too. It may
            // also be typed, but nothing lower.
            const int times = args.size() > 5
                                  ? int(wholeNumber(args[5], -1, 1000000, QStringLiteral("times")))
                                  : -1;
            // One store serves the check and the write. requireDevice() throws first, so no fault
            // is recorded for a mistyped path.
            auto store = openNetwork(args[0]);
            requireDevice(*store, args[1]);
            store->addFault({args[1], args[2], number, args[4], times});
        } else if (command == QStringLiteral("drive-fault")) {
            expect(args, 3, 3,
                   QStringLiteral("drive-fault <network> <device path> None|NoAnswer|WrongIndex|"
                                  "Garbage|IgnoreWrite|Clamp|IgnoreStore"));
            SimFaults::DriveFault fault;
            if (!SimFaults::driveFaultFromName(args[2], fault))
                throw Refused{QStringLiteral("unknown drive fault \"%1\".").arg(args[2])};
            auto store = openNetwork(args[0]);
            requireDevice(*store, args[1]);
            // Drive faults share the list with call faults and are told apart by the prefix: Clamp
            // is kept as "drive:Clamp". This command takes no number or description, so 0 and an
            // empty string fill those fields.
            store->addFault({args[1], QStringLiteral("drive:") + args[2], 0, QString(), -1});
        } else if (command == QStringLiteral("clear-faults")) {
            expect(args, 1, 2, QStringLiteral("clear-faults <network> [<device path>]"));
            openNetwork(args[0])->clearFaults(args.value(1));
        } else if (command == QStringLiteral("list")) {
            expect(args, 1, 1, QStringLiteral("list <network>"));
            for (const QString &path : openNetwork(args[0])->objectPaths())
                m_out << path << "\n";
        } else if (command == QStringLiteral("init-demo")) {
            // initDemo() has an option of its own to parse, so it also does its own expect().
            return initDemo(args);
        } else if (command == QStringLiteral("registered")) {
            expect(args, 1, 1, QStringLiteral("registered <network>"));
            listRegistered(*openNetwork(args[0]));
        } else if (command == QStringLiteral("show")) {
            expect(args, 2, 2, QStringLiteral("show <network> <device path>"));
            showDrive(args[0], args[1]);
        } else if (command == QStringLiteral("drives")) {
            expect(args, 0, 0, QStringLiteral("drives"));
            for (const RunningDrive &drive : live().runningDrives())
                m_out << drive.network << '\t' << drive.devicePath << '\n';
        } else if (command == QStringLiteral("trip")) {
            expect(args, 3, 3, QStringLiteral("trip <network> <device path> <kind>"));
            // alarmBitOf() is evaluated before the call, so an unknown kind is refused before the
            // network or the service is looked for.
            tripDrive(args[0], args[1], alarmBitOf(args[2]));
        } else if (command == QStringLiteral("platform-folder")) {
            expect(args, 0, 1, QStringLiteral("platform-folder [<folder>]"));
            // Setting makes the folder absolute first, so the stored value does not depend on
            // where the tool was started.
            if (args.isEmpty())
                m_out << platformFolder() << "\n";
            else
                setPlatformFolder(QFileInfo(args[0]).absoluteFilePath());
        } else {
            throw Refused{QStringLiteral("unknown command \"%1\".").arg(command)};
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
        // Kept in a list of its own so that the object server's rows can be added and both groups
        // print under one heading.
        QList<ComponentAppRow> apps = listComponentApps(store);
        const QString serverPath = QDir(m_folder).filePath(QStringLiteral("objectserver.tsd"));
        if (QFileInfo(serverPath).isFile()) {
            for (ComponentAppRow &row : listComponentApps(*NetworkStore::open(serverPath))) {
                // Replaces the place for the server's rows only; the network's rows keep what
                // listComponentApps() filled in.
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

    // Enough for the fault commands, which accept any device in the database. requireDrive() is
    // the stricter test for commands that need a drive.
    void requireDevice(NetworkStore &store, const QString &path)
    {
        if (!store.findDevice(path))
            throw PlatformError(4001, QStringLiteral("No device %1.").arg(path));
    }

    // Makes the link on the first call and keeps it for later ones, so commands that do not come
    // here need no bus. tripDrive() thus sends the trip and reads the state over the same object.
    LiveDriveAccess &live()
    {
        if (!m_live) {
            if (!m_liveFactory)
                throw PlatformError(SimError::NotSupported,
                                    QStringLiteral("This program cannot reach running drives."));
            m_live = m_liveFactory(m_folder);
        }
        return *m_live;
    }

    // A running drive takes the device's new state at once (offline it stops and takes
    // no input), as after the window's device management.
    void tellRunningDrive(const QString &network, const QString &path)
    {
        // A program without a factory can still set states. Calling live() here would throw and
        // make a finished database write look like a failure.
        if (!m_liveFactory)
            return;
        // followDevice() takes the database id, not the path, so the path is looked up once more.
        const std::optional<qint64> device = openNetwork(network)->findDevice(path);
        if (!device)
            return;
        try {
            // A false answer prints nothing and is no error.
            if (live().followDevice(network, *device))
                m_out << "The drive running in the network service follows the new state.\n";
        } catch (const PlatformError &error) {
            // The database write is not taken back. The original number is kept and the text says
            // which half succeeded, since exit code 1 alone would suggest that nothing was
            // changed.
            throw PlatformError(error.number(),
                                QStringLiteral("The device's state is set in the network "
                                               "database, but the network service did not "
                                               "confirm that its running drive follows it: %1")
                                    .arg(error.description()));
        }
    }

    // The network and device must be there, and the device a drive, before the service
    // is asked: these answers need no bus.
    void requireDrive(const QString &network, const QString &path)
    {
        // Held in a local variable because the Query below works on this store's database and
        // needs it open.
        auto store = openNetwork(network);
        const std::optional<qint64> device = store->findDevice(path);
        if (!device)
            throw PlatformError(
                SimError::ItemNotFound,
                QStringLiteral("The network %1 has no device %2.").arg(network, path.left(200)));
        // The join gives no row when the device's template is missing, which the test after it
        // reports. Column 0 is the template's name, column 1 its family.
        Query query(store->db(), "SELECT t.name, t.family FROM devices d JOIN templates t "
                                 "ON t.id = d.template_id WHERE d.id = ?1");
        query.bind(1, *device);
        if (!query.next())
            throw PlatformError(SimError::ItemNotFound,
                                QStringLiteral("The device %1 has no template.").arg(path));
        const QString family = query.text(1);
        // wordCount() and wordName() treat every family but QX alike, so letting a third family
        // through here means changing those as well.
        if (family != QStringLiteral("RZT") && family != QStringLiteral("QX"))
            throw PlatformError(SimError::NotSupported,
                                QStringLiteral("The device %1 is no drive: its template \"%2\" "
                                               "is of no drive family, so no drive runs in it.")
                                    .arg(path, query.text(0)));
    }

    // Everything printed comes from one driveState() answer, so the run state, the words and the
    // differences belong together.
    void showDrive(const QString &network, const QString &path)
    {
        requireDrive(network, path);
        const LiveDriveState state = live().driveState(network, path);
        // Adapting is tested first, so a drive that reports both adapting and running is shown as
        // adapting.
        const QString runState = state.adapting  ? QStringLiteral("adapting to the motor")
                                 : state.running ? QStringLiteral("running")
                                                 : QStringLiteral("stopped");
        m_out << "Drive:     " << path << " in network " << network << " (" << state.family << ")\n"
              << "Run state: " << runState << "\n"
              << "Speed:     " << QString::number(state.output, 'f', 1)
              << " % of maximum frequency\n"
              << "Online:    " << yesNo(state.online) << "\n"
              << "Tripped:   " << yesNo(state.tripped) << "\n"
              << "Adapting:  " << yesNo(state.adapting) << "\n"
              << "Time-out:  " << receiveTimeout(state) << "\n"
              << "Status words:\n";
        // The loop index is both the position in state.words and the WordIndex used for the names.
        // Values are padded to four hex digits, and only those digits pass through toUpper():
        // 0x1a2 prints as 0x01A2.
        for (int word = 0; word < wordCount(state); ++word)
            m_out
                << "  " << wordName(state, word).leftJustified(16) << "0x"
                << QStringLiteral("%1").arg(state.words[size_t(word)], 4, 16, QChar(u'0')).toUpper()
                << "  " << setBitNames(word, state.words[size_t(word)]) << "\n";
        if (!state.online)
            m_out << "The drive is offline: it runs nothing and sends nothing; its words are "
                     "as it last set them.\n";
        if (state.differences.isEmpty()) {
            m_out << "Working parameters: all as stored.\n";
            return;
        }
        // The differences carry parameter numbers without names. Names come from the family's own
        // list, and a number that is not in it prints with an empty name.
        const ParameterList &parameters = ParameterList::family(state.family);
        m_out << "Working parameters that differ from the stored copy:\n"
              << "parameter\tworking\tstored\tname\n";
        for (const LiveDriveState::Difference &difference : state.differences) {
            const DriveParameter *known = parameters.find(difference.parameter);
            m_out << difference.parameter << '\t' << difference.working << '\t' << difference.stored
                  << '\t' << (known ? known->label() : QString()) << '\n';
        }
    }

    // "after 10 s without an input: stop and trip (804 = 5); timed out now".
    static QString receiveTimeout(const LiveDriveState &state)
    {
        // Indexed by the time-out function (804), so the order of the texts is their meaning: 0 is
        // "warn only" and 5 is the trip.
        static const char *const actions[] = {
            "warn only",        "hold the speed", "ramp down, restart on a new start",
            "run at jog speed", "run at maximum", "ramp down and trip, until a fault reset",
        };
        // With a time of 0 or less there is no time-out, so the function is left out of the
        // answer.
        if (state.receiveTime <= 0)
            return QStringLiteral("off (803 = 0)");
        const int function = state.timeoutFunction;
        // The range test guards the array: -1 or 6 gives "unknown function", still followed by its
        // number. A time of 10 with function 1, timed out, reads "after 10 s without an input:
        // hold the speed (804 = 1); timed out now".
        const QString action = function >= 0 && function <= 5
                                   ? QString::fromLatin1(actions[function])
                                   : QStringLiteral("unknown function");
        return QStringLiteral("after %1 s without an input: %2 (804 = %3)%4")
            .arg(state.receiveTime)
            .arg(action)
            .arg(function)
            .arg(state.timedOut ? QStringLiteral("; timed out now") : QString());
    }

    // alarmBit must be 0 to 15, as alarmBitOf() returns it, because the shift and the text id
    // below depend on that range.
    void tripDrive(const QString &network, const QString &path, int alarmBit)
    {
        requireDrive(network, path);
        LiveDriveAccess &drives = live();
        drives.trip(network, path, alarmBit);
        // Told done only when the drive says it is tripped with that alarm.
        const LiveDriveState state = drives.driveState(network, path);
        // For bit 8 the mask is 0x0100: an alarm word of 0x0180 shows the alarm, 0x0080 does not.
        const bool shown = state.words[AlarmWord] & (1u << alarmBit);
        // An offline drive keeps its words as they were last set, so there the tripped flag alone
        // decides. Online both must agree: a drive tripped by some other alarm does not count as
        // having taken this one.
        if (!state.tripped || (state.online && !shown))
            throw PlatformError(SimError::ServiceFailure,
                                QStringLiteral("The drive %1 did not take the trip: it reports "
                                               "%2, alarm word 0x%3.")
                                    .arg(path, state.tripped ? QStringLiteral("tripped")
                                                             : QStringLiteral("not tripped"))
                                    .arg(state.words[AlarmWord], 4, 16, QChar(u'0')));
        m_out << "Tripped " << path << " in network " << network << ": "
              << wordName(state, AlarmWord) << " bit " << alarmBit << " ("
              << bitName(AlarmWord, alarmBit) << "); the motor coasts to a stop.\n";
        if (!state.online)
            m_out << "The drive is offline: its status words show the alarm when it is online "
                     "again.\n";
        // Reached only by typing bit:1, since kTripKinds has no name for this bit.
        if (alarmBit == kTripLockBit)
            m_out << "A trip lock stays through fault resets: only a device reset clears it.\n";
        else
            m_out << "A fault reset (Reset Fault in the drive window) clears it.\n";
    }

    // Works in three steps: parse its own options, read the XIF files into memory, then create and
    // fill the network. The report comes last, when all of that has succeeded.
    int initDemo(QStringList args)
    {
        ToolCommandLine line(QStringLiteral("tarvos-netdb"));
        line.addValue({QStringLiteral("xif")}, QStringLiteral("folder"));
        line.setProblemText(problemText);
        line.parse(args);
        // Now holds only the network name, if one was given. expect() has to wait for this, or
        // --xif and its folder would be counted as arguments.
        args = line.positional();
        const QString xifFolder = line.isSet(QStringLiteral("xif"))
                                      ? line.value(QStringLiteral("xif"))
                                      : defaultXifFolder();
        expect(args, 0, 1, QStringLiteral("init-demo [<network>] [--xif <folder>]"));
        const QString network = args.value(0, QStringLiteral("Demo"));

        struct Model
        {
            // Looked up in the XIF folder exactly as spelt, so upper and lower case matter on a
            // case-sensitive file system.
            const char16_t *file;
            // The addDevice() calls below refer to templates by this text, so both must be changed
            // together. One template can serve several devices: "Brontell FTX" is used by QX1 and
            // QX2.
            const char16_t *templateName;
        };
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

        const QString absoluteXif = QDir(xifFolder).absolutePath();
        // The callback captures local variables by reference, so it has to run before create()
        // returns.
        NetworkStore::create(m_folder, network, QStringLiteral("System"), [&](NetworkStore &store) {
            // Spans the imports, the devices and their states. commit() is the last step, so an
            // exception on the way leaves the callback before anything is committed here.
            Transaction transaction(store.db());
            // Templates go in before the devices, because each addDevice() below names one of
            // them.
            for (const auto &[name, xif] : templates)
                store.importTemplate(name, xif, absoluteXif);
            store.setImportFolder(absoluteXif);
            store.addDevice(QStringLiteral("Drives"), QStringLiteral("RZT1"),
                            QStringLiteral("Brontell RZTKEVFT"));
            store.addDevice(QStringLiteral("Drives"), QStringLiteral("QX1"),
                            QStringLiteral("Brontell FTX"));
            store.addDevice(QStringLiteral("Drives"), QStringLiteral("RZT2"),
                            QStringLiteral("Brontell RZTKEV78"));
            store.addDevice(QStringLiteral("Drives"), QStringLiteral("QX2"),
                            QStringLiteral("Brontell FTX"));
            // States are set by device path, so the devices must have been added by now. QX2 needs
            // two changes, the cleared commissioned flag and the unconfigured state, to be the
            // drive reported as not commissioned.
            store.setDeviceState(QStringLiteral("Drives/RZT2"), DeviceState::SoftOffline);
            store.setDeviceCommissioned(QStringLiteral("Drives/QX2"), false);
            store.setDeviceState(QStringLiteral("Drives/QX2"), DeviceState::Unconfigured);
            transaction.commit();
        });
        // Written out by hand, so it must be kept in step with the devices and states set above.
        m_out << "Created the demo network " << network << " in " << m_folder << ":\n"
              << "  Drives/RZT1  RZT drive, online\n"
              << "  Drives/QX1   QX drive, online\n"
              << "  Drives/RZT2  RZT drive, soft offline\n"
              << "  Drives/QX2   QX drive, not commissioned\n";
        return kDone;
    }

    QTextStream &m_out;
    QTextStream &m_err;
    // Empty until run() has parsed the options.
    QString m_folder;
    LiveDriveAccessFactory m_liveFactory;
    // Null until live() is first called. Owned here, so the link to the service ends with the
    // Tool.
    std::unique_ptr<LiveDriveAccess> m_live;
};

} // namespace

// The first match wins: the environment variable, then share/xif next to the program's own folder
// (/opt/t/share/xif for a program in /opt/t/bin), then the folder fixed at build time or, without
// one, share/xif under the working folder. Only the second is tested for a file; a wrong folder
// from the others shows when an XIF file is read.
QString defaultXifFolder()
{
    const QByteArray fromEnvironment = qgetenv("TARVOS_XIF_DIR");
    // An empty variable counts as unset.
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    // applicationDirPath() needs an application object, so a caller without one skips this place.
    if (QCoreApplication::instance()) {
        const QDir beside(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/xif"));
        if (beside.exists(QStringLiteral("FTX.XIF")))
            return beside.absolutePath();
    }
#ifdef VSD_SOURCE_XIF_DIR
    return QStringLiteral(VSD_SOURCE_XIF_DIR);
#else
    return QStringLiteral("share/xif");
#endif
}

// The arguments come without the program name, since the first word that is no option is taken as
// the command. With an empty factory the running-drive commands fail and the others still work.
int runNetDbTool(const QStringList &arguments, QTextStream &out, QTextStream &err,
                 const LiveDriveAccessFactory &live)
{
    Tool tool(out, err, live);
    const int code = tool.run(arguments);
    // QTextStream buffers its text, so both streams are flushed before the caller acts on the exit
    // code.
    out.flush();
    err.flush();
    return code;
}
