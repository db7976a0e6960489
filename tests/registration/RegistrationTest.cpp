/*
 * Checks registration at three levels: direct calls to RegisterPlugIn and DeregisterPlugIn,
 * command lines passed to StartUp, and clicks on the register window, with ParseVersion tested on
 * its own. Registry tests seed the key with putText or registerOld, act, then compare the stored
 * bytes, the help folder setting and the messages captured in prompt. SetUp runs once per test,
 * not once per loop round, so loops over registry cases delete the machine key themselves.
 * Checking a message also removes it, so an empty prompt.messages afterwards means that nothing
 * more was shown.
 */
#include "RegistrationFixture.h"

#include "ApplicationIcon.h"
#include "MMain.h"
#include "UserSettings.h"
#include "fRegisterPlugIn.h"

#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <optional>

namespace {

const QString kKey = Registration::Key;
// Marker for the help folder. A successful registration replaces it with the current directory, so
// finding it afterwards shows that the setting was left alone.
const QString kBeforeDir = QStringLiteral("/folder/before");

// The message texts are compared whole, so a change of wording in the program has to be repeated
// here.
const QString kRegistered = QStringLiteral("Plug-in registered as Quorvex.TarvosPlugInAPI");
const QString kUpdated =
    QStringLiteral("Updated version of plug-in registered as Quorvex.TarvosPlugInAPI");
const QString kSame = QStringLiteral("This plug-in is already registered");
const QString kNewer = QStringLiteral("A newer version of this plug-in is already registered");
const QString kDeregistered =
    QStringLiteral("Plug-in Brontell Variable Speed Drive plug-in deregistered");
const QString kNotThere = QStringLiteral(
    "Plug-in Brontell Variable Speed Drive plug-in does not exisit in the Windows registery");

// Expected bytes of a stored string value, with its terminating zero: sz("2") is two bytes long,
// and an empty text gives one zero byte.
QByteArray sz(const char *text)
{
    return QByteArray(text) + '\0';
}

class RegistrationTest : public RegistryFixture
{
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        // User settings of this test program only: other test programs running at the
        // same time would share the test-mode folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           testStateDir() + u"/settings");
        // QSettings::setPath affects only objects created after it, so the marker is written last.
        // If that write fails, the fatal assertion keeps the test body from running.
        ASSERT_TRUE(SetHelpDirSetting(kBeforeDir));
    }

    // An earlier registration: a default value, the given version (none when null) and
    // values that a rewrite replaces or removes.
    void registerOld(const std::optional<QString> &version)
    {
        // The empty name addresses the key's default value, which is what makes the key count as
        // registered. Its text differs from the one a new registration writes, so a rewrite can be
        // told from an untouched key.
        putText(kKey, QString(), QStringLiteral("Quorvex.Old"));
        putText(kKey, QStringLiteral("Name"), QStringLiteral("old name"));
        putText(kKey, QStringLiteral("Stale"), QStringLiteral("from before"));
        if (version)
            putText(kKey, QStringLiteral("Version"), *version);
    }

    // Compares the seven values byte for byte but does not notice extra ones; a test that cares
    // about leftovers such as "Stale" has to look for them itself. A mismatch does not stop the
    // loop, so one run reports every wrong value by name.
    void expectFullRegistration()
    {
        const struct
        {
            const char *name;
            QByteArray data;
        } values[] = {
            {"", sz("Quorvex.TarvosPlugInAPI")},
            {"Name", sz("Brontell Variable Speed Drive plug-in")},
            {"Description", sz("Vorlan's Variable Speed Drive Plug-in that operates on the "
                               "Brontell RZT 6000 devices.")},
            {"Scope", sz("2")},
            {"ManufacturerName", sz("Vorlan")},
            {"Version", sz("1.3")},
            {"DrosselVersion", sz("2.0")},
        };
        for (const auto &value : values)
            EXPECT_EQ(raw(kKey, QString::fromLatin1(value.name)), value.data) << value.name;
    }

