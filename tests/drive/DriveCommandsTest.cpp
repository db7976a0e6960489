/*
 * Checks the texts sent to a drive, the control word, the motor adaptation options and the search
 * for a configuration property by locator. The text helpers are called directly, while the options
 * and most searches run on the simulated network of NetsimFixture. A failing search step shows a
 * box through the prompt, and the scripted answer decides whether the search stops, repeats the
 * step or goes on. The last test uses the Hollow objects, which return empty references where a
 * real object is expected.
 */
#include "DriveCommands.h"
#include "FindConfigProperty.h"

#include "HollowObjects.h"
#include "NetsimFixture.h"

#include "PlatformError.h"
#include "Prompt.h"
#include "SimFaults.h"
#include "SimObjectServer.h"

#include <gtest/gtest.h>

namespace {

// The second argument of SwitchValueText picks the form: names such as ST_ON, or numbers such as
// "1,1 1". Speeds have one decimal with the locale's decimal sign.
TEST(DriveCommandTexts, SwitchesSpeedAndAdaptation)
{
    EXPECT_EQ(SwitchValueText(true, false), QStringLiteral("ST_ON"));
    EXPECT_EQ(SwitchValueText(false, false), QStringLiteral("ST_OFF"));
    EXPECT_EQ(SwitchValueText(true, true), QStringLiteral("1,1 1"));
    EXPECT_EQ(SwitchValueText(false, true), QStringLiteral("0,0 0"));
    EXPECT_EQ(SwitchLogText(true), QStringLiteral("ST_ON"));

    const QLocale c = QLocale::c();
    EXPECT_EQ(SpeedReferenceText(50, c), QStringLiteral("50.0"));
    EXPECT_EQ(SpeedReferenceText(0, c), QStringLiteral("0.0"));
    EXPECT_EQ(SpeedReferenceText(37.5, c), QStringLiteral("37.5"));
    EXPECT_EQ(SpeedReferenceText(100, c), QStringLiteral("100.0"));
    EXPECT_EQ(SpeedReferenceText(37.5, QLocale(QLocale::German)), QStringLiteral("37,5"));
    // German normally groups thousands, as in 1.234,5. The group sign must be left out of the text
    // sent.
    EXPECT_EQ(SpeedReferenceText(1234.5, QLocale(QLocale::German)), QStringLiteral("1234,5"));

    // The flag changes only the last number in the brackets, 1 or 2. The stamp is appended as
    // given.
    EXPECT_EQ(AmaCommand(false, QStringLiteral("1 00:00:00:00")),
              QStringLiteral("LN_LEARN_CURRENT 107 <0 0 0 1> 1 00:00:00:00"));
    EXPECT_EQ(AmaCommand(true, QStringLiteral("1 00:00:00:00")),
              QStringLiteral("LN_LEARN_CURRENT 107 <0 0 0 2> 1 00:00:00:00"));
}

// A field clears its bit only if it is exactly "0" once leading blanks are gone. In the mixed word
// below, "0" and " 0" clear bits 0 and 1, while "00", "x", the empty field, "0 " with its trailing
// blank and "-0" all leave their bits set.
TEST(ControlWord, OnlyAnExactZeroClearsABit)
{
    // Writes the parsed bits as one string with bit 0 leftmost, so the string reads in the same
    // order as the comma-separated word.
    const auto set = [](const QString &text) {
        QString bits;
        for (bool b : ParseControlWord(text))
            bits += b ? u'1' : u'0';
        return bits;
    };
    EXPECT_EQ(set(QStringLiteral("1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1")),
              QStringLiteral("1000000000000001"));
    // Short and empty words tick every missing bit.
    EXPECT_EQ(set(QStringLiteral("0,0,0")), QStringLiteral("0001111111111111"));
    EXPECT_EQ(set(QString()), QStringLiteral("1111111111111111"));
    // Blanks after a separator are trimmed; other texts count as set.
    EXPECT_EQ(set(QStringLiteral("0, 0,00,x,,0 ,-0")), QStringLiteral("0011111111111111"));

    ControlWordBits bits{};
    bits[0] = bits[10] = bits[15] = true;
    EXPECT_EQ(FormatControlWord(bits), QStringLiteral("1,0,0,0,0,0,0,0,0,0,1,0,0,0,0,1"));
    // Formatting and parsing must undo each other, or a word would change just by being read and
    // written back.
    EXPECT_EQ(FormatControlWord(ParseControlWord(FormatControlWord(bits))),
              FormatControlWord(bits));
}

TEST(AmaOptions, KeptAsDeviceRecordsAndReadExactly)
{
    NetsimFixture net(QStringLiteral("amaoptions"));
    const Ref<AppDevice> device = net.device(QStringLiteral("RZT1"));
    auto records = device->DeviceRecords();
    // The records must exist before the options are used: the setters here fill in records and are
    // not asked to create them.
    records->Add(AmaOptions::kSingleMotorKey);
    records->Add(AmaOptions::kUseFilterKey);
    EXPECT_FALSE(SingleMotor(device));
    setSingleMotor(device, true);
    EXPECT_TRUE(SingleMotor(device));
    EXPECT_EQ(records->Item(AmaOptions::kSingleMotorKey)->value(), QStringLiteral("SingleMotor"));
    EXPECT_FALSE(UseFilter(device));
    // The text differs from the one the setter writes only in letter case, and the option still
    // reads as off.
    records->Item(AmaOptions::kUseFilterKey)->setValue(QStringLiteral("usefilter"));
    EXPECT_FALSE(UseFilter(device)) << "case counts";
    setUseFilter(device, true);
    EXPECT_TRUE(UseFilter(device));
    setSingleMotor(device, false);
    // Switching an option off empties the record's value but keeps the record, so it can be
    // switched on again.
    EXPECT_EQ(records->Item(AmaOptions::kSingleMotorKey)->value(), QString());

    // A device without the records fails to the caller.
    EXPECT_THROW(SingleMotor(net.device(QStringLiteral("QX1"))), PlatformError);
    // An empty device reference must raise the same error type as a missing record, so callers
    // need only one handler.
    EXPECT_THROW(SingleMotor(nullptr), PlatformError);
}

// Installs its scripted prompt as the current one for as long as it lives. The destructor takes it
// out again, because the prompt is a member and the global pointer would otherwise dangle.
struct LocatorFixture
{
    LocatorFixture() { Prompt::setCurrent(&prompt); }
    ~LocatorFixture() { Prompt::setCurrent(nullptr); }
    Ref<ConfigProperty> find(const QString &device, const QString &locator)
    {
        // The device and the block are looked up by the same name, so a locator without a prefix
        // and one with "F:" or "N:" start from the same drive.
        return FindConfigProperty(locator, net.device(device), net.block(device), prompt);
    }
    NetsimFixture net{QStringLiteral("locator")};
    ScriptedPrompt prompt;
};

TEST(FindConfigProperty, ThreeFormsFindByTypeNumbers)
{
    LocatorFixture f;
    // The same type numbers 0:49 give nciMaxSendT through block 1 here, and SCPTmaxSndT through
    // the plain form on the other drive.
    const Ref<ConfigProperty> qx = f.find(QStringLiteral("QX1"), QStringLiteral("F:1/C:0:49"));
    ASSERT_TRUE(qx);
    EXPECT_EQ(qx->name(), QStringLiteral("nciMaxSendT"));
    const Ref<ConfigProperty> rzt = f.find(QStringLiteral("RZT1"), QStringLiteral("C:0:49"));
    ASSERT_TRUE(rzt);
    EXPECT_EQ(rzt->name(), QStringLiteral("SCPTmaxSndT"));
    // No such type: no result and no box.
    EXPECT_FALSE(f.find(QStringLiteral("QX1"), QStringLiteral("F:1/C:0:50")));
    // "049" equals 49 as a number but does not match, so the type is compared as text.
    EXPECT_FALSE(f.find(QStringLiteral("QX1"), QStringLiteral("F:1/C:0:049")));
    EXPECT_TRUE(f.prompt.messages.isEmpty());
}

TEST(FindConfigProperty, VariableFormLooksInTheVariablesProperties)
{
    LocatorFixture f;
    // The demo drives' variables carry no properties: the variable is reached, nothing
    // matches, and nothing is asked; a variable number that does not exist is asked.
    EXPECT_FALSE(f.find(QStringLiteral("RZT1"), QStringLiteral("N:1/C:0:49")));
    EXPECT_TRUE(f.prompt.messages.isEmpty());
    EXPECT_FALSE(f.find(QStringLiteral("RZT1"), QStringLiteral("N:9999/C:0:49")));
    // One box only: with no answer queued the prompt answers Abort, which ends the search at the
    // failed step.
    EXPECT_EQ(f.prompt.messages.size(), 1);
}

TEST(FindConfigProperty, FailedStepsAskAbortRetryIgnore)
{
    LocatorFixture f;
    // Unknown kind: the search has no collection; Abort (the default) ends it.
    EXPECT_FALSE(f.find(QStringLiteral("QX1"), QStringLiteral("X:1/C:0:49")));
    ASSERT_EQ(f.prompt.messages.size(), 1);
    EXPECT_EQ(f.prompt.messages[0].buttons, Prompt::Buttons::AbortRetryIgnore);
    EXPECT_EQ(f.prompt.messages[0].icon, Prompt::Icon::Critical);
    EXPECT_EQ(f.prompt.messages[0].title, QStringLiteral("Variable Speed Drive plug-in"));
    // The box text ends with a blank and the error number, so the number can be checked without
    // fixing the wording before it.
    EXPECT_TRUE(f.prompt.messages[0].text.endsWith(u" 91"))
        << f.prompt.messages[0].text.toStdString();

    // A block number that is no number: each later step fails in turn when ignored.
    f.prompt.messages.clear();
    // Three queued answers for three failing steps. Ignoring the first leaves the next step
    // without the object it needs, so it fails too.
    for (int i = 0; i < 3; ++i)
        f.prompt.queueAnswer(Prompt::Answer::Ignore);
    EXPECT_FALSE(f.find(QStringLiteral("QX1"), QStringLiteral("F:one/C:0:49")));
    EXPECT_EQ(f.prompt.messages.size(), 3);
    EXPECT_TRUE(f.prompt.messages[0].text.endsWith(u" 13"));

    // Retry runs the failed step again.
    f.prompt.messages.clear();
    // Both objects are fetched before the fault is set. It fires only once, and a lookup made by
    // the fixture could use it up before the search starts.
    const Ref<AppDevice> qx = f.net.device(QStringLiteral("QX1"));
    const Ref<FendixObject> qxBlock = f.net.block(QStringLiteral("QX1"));
    simFaultsOf(*f.net.server)
        ->failCall(QStringLiteral("Drives/QX1"), SimFaults::Call::Lookup, 777,
                   QStringLiteral("Lookup failed"), 1);
    // The first lookup fails and shows the box. Retry repeats it with the fault used up, so the
    // search succeeds after exactly one box.
    f.prompt.queueAnswer(Prompt::Answer::Retry);
    EXPECT_TRUE(FindConfigProperty(QStringLiteral("F:1/C:0:49"), qx, qxBlock, f.prompt));
    ASSERT_EQ(f.prompt.messages.size(), 1);
    EXPECT_EQ(f.prompt.messages[0].text, QStringLiteral("Lookup failed 777"));

    // A block that does not exist.
    f.prompt.messages.clear();
    // The block number is larger than a 32-bit integer can hold. It must end in a box like any
    // other failed step.
    EXPECT_FALSE(f.find(QStringLiteral("QX1"), QStringLiteral("F:99999999999/C:0:49")));
    EXPECT_EQ(f.prompt.messages.size(), 1);
}

TEST(FindConfigProperty, AnObjectServerThatGivesNoObjectFailsTheStep)
{
    ScriptedPrompt prompt;
    // The argument true gives the device an interface, but that interface has no block collection
    // and lists one property that it returns as empty.
    const auto device = std::make_shared<Hollow::Device>(true);
    const auto block = std::make_shared<Hollow::Block>();
    // A block without variables, a property listed but not produced, a device without
    // an interface: each is a failed step with its box, never a call through nothing.
    for (const QString &locator :
         {QStringLiteral("N:1/C:0:49"), QStringLiteral("C:0:49"), QStringLiteral("F:1/C:0:49")}) {
        prompt.messages.clear();
        EXPECT_FALSE(FindConfigProperty(locator, device, block, prompt)) << locator.toStdString();
        ASSERT_FALSE(prompt.messages.isEmpty()) << locator.toStdString();
        EXPECT_TRUE(prompt.messages[0].text.endsWith(u" 91"))
            << prompt.messages[0].text.toStdString();
    }
    prompt.messages.clear();
    // Without an interface the plain form fails at its first step, and the default Abort keeps it
    // to one box.
    EXPECT_FALSE(FindConfigProperty(QStringLiteral("C:0:49"),
                                    std::make_shared<Hollow::Device>(false), block, prompt));
    EXPECT_EQ(prompt.messages.size(), 1);
}

} // namespace
