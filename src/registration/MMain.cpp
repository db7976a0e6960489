/*
 * Writes, compares, removes and prints the plug-in's registration key below HKEY_LOCAL_MACHINE,
 * and picks the start-up mode from the command line. StartUp is the entry: a server start returns
 * at once, the two registration switches go to ReregisterPlugIn and DeregisterPlugIn, and anything
 * unrecognised ends in the register window or, without a display, in a usage text. RegisterPlugIn
 * differs from ReregisterPlugIn in that it compares versions first and can show boxes. Both write
 * through writeRegistration and store the help folder only after that write has succeeded.
 */
#include "MMain.h"

#include "CRegistry.h"
#include "Prompt.h"
#include "RegistryStore.h"
#include "TextHelpers.h"
#include "UserSettings.h"
#include "fRegisterPlugIn.h"

#include <QDir>
#include <QTextStream>

#include <limits>
#include <utility>

namespace {

struct RegistrationValue
{
    // Empty for the key's default value, which is the one RegisterPlugIn and ReregisterPlugIn read
    // to tell whether a registration exists.
    QString name;
    QString data;
};

// The values of the registration key, written in this order.
const RegistrationValue kValues[] = {
    {QString(), Registration::ProgId},
    {QStringLiteral("Name"), Registration::DisplayName},
    {QStringLiteral("Description"),
     QStringLiteral("Vorlan's Variable Speed Drive Plug-in that operates on the Brontell RZT 6000 "
                    "devices.")},
    {QStringLiteral("Scope"), QStringLiteral("2")},
    {QStringLiteral("ManufacturerName"), QStringLiteral("Vorlan")},
    {QStringLiteral("Version"), Registration::Version},
    {QStringLiteral("DrosselVersion"), QStringLiteral("2.0")},
};

// Goes through Prompt::current(), so whichever prompt is installed at the time receives the box.
// OK is its one button, so the answer is ignored.
void inform(const QString &text, QWidget *parent, Prompt::Icon icon = Prompt::Icon::Information)
{
    Prompt::Message message;
    message.text = text;
    message.title = Registration::DisplayName;
    message.icon = icon;
    message.buttons = Prompt::Buttons::Ok;
    Prompt::current().showMessage(message, parent);
}

// The leading decimal number of a text (after blanks, with an optional sign), held
// within 16 bits; 0 when there is none.
qint16 leadingNumber(const QString &text)
{
    // Only the blank character is skipped; a tab or other white space ends the scan and gives 0.
    qsizetype at = 0;
    while (at < text.size() && text.at(at) == u' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text.at(at) == u'-' || text.at(at) == u'+')) {
        negative = text.at(at) == u'-';
        ++at;
    }
    // The cap at 100000 keeps value * 10 from overflowing on a long run of digits, yet lies beyond
    // the 16-bit range, so "70000" still ends as 32767 and "-70000" as -32768 in the clamp below.
    qint32 value = 0;
    for (; at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9'; ++at)
        value = std::min(value * 10 + (text.at(at).unicode() - u'0'), 100000);
    if (negative)
        value = -value;
    return qint16(std::clamp<qint32>(value, std::numeric_limits<qint16>::min(),
                                     std::numeric_limits<qint16>::max()));
}

// Any result but NotFound counts as existing, so a key that is there but cannot be opened is not
// mistaken for a removed one.
bool registrationKeyExists()
{
    RegistryKey key;
    return RegistryAccess::current().openKey(RegistryKey::rootKey(RegistryRoot::LocalMachine),
                                             Registration::Key, key) != RegistryResult::NotFound;
}

QString describeValue(const RegistryValueInfo &info, const QByteArray &data)
{
    if (info.type == RegistryType::Number && data.size() == 4) {
        // The bytes are read as little-endian, from the last to the first: 02 01 00 00 gives 258.
        quint32 number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | quint8(data.at(i));
        return QStringLiteral("number  %1").arg(number);
    }
    if (info.type != RegistryType::String)
        return QStringLiteral("type %1, %2 bytes").arg(quint32(info.type)).arg(data.size());
    // What a reader of the value gets, and whatever follows a NUL inside it.
    QByteArray text = data;
    // Only one NUL at the end is dropped as the terminator. Further ones stay in the text and are
    // printed as \x00 by the loop below.
    if (text.endsWith('\0'))
        text.chop(1);
    QString shown;
    for (const QChar c : QString::fromUtf8(text)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            shown += c;
    }
    return QStringLiteral("string  \"%1\"").arg(shown);
}

} // namespace

// The minor part is read as hundredths: a single digit gets a 0 appended, so "3.5" becomes 3 and
// 50 and ranks above "3.25", which becomes 3 and 25. A missing or non-numeric part counts as 0.
PlugInVersion ParseVersion(const QString &text)
{
    QString rest;
    const QString majorText = NextToken(text, QStringLiteral("."), rest);
    QString ignored;
    const QString beforeBlank = NextToken(rest, QStringLiteral(" "), ignored);
    QString minorText = NextToken(beforeBlank, QStringLiteral("."), ignored);
    if (minorText.size() == 1)
        minorText += u'0';
    return {leadingNumber(majorText), leadingNumber(minorText)};
}

namespace {

// Writes the registration's values in one write, so a registry that refuses (a full
// disk, a killed process) leaves what was there before. With `replace` the key's
// former contents go in the same write.
bool writeRegistration(CRegistry &registry, bool replace)
{
    QList<std::pair<QString, QString>> values;
    for (const RegistrationValue &value : kValues)
        values.append({value.name, value.data});
    // MachineSettings returns nothing and sets the number only on failure, so a number left by an
    // earlier failed write has to be cleared first or this write would look failed too.
    SetLastErrorNumber(0);
    registry.MachineSettings(Registration::Key, values, replace);
    return LastErrorNumber() != CRegistry::RegistryWriteFailed;
}

RegisterOutcome reportWriteFailed(bool bShowMessages, QWidget *parent)
{
    if (bShowMessages)
        inform(QStringLiteral("Plug-in ") + Registration::DisplayName +
                   QStringLiteral(" could not be registered: the registry could not be written"),
               parent, Prompt::Icon::Critical);
    return RegisterOutcome::WriteFailed;
}

} // namespace

// An empty default value, whether missing or unreadable, counts as not registered and leads
// straight to the write. An existing registration is overwritten only when its version is lower
// than this one. The write does not replace the key, so values and subkeys that are not in kValues
// survive an update.
RegisterOutcome RegisterPlugIn(bool bShowMessages, QWidget *parent)
{
    CRegistry registry;
    bool update = false;
    if (!registry.MachineSetting(Registration::Key, QString()).isEmpty()) {
        // A registration without a readable version gives 0.0, which is lower than any positive
        // version and so leads to an update.
        const PlugInVersion registered =
            ParseVersion(registry.MachineSetting(Registration::Key, QStringLiteral("Version")));
        const PlugInVersion ours = ParseVersion(Registration::Version);
        if (registered.major > ours.major ||
            (registered.major == ours.major && registered.minor > ours.minor)) {
            if (bShowMessages)
                inform(QStringLiteral("A newer version of this plug-in is already registered"),
                       parent);
            return RegisterOutcome::NewerRegistered;
        }
        if (registered == ours) {
            if (bShowMessages)
                inform(QStringLiteral("This plug-in is already registered"), parent);
            return RegisterOutcome::AlreadyRegistered;
        }
        update = true;
    }

    // A registration the registry refused must not claim success; nothing of it is
    // stored, and whatever was registered before stays as it was.
    if (!writeRegistration(registry, false))
        return reportWriteFailed(bShowMessages, parent);

    if (bShowMessages)
        inform((update ? QStringLiteral("Updated version of plug-in registered as ")
                       : QStringLiteral("Plug-in registered as ")) +
                   Registration::ProgId,
               parent);
    SetHelpDirSetting(QDir::currentPath());
    return update ? RegisterOutcome::Updated : RegisterOutcome::Registered;
}

// Makes no version comparison, so it also overwrites an equal or newer registration, and it clears
// the key's former contents. It shows no boxes; the outcome is all the caller gets.
RegisterOutcome ReregisterPlugIn()
{
    CRegistry registry;
    // Has to be read before the write, which fills the default value and would make every run look
    // like an update.
    const bool wasRegistered = !registry.MachineSetting(Registration::Key, QString()).isEmpty();
    if (!writeRegistration(registry, true))
        return reportWriteFailed(false, nullptr);
    SetHelpDirSetting(QDir::currentPath());
    return wasRegistered ? RegisterOutcome::Updated : RegisterOutcome::Registered;
}

bool DeregisterPlugIn(bool bShowMessages, QWidget *parent)
{
    CRegistry registry;
    const bool deleted = registry.DeleteMachineKey(Registration::Key);
    if (bShowMessages) {
        if (deleted)
            inform(QStringLiteral("Plug-in ") + Registration::DisplayName +
                       QStringLiteral(" deregistered"),
                   parent);
        else
            inform(QStringLiteral("Plug-in ") + Registration::DisplayName +
                       QStringLiteral(" does not exisit in the Windows registery"),
                   parent);
    }
    return deleted;
}

// Returns 0 when the key was read or does not exist, and 2 when it exists but could not be opened.
// The help folder is printed in every case, as it is stored apart from the key.
int ShowRegistration(QTextStream &out)
{
    RegistryAccess &registry = RegistryAccess::current();
    out << "HKEY_LOCAL_MACHINE\\" << Registration::Key << '\n';
    RegistryKey key;
    const RegistryResult opened =
        registry.openKey(RegistryKey::rootKey(RegistryRoot::LocalMachine), Registration::Key, key);
    int status = 0;
    if (opened == RegistryResult::NotFound) {
        out << "  not registered\n";
    } else if (opened != RegistryResult::Ok) {
        out << "  cannot be read (error " << qint32(opened) << ")\n";
        status = 2;
    } else {
        QString name;
        RegistryValueInfo info;
        QByteArray data;
        int values = 0;
        // The enumeration stops at the first result that is not Ok, be it the end of the values or
        // an error.
        for (qint32 index = 0;
             registry.enumValue(key, index, name, info, data) == RegistryResult::Ok;
             ++index, ++values)
            out << "  " << (name.isEmpty() ? QStringLiteral("(default)") : name) << ": "
                << describeValue(info, data) << '\n';
        if (values == 0)
            out << "  no values\n";
        for (qint32 index = 0; registry.enumKey(key, index, name) == RegistryResult::Ok; ++index)
            out << "  subkey " << name << '\n';
    }
    const QString helpDir = HelpDirSetting();
    out << "Help folder (Quorvex, Help, Dir in " << HelpDirSettingFile()
        << "): " << (helpDir.isEmpty() ? QStringLiteral("not set") : helpDir) << '\n';
    out.flush();
    return status;
}

// Defined here, where fRegisterPlugIn is a complete type, because destroying a std::unique_ptr to
// it needs the full class.
StartUpResult::StartUpResult() = default;
StartUpResult::StartUpResult(StartUpResult &&) noexcept = default;
StartUpResult &StartUpResult::operator=(StartUpResult &&) noexcept = default;
StartUpResult::~StartUpResult() = default;

// COM passes this switch when it starts a local server for a client. It has to be a whole
// argument, in any case of letters.
bool IsServerStart(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("-Embedding"), Qt::CaseInsensitive) ||
           arguments.contains(QStringLiteral("/Embedding"), Qt::CaseInsensitive);
}