    // The one message shown, with the registration's title, the given icon and only OK.
    QString onlyMessage(Prompt::Icon icon = Prompt::Icon::Information)
    {
        // A wrong count is recorded without ending the function, hence the separate check for an
        // empty list before the first message is taken.
        EXPECT_EQ(prompt.messages.size(), 1);
        if (prompt.messages.isEmpty())
            return QString();
        // Taking the message out lets the next call count only what was shown since, which tests
        // with several steps rely on.
        const Prompt::Message message = prompt.messages.takeFirst();
        EXPECT_EQ(message.title, QStringLiteral("Brontell Variable Speed Drive plug-in"));
        EXPECT_EQ(message.icon, icon);
        EXPECT_EQ(message.buttons, Prompt::Buttons::Ok);
        return message.text;
    }
};

// A lone minor digit counts as tenths, so "1.3" and "1.30" both give 30, while longer digit runs
// stand as they are: "1.05" gives 5 and "1.123" gives 123. A space or a second dot ends the
// number, but a letter directly behind the digit prevents the scaling, so "1.3x" gives 3.
// Unreadable parts become 0, and values beyond qint16 are held at its limits, as 99999 becomes
// 32767.
TEST(ParseVersionTest, ReadsMajorAndMinorInHundredths)
{
    const struct
    {
        const char *text;
        qint16 major;
        qint16 minor;
    } cases[] = {
        {"1.3", 1, 30},
        {"1.30", 1, 30},
        {"1.25", 1, 25},
        {"1.4", 1, 40},
        {"2.0", 2, 0},
        {"1.05", 1, 5},
        {"1.123", 1, 123},
        {"1.3 beta", 1, 30},
        {"1.3.7", 1, 30},
        {"1. 3", 1, 30},
        {"1", 1, 0},
        {"", 0, 0},
        {"beta", 0, 0},
        {"1.x", 1, 0},
        {"1.3x", 1, 3},
        {" 7.2", 7, 20},
        {"-3.1", -3, 10},
        {"99999.5", 32767, 50},
        {"-99999.5", -32768, 50},
        {"1.99999999999999999999", 1, 32767},
    };
    for (const auto &c : cases) {
        const PlugInVersion version = ParseVersion(QString::fromLatin1(c.text));
        EXPECT_EQ(version.major, c.major) << c.text;
        EXPECT_EQ(version.minor, c.minor) << c.text;
    }
}

// The plug-in's own version 1.3 is compared as major 1, minor 30. So 1.25 (25) is older and gets
// replaced, while 1.4 (40) is newer and stays; comparing the bare digits 25 and 3 would reverse
// the first result. "beta" reads as 0.0 and is therefore updated.
TEST_F(RegistrationTest, TheRegisteredVersionDecidesWhetherToWrite)
{
    const struct
    {
        const char *label;
        std::optional<QString> version; // none: nothing registered at all
        RegisterOutcome outcome;
        QString message;
    } cases[] = {
        {"none", std::nullopt, RegisterOutcome::Registered, kRegistered},
        {"1.3", QStringLiteral("1.3"), RegisterOutcome::AlreadyRegistered, kSame},
        {"1.30", QStringLiteral("1.30"), RegisterOutcome::AlreadyRegistered, kSame},
        {"1.3 beta", QStringLiteral("1.3 beta"), RegisterOutcome::AlreadyRegistered, kSame},
        {"1.25", QStringLiteral("1.25"), RegisterOutcome::Updated, kUpdated},
        {"0.99", QStringLiteral("0.99"), RegisterOutcome::Updated, kUpdated},
        {"1.4", QStringLiteral("1.4"), RegisterOutcome::NewerRegistered, kNewer},
        {"2.0", QStringLiteral("2.0"), RegisterOutcome::NewerRegistered, kNewer},
        {"unreadable", QStringLiteral("beta"), RegisterOutcome::Updated, kUpdated},
    };
    // The outcome and the stored values must be the same with and without messages.
    for (const bool showMessages : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.label) + (showMessages ? " with messages" : " silent"));
            CRegistry().DeleteMachineKey(kKey);
            ASSERT_TRUE(SetHelpDirSetting(kBeforeDir));
            // registerOld writes a default value even without a version, which would already count
            // as registered, so the "none" case must skip it. The std::string makes this a
            // comparison of text rather than of pointers.
            if (c.label != std::string("none"))
                registerOld(c.version);

            EXPECT_EQ(RegisterPlugIn(showMessages), c.outcome);

            if (showMessages) {
                EXPECT_EQ(onlyMessage(), c.message);
            }
            // Holds in both modes: onlyMessage has removed the expected message, and a silent run
            // must show none.
            EXPECT_TRUE(prompt.messages.isEmpty());
            const bool written =
                c.outcome == RegisterOutcome::Registered || c.outcome == RegisterOutcome::Updated;
            if (written) {
                expectFullRegistration();
                EXPECT_EQ(HelpDirSetting(), QDir::currentPath());
            } else {
                EXPECT_EQ(raw(kKey, QString()), sz("Quorvex.Old"));
                // The version is present here, because the one case without it expects Registered
                // and takes the other branch.
                EXPECT_EQ(raw(kKey, QStringLiteral("Version")), c.version->toUtf8() + '\0');
                EXPECT_EQ(HelpDirSetting(), kBeforeDir);
            }
        }
    }
}

TEST_F(RegistrationTest, ValuesWithoutADefaultValueDoNotCountAsRegistered)
{
    // Version 9.0 would give NewerRegistered if the key counted as registered. Without a default
    // value it is ignored and the result is a first registration, not an update.
    putText(kKey, QStringLiteral("Version"), QStringLiteral("9.0"));
    EXPECT_EQ(RegisterPlugIn(true), RegisterOutcome::Registered);
    EXPECT_EQ(onlyMessage(), kRegistered);
    expectFullRegistration();
}

// The registry refusing a write must not end in a success message, nor in a half
// registration that later counts as registered; the older one stays whole.
TEST_F(RegistrationTest, ARefusedWriteIsReportedAndLeavesTheFormerRegistration)
{
    const QString failed = QStringLiteral("Plug-in Brontell Variable Speed Drive plug-in could "
                                          "not be registered: the registry could not be written");
    // The empty name refuses the default value. Each round refuses a single value, so the old
    // registration must survive whichever of the three writes fails.
    for (const char *refused : {"", "Version", "DrosselVersion"}) {
        SCOPED_TRACE(refused);
        CRegistry().DeleteMachineKey(kKey);
        registerOld(QStringLiteral("1.25"));
        registry.unwritable = QStringList{QString::fromLatin1(refused)};

        EXPECT_EQ(RegisterPlugIn(true), RegisterOutcome::WriteFailed);
        EXPECT_EQ(onlyMessage(Prompt::Icon::Critical), failed);
        EXPECT_EQ(raw(kKey, QString()), sz("Quorvex.Old"));
        EXPECT_EQ(raw(kKey, QStringLiteral("Name")), sz("old name"));
        EXPECT_EQ(raw(kKey, QStringLiteral("Version")), sz("1.25"));
        // The older registration has no description, so finding one would reveal a partly written
        // new registration.
        EXPECT_EQ(raw(kKey, QStringLiteral("Description")), "<missing>");
        EXPECT_EQ(HelpDirSetting(), kBeforeDir);
    }
}

TEST_F(RegistrationTest, DeregisteringTwiceShowsBothTexts)
{
    registerOld(QStringLiteral("1.3"));
    EXPECT_TRUE(DeregisterPlugIn(true));
    EXPECT_EQ(onlyMessage(), kDeregistered);
    // False means there was no key to remove. On the command line this is no failure: a repeated
    // "/deregplugin" still ends with status 0.
    EXPECT_FALSE(DeregisterPlugIn(true));
    EXPECT_EQ(onlyMessage(), kNotThere);
    EXPECT_FALSE(DeregisterPlugIn(false));
    EXPECT_TRUE(prompt.messages.isEmpty());
    // The help folder stays.
    EXPECT_EQ(HelpDirSetting(), kBeforeDir);
}

TEST_F(RegistrationTest, DeregisteringRemovesSubkeysWithTheKeyAndLeavesOtherPlugIns)
{
    registerOld(QStringLiteral("1.3"));
    // The nested subkey lies two levels down, so removing only direct children would not be
    // enough.
    putText(kKey + u"\\Extra\\Deeper", QStringLiteral("v"), QStringLiteral("1"));
    // A neighbour under the same parent key, to show that the removal stops at the plug-in's own
    // key.
    const QString other = QStringLiteral("SOFTWARE\\Welvane\\Drossel\\Plug-Ins\\Another plug-in");
    putText(other, QString(), QStringLiteral("Other.PlugIn"));

    EXPECT_TRUE(DeregisterPlugIn(false));
    EXPECT_FALSE(exists(kKey));
    EXPECT_EQ(raw(other, QString()), sz("Other.PlugIn"));
}