// The arguments must come without the program name, as the joined text is compared whole:
// "/RegPlugin" matches, while "/regplugin x" falls through to the window. The switches are tested
// before headless, so they work without a display. endPlugIn is used only when the window is
// created.
StartUpResult StartUp(const QStringList &arguments, std::function<void()> endPlugIn, bool headless)
{
    StartUpResult result;
    if (IsServerStart(arguments)) {
        result.mode = StartUpResult::Mode::ServeClass;
        return result;
    }

    const QString commandLine = TrimBlanks(arguments.join(u' ')).toLower();
    if (commandLine == u"/regplugin") {
        const RegisterOutcome outcome = ReregisterPlugIn();
        result.exitCode =
            outcome == RegisterOutcome::Registered || outcome == RegisterOutcome::Updated ? 0 : 1;
        if (result.exitCode != 0)
            QTextStream(stderr) << "vsd-plugin: the registration could not be written\n";
    } else if (commandLine == u"/deregplugin") {
        DeregisterPlugIn(false);
        // The exit code comes from looking for the key afterwards, not from the returned bool, so
        // it tells whether a registration is left.
        result.exitCode = registrationKeyExists() ? 1 : 0;
        if (result.exitCode != 0)
            QTextStream(stderr) << "vsd-plugin: the registration could not be removed\n";
    } else if (commandLine == u"--show-registration") {
        QTextStream out(stdout);
        result.exitCode = ShowRegistration(out);
    } else if (headless) {
        // Nobody could answer the window: say what it offers instead.
        QTextStream(stderr) << "vsd-plugin: there is no display for the register window.\n"
                               "  vsd-plugin /regplugin     registers the plug-in\n"
                               "  vsd-plugin /deregplugin   removes its registration\n";
        result.exitCode = 2;
    } else {
        result.mode = StartUpResult::Mode::RegisterWindow;
        result.window = std::make_unique<fRegisterPlugIn>(std::move(endPlugIn));
        result.window->show();
    }
    return result;
}