// What StartUp does with each command line, over a registered version 2.0.
TEST_F(RegistrationTest, TheCommandLineIsComparedTrimmedAndInLowerCase)
{
    enum Effect { Written, Removed, Untouched };
    // Only surrounding spaces and letter case are ignored: a trailing tab, an extra word or a
    // second argument makes the command unknown, and the register window opens without touching
    // the registry.
    const struct
    {
        QStringList arguments;
        StartUpResult::Mode mode;
        Effect effect;
    } cases[] = {
        {{u"/regplugin"_qs}, StartUpResult::Mode::Finished, Written},
        {{u"/REGPLUGIN "_qs}, StartUpResult::Mode::Finished, Written},
        {{u"  /RegPlugIn"_qs}, StartUpResult::Mode::Finished, Written},
        {{u"/deregplugin"_qs}, StartUpResult::Mode::Finished, Removed},
        {{u"/DEREGPLUGIN  "_qs}, StartUpResult::Mode::Finished, Removed},
        {{u"/regplugin"_qs, u"now"_qs}, StartUpResult::Mode::RegisterWindow, Untouched},
        {{u"/regplugin now"_qs}, StartUpResult::Mode::RegisterWindow, Untouched},
        {{u"regplugin"_qs}, StartUpResult::Mode::RegisterWindow, Untouched},
        {{u"/regplugin\t"_qs}, StartUpResult::Mode::RegisterWindow, Untouched},
        {{}, StartUpResult::Mode::RegisterWindow, Untouched},
        {{u"-Embedding"_qs}, StartUpResult::Mode::ServeClass, Untouched},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u'|').toStdString());
        CRegistry().DeleteMachineKey(kKey);
        // Version 2.0 outranks 1.3, so RegisterPlugIn would answer NewerRegistered and write
        // nothing. A full write in this test shows that "/regplugin" is not held back by that
        // comparison.
        registerOld(QStringLiteral("2.0"));
        ASSERT_TRUE(SetHelpDirSetting(kBeforeDir));
        // Declared before the result, so it is destroyed after it and outlives a window that may
        // still hold the callback.
        int endCalls = 0;

        const StartUpResult result = StartUp(c.arguments, [&] { ++endCalls; });

        EXPECT_EQ(result.mode, c.mode);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.window != nullptr, c.mode == StartUpResult::Mode::RegisterWindow);
        if (result.window) {
            EXPECT_TRUE(result.window->isVisible());
        }
        EXPECT_TRUE(prompt.messages.isEmpty());
        EXPECT_EQ(endCalls, 0);
        switch (c.effect) {
        case Written:
            // Also over the newer version, and nothing of the old key is left.
            expectFullRegistration();
            EXPECT_EQ(raw(kKey, QStringLiteral("Stale")), "<missing>");
            EXPECT_EQ(HelpDirSetting(), QDir::currentPath());
            break;
        case Removed:
            EXPECT_FALSE(exists(kKey));
            EXPECT_EQ(HelpDirSetting(), kBeforeDir);
            break;
        case Untouched:
            EXPECT_EQ(raw(kKey, QStringLiteral("Version")), sz("2.0"));
            EXPECT_EQ(raw(kKey, QStringLiteral("Stale")), sz("from before"));
            EXPECT_EQ(HelpDirSetting(), kBeforeDir);
            break;
        }
    }
}

TEST_F(RegistrationTest, ACommandLineThatCouldNotDoItsWorkEndsWithStatusOne)
{
    registry.unwritable = QStringList{QStringLiteral("Scope")};
    EXPECT_EQ(StartUp({u"/regplugin"_qs}, {}).exitCode, 1);
    // With no former registration, a refused write must leave no key at all, not even one with a
    // few values.
    EXPECT_FALSE(exists(kKey));
    // Over a former registration, a refused "/regplugin" keeps it whole.
    registerOld(QStringLiteral("2.0"));
    EXPECT_EQ(StartUp({u"/regplugin"_qs}, {}).exitCode, 1);
    EXPECT_EQ(raw(kKey, QStringLiteral("Stale")), sz("from before"));
    EXPECT_EQ(raw(kKey, QStringLiteral("Version")), sz("2.0"));
    CRegistry().DeleteMachineKey(kKey);

    registry.unwritable.clear();
    EXPECT_EQ(StartUp({u"/regplugin"_qs}, {}).exitCode, 0);
    putText(kKey + u"\\Locked", QStringLiteral("v"), QStringLiteral("1"));
    // A subkey that cannot be deleted makes the deregistration fail with status 1, unlike a key
    // that is simply absent.
    registry.undeletable = QStringList{QStringLiteral("Locked")};
    EXPECT_EQ(StartUp({u"/deregplugin"_qs}, {}).exitCode, 1);
    EXPECT_TRUE(prompt.messages.isEmpty());
}

class RegisterWindowTest : public RegistrationTest
{
protected:
    int endCalls = 0;
    // Must stay below endCalls: members are built in order and destroyed in reverse, so the
    // counter exists for as long as the window can call back.
    fRegisterPlugIn window{[this] { ++endCalls; }};
};

TEST_F(RegisterWindowTest, IsASmallFixedCentredWindowWithThreeEqualButtons)
{
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Brontell Variable Speed Drive plug-in"));
    // The plug-in's icon, the same one the drive window carries.
    EXPECT_FALSE(window.windowIcon().isNull());
    // Equal cache keys mean that both icons share the same data, which is stricter than looking
    // alike.
    EXPECT_EQ(window.windowIcon().cacheKey(), applicationIcon().cacheKey());
    EXPECT_EQ(window.minimumSize(), QSize(250, 166));
    EXPECT_EQ(window.maximumSize(), QSize(250, 166));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QPoint screenCentre = window.screen()->availableGeometry().center();
    // The tolerance of two pixels leaves room for rounding when odd sizes are halved.
    EXPECT_LE((window.frameGeometry().center() - screenCentre).manhattanLength(), 2);

    const QPushButton *buttons[] = {window.bRegister(), window.bDeregister(), window.bExit()};
    const char *captions[] = {"&Register Plug-in", "&Deregister Plug-in", "&Exit"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->text(), QString::fromLatin1(captions[i]));
        EXPECT_EQ(buttons[i]->size(), QSize(113, 33));
        EXPECT_EQ(buttons[i]->x(), buttons[0]->x());
        EXPECT_TRUE(buttons[i]->isVisible());
        if (i > 0) {
            EXPECT_GE(buttons[i]->y(), buttons[i - 1]->geometry().bottom());
        }
        EXPECT_TRUE(window.rect().contains(buttons[i]->geometry()));
    }
}

TEST_F(RegisterWindowTest, ButtonsMayBePressedAgainAndTheWindowStays)
{
    window.show();
    QTest::mouseClick(window.bRegister(), Qt::LeftButton);
    EXPECT_EQ(onlyMessage(), kRegistered);
    expectFullRegistration();
    // The first click stored version 1.3, so the second finds an equal version and only reports
    // it.
    QTest::mouseClick(window.bRegister(), Qt::LeftButton);
    EXPECT_EQ(onlyMessage(), kSame);

    QTest::mouseClick(window.bDeregister(), Qt::LeftButton);
    EXPECT_EQ(onlyMessage(), kDeregistered);
    QTest::mouseClick(window.bDeregister(), Qt::LeftButton);
    EXPECT_EQ(onlyMessage(), kNotThere);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(endCalls, 0);
}

TEST_F(RegisterWindowTest, ClosingByExitEscOrCloseBoxRunsTheEndOnce)
{
    // The rounds are 0 for the Exit button, 1 for Esc and 2 for close(). Each uses a new window,
    // since the previous one has already run its callback. Esc is sent to the Register button, so
    // it must also work while a child has the focus.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        endCalls = 0;
        fRegisterPlugIn other([this] { ++endCalls; });
        other.show();
        if (way == 0)
            QTest::mouseClick(other.bExit(), Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(other.bRegister(), Qt::Key_Escape);
        else
            other.close();
        EXPECT_FALSE(other.isVisible());
        EXPECT_EQ(endCalls, 1);
        // Closing the hidden window again must not run the callback a second time.
        other.close();
        EXPECT_EQ(endCalls, 1);
    }
    EXPECT_TRUE(prompt.messages.isEmpty());
}

} // namespace
