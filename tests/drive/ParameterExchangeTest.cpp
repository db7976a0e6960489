/*
 * Checks how parameters are read from and written to a simulated drive through one command
 * variable and one response variable. A read sends a command, waits on the simulated clock and
 * looks at the response until the index in it matches or the looks run out. ExchangeFixture wires
 * this up, with a wrapper that counts looks and a report that collects the rows shown to the user.
 * Faults set on the simulated server make the drive stay silent, answer wrongly or reject a call.
 */
#include "ParameterExchange.h"

#include "NetsimFixture.h"
#include "RecordingReport.h"

#include "SimFaults.h"
#include "SimObjectServer.h"

#include <gtest/gtest.h>

#include <QObject>

namespace {

// Passes every call on to a variable and counts the reads of its value.
class CountingVariable final : public NetworkVariable
{
public:
    // The wrapped variable must not be empty, since every method calls through it unchecked.
    explicit CountingVariable(Ref<NetworkVariable> inner)
        : m_inner(std::move(inner))
    {
    }
    qint16 objectClass() const override { return m_inner->objectClass(); }
    QString name() const override { return m_inner->name(); }
    Ref<PlatformObject> Parent() const override { return m_inner->Parent(); }
    Direction direction() const override { return m_inner->direction(); }
    QString value() const override
    {
        // Counted before the value is fetched, so a read that fails still counts as a look.
        ++reads;
        return m_inner->value();
    }
    void setValue(const QString &text) override { m_inner->setValue(text); }
    qint32 updateTag() const override { return m_inner->updateTag(); }
    void setUpdateTag(qint32 tag) override { m_inner->setUpdateTag(tag); }
    bool tagChanging() const override { return m_inner->tagChanging(); }
    void setTagChanging(bool changing) override { m_inner->setTagChanging(changing); }
    bool bitFieldOption() const override { return m_inner->bitFieldOption(); }
    void setBitFieldOption(bool on) override { m_inner->setBitFieldOption(on); }
    Ref<Collection<ConfigProperty>> ConfigProperties() const override
    {
        return m_inner->ConfigProperties();
    }

    // Mutable because value() is const. Tests set it back to 0 to count the looks of a single
    // read.
    mutable int reads = 0;

private:
    Ref<NetworkVariable> m_inner;
};

// A fixed time stamp, so that rows containing it can be compared as whole texts.
const QString kStamp = QStringLiteral("14 09:30:00:00");

// An exchange with the simulated drive `device` of the demo network.
struct ExchangeFixture
{
    // The exchange gets functions instead of the variables themselves, and these return the
    // members as they are at the time of the call. A test can therefore empty `command` later and
    // the exchange sees it.
    explicit ExchangeFixture(const QString &deviceName = QStringLiteral("RZT1"))
        : device(deviceName)
        , net(QStringLiteral("exchange"))
        , command(net.driveVariable(device, QStringLiteral("nviParamCmd")))
        , response(std::make_shared<CountingVariable>(
              net.driveVariable(device, QStringLiteral("nvoParamResp"))))
        , exchange(
              report, [this] { return command; }, [this] { return response; })
    {
        exchange.setStampSource([] { return kStamp; });
    }
    SimFaults &faults() { return *simFaultsOf(*net.server); }
    QString drivePath() const { return QStringLiteral("Drives/") + device; }

    // Members are built in this order: the variables need the network and the device name, and the
    // exchange needs the report. Moving one changes what its initializer can use.
    QString device;
    NetsimFixture net;
    RecordingReport report;
    Ref<NetworkVariable> command;
    // Held by its own type and not as a plain variable reference, so that tests can reach the
    // counter.
    std::shared_ptr<CountingVariable> response;
    ParameterExchange exchange;
};

TEST(ParameterExchange, ReadSendsOneCommandAndTakesTheFirstMatchingAnswer)
{
    ExchangeFixture f;
    const quint64 start = f.net.clock.elapsed();
    EXPECT_EQ(f.exchange.ReadParameter(QStringLiteral("102")), QStringLiteral("750"));
    EXPECT_EQ(f.report.rows,
              (QStringList{QStringLiteral("REQ 102 = LN_RECALL 102 <0 0 0 0> 0 0:0:0:0"),
                           QStringLiteral("OK OK")}));
    EXPECT_EQ(f.response->reads, 1);
    // The first look comes 100 ms after the command, and a match there ends the read at once.
    EXPECT_EQ(f.net.clock.elapsed() - start, 100u);
}

TEST(ParameterExchange, AnIndexTheDriveWritesOtherwiseGetsNoAnswer)
{
    // The drive answers "102" for "0102"; the texts differ, so no answer counts.
    ExchangeFixture f;
    const quint64 start = f.net.clock.elapsed();
    EXPECT_EQ(f.exchange.ReadParameter(QStringLiteral("0102")), QString());
    EXPECT_EQ(f.response->reads, 3);
    // A match at the first look takes 100 ms; with no match the read goes through all three looks
    // and ends at 400 ms.
    EXPECT_EQ(f.net.clock.elapsed() - start, 400u);
    EXPECT_EQ(f.report.rows.size(), 2) << "no answer is no error";
}

TEST(ParameterExchange, AnswersForAnEarlierIndexAreIgnoredAndAKeptAnswerIsTaken)
{
    ExchangeFixture f;
    ASSERT_EQ(f.exchange.ReadParameter(QStringLiteral("103")), QStringLiteral("400"));
    // The drive now stays silent, so the response variable keeps the answer for 103 and the read
    // of 104 must not take it.
    f.faults().setDriveFault(f.drivePath(), SimFaults::DriveFault::NoAnswer);
    EXPECT_EQ(f.exchange.ReadParameter(QStringLiteral("104")), QString());
    // The variable still holds the answer for 103, which is the right one for 103.
    EXPECT_EQ(f.exchange.ReadParameter(QStringLiteral("103")), QStringLiteral("400"));

    f.faults().setDriveFault(f.drivePath(), SimFaults::DriveFault::WrongIndex);
    // Restarts the count, so the 3 below covers only the read of 105.
    f.response->reads = 0;
    EXPECT_EQ(f.exchange.ReadParameter(QStringLiteral("105")), QString());
    EXPECT_EQ(f.response->reads, 3);
}

// The window's read, which pauses between its steps, and the tools' read, whose steps
// run on the clock, are the same read: same rows, looks at the answer and time taken.
TEST(ParameterExchange, PausedAndScheduledReadsTakeTheSameSteps)
{
    using Fault = SimFaults::DriveFault;
    // One row per case: the index asked for, the drive's fault, the expected value, the number of
    // looks and the simulated time in milliseconds.
    const struct
    {
        const char *index;
        Fault fault;
        const char *value;
        int looks;
        quint64 ms;
    } cases[] = {
        {"102", Fault::None, "750", 1, 100},
        // Answers for another index are never taken: three looks, then the last wait.
        {"0102", Fault::None, "", 3, 400},
        {"105", Fault::WrongIndex, "", 3, 400},
        {"105", Fault::NoAnswer, "", 3, 400},
        {"104", Fault::Garbage, "?", 1, 100},
    };
    for (const auto &c : cases) {
        const QString index = QString::fromLatin1(c.index);
        QList<QStringList> rowsOfBoth;
        for (const bool scheduled : {false, true}) {
            SCOPED_TRACE(std::string(c.index) + (scheduled ? " scheduled" : " paused"));
            // A fresh fixture for each way of reading, so an answer, row or count left by the
            // paused read cannot affect the scheduled one.
            ExchangeFixture f;
            f.faults().setDriveFault(f.drivePath(), c.fault);
            const quint64 start = f.net.clock.elapsed();
            ParameterExchange::ReadResult result;
            quint64 ended = 0;
            if (scheduled) {
                // The scheduled read lives only as long as this object, so it must stay in scope
                // until the callback has run.
                QObject context;
                bool done = false;
                f.exchange.readAsync(index, QStringLiteral("P"), &context,
                                     [&](const ParameterExchange::ReadResult &r) {
                                         result = r;
                                         // The end time is taken inside the callback, because the
                                         // loop below notices the end only after its step.
                                         ended = f.net.clock.elapsed();
                                         done = true;
                                     });
                EXPECT_EQ(f.report.rows.size(), 2) << "the command goes out at once";
                // Steps of 1 ms keep the measured time exact. The limit of 1000 is well above the
                // longest read of 400 ms and turns a callback that never comes into a failure
                // instead of a hang.
                for (int ms = 0; !done && ms < 1000; ++ms)
                    f.net.run(1);
                ASSERT_TRUE(done);
            } else {
                result = f.exchange.read(index, QStringLiteral("P"));
                ended = f.net.clock.elapsed();
            }
            EXPECT_EQ(result.value, QString::fromLatin1(c.value));
            EXPECT_FALSE(result.failed);
            EXPECT_EQ(f.response->reads, c.looks);
            EXPECT_EQ(ended - start, c.ms);
            rowsOfBoth.append(f.report.rows);
        }
        // Each list holds the paused rows first and the scheduled rows last, so this compares the
        // two ways for the same index.
        EXPECT_EQ(rowsOfBoth.first(), rowsOfBoth.last()) << c.index;
    }
}

TEST(ParameterExchange, AScheduledReadEndsWithItsContext)
{
    ExchangeFixture f;
    f.faults().setDriveFault(f.drivePath(), SimFaults::DriveFault::NoAnswer);
    bool done = false;
    {
        QObject context;
        f.exchange.readAsync(QStringLiteral("102"), QStringLiteral("102"), &context,
                             [&done](const ParameterExchange::ReadResult &) { done = true; });
        // 150 ms lies after the first look at 100 ms and before the second, so the context goes
        // away in the middle of the read.
        f.net.run(150);
        EXPECT_EQ(f.response->reads, 1);
    }
    // Far longer than the 400 ms a silent read takes, so a step still scheduled would have shown
    // up by now.
    f.net.run(1000);
    EXPECT_FALSE(done);
    EXPECT_EQ(f.response->reads, 1) << "no look after the context went";
}

TEST(ParameterExchange, AReadThatEndedTakesNoFurtherStep)
{
    ExchangeFixture f;
    f.faults().failCall(f.drivePath(), SimFaults::Call::ValueWrite, 4242,
                        QStringLiteral("The device did not take the value"), 1);
    ParameterExchange::ReadSteps steps(f.exchange, QStringLiteral("102"), QStringLiteral("102"));
    // An empty result from next() means that there is no further step to wait for.
    EXPECT_EQ(steps.next(), std::nullopt);
    EXPECT_TRUE(steps.result().failed);
    const QStringList rows = f.report.rows;
    // The fault was set for one call only. If this call sent the command again, it would succeed
    // and add rows, which the last check would catch.
    EXPECT_EQ(steps.next(), std::nullopt);
    EXPECT_EQ(f.response->reads, 0) << "no look at an answer to a command that did not go out";
    EXPECT_EQ(f.report.rows, rows);
}

TEST(ParameterExchange, AGarbageAnswerGivesAQuestionMarkWithAnErrorRow)
{
    ExchangeFixture f;
    f.faults().setDriveFault(f.drivePath(), SimFaults::DriveFault::Garbage);
    // The second argument is the name shown in the row. The command itself still carries the index
    // 104.
    const ParameterExchange::ReadResult result =
        f.exchange.read(QStringLiteral("104"), QStringLiteral("Motor Frequency (Hz)"));
    EXPECT_EQ(result.value, QStringLiteral("?"));
    // The value "?" alone does not tell a garbled answer from a failed call; `failed` does.
    EXPECT_FALSE(result.failed) << "an answer came, it only could not be read";
    ASSERT_EQ(f.report.rows.size(), 3);
    EXPECT_EQ(f.report.rows[0],
              QStringLiteral("REQ Motor Frequency (Hz) = LN_RECALL 104 <0 0 0 0> 0 0:0:0:0"));
    EXPECT_TRUE(f.report.rows[2].startsWith(u"ERR Type mismatch"))
        << f.report.rows[2].toStdString();
    EXPECT_EQ(f.response->reads, 1);
}

TEST(ParameterExchange, FailedCallsAndEmptyHandlesGiveQuestionMarkOrFalse)
{
    ExchangeFixture f;
    // Set for two calls: the read uses up the first and the write below the second.
    f.faults().failCall(f.drivePath(), SimFaults::Call::ValueWrite, 4242,
                        QStringLiteral("The device did not take the value"), 2);
    const ParameterExchange::ReadResult read =
        f.exchange.read(QStringLiteral("102"), QStringLiteral("102"));
    EXPECT_EQ(read.value, QStringLiteral("?"));
    EXPECT_TRUE(read.failed);
    EXPECT_FALSE(f.exchange.WriteParameter(QStringLiteral("102"), QStringLiteral("1")));
    EXPECT_EQ(f.report.rows.mid(1, 1),
              QStringList{QStringLiteral("ERR The device did not take the value")});
    EXPECT_EQ(f.report.rows.last(), QStringLiteral("ERR The device did not take the value"));

    // This time the command goes out and the look at the answer fails, which also gives "?" and an
    // error row.
    f.faults().failCall(f.drivePath(), SimFaults::Call::ValueRead, 4243, QStringLiteral("No read"),
                        1);
    EXPECT_EQ(f.exchange.ReadParameter(QStringLiteral("102")), QStringLiteral("?"));
    EXPECT_EQ(f.report.rows.last(), QStringLiteral("ERR No read"));

    // Stands for a variable that could not be found. The exchange asks for it at each call, so the
    // next one gets an empty reference.
    f.command.reset();
    f.report.rows.clear();
    EXPECT_FALSE(f.exchange.StoreData());
    EXPECT_EQ(f.report.rows.size(), 2);
    // The error row must name the missing variable, since the user has nothing else to go by.
    EXPECT_TRUE(f.report.rows.last().contains(u"nviParamCmd"))
        << f.report.rows.last().toStdString();
}

TEST(ParameterExchange, OverflowAndQuestionMarkAreRefusedWithoutSending)
{
    ExchangeFixture f;
    const QString before = f.command->value();
    // 2147483648 is one more than the largest signed 32-bit value, 2147483647. It is refused with
    // a single error row and no request row.
    EXPECT_FALSE(f.exchange.WriteParameter(QStringLiteral("102"), QStringLiteral("2147483648")));
    ASSERT_EQ(f.report.rows.size(), 1);
    EXPECT_TRUE(f.report.rows[0].startsWith(u"ERR Overflow"));

    // Texts that would go out as 0: the rows show them as typed, nothing is sent.
    const struct
    {
        const char16_t *typed;
        const char16_t *reason;
    } refused[] = {{u" ? ", u"is not a value of the drive"},
                   {u"?500", u"is not a value of the drive"},
                   {u"", u"is not a number"},
                   {u"abc", u"is not a number"},
                   {u"&H", u"is not a number"}};
    for (const auto &c : refused) {
        const QString typed = QString::fromUtf16(c.typed);
        // Cleared for each text, so the row positions checked below start at 0.
        f.report.rows.clear();
        EXPECT_FALSE(f.exchange.write(QStringLiteral("102"), typed,
                                      QStringLiteral("Motor Power (0.01 KW)")));
        EXPECT_EQ(f.report.rows,
                  (QStringList{QStringLiteral("REQ Motor Power (0.01 KW) = ") + typed,
                               QStringLiteral("ERR No value to write: \"") + typed +
                                   QStringLiteral("\" ") + QString::fromUtf16(c.reason)}));
        EXPECT_FALSE(f.exchange.WriteParameter(QStringLiteral("206"), typed));
        // The first write left rows 0 and 1, so this request is row 2. Here the index stands in
        // for the name.
        EXPECT_EQ(f.report.rows.value(2), QStringLiteral("REQ 206 = ") + typed);
        EXPECT_EQ(f.command->value(), before);
    }
    // The drive still has its first value for 102, so none of the refused texts reached it.
    EXPECT_EQ(f.exchange.ReadParameter(QStringLiteral("102")), QStringLiteral("750"));
}

// The parameter is the name of the drive to test, which the fixture looks up in the demo network.
class ExchangeFamily : public ::testing::TestWithParam<const char16_t *>
{
};

TEST_P(ExchangeFamily, WrittenValuesSurviveADeviceResetOnlyWhenStored)
{
    ExchangeFixture f(QString::fromUtf16(GetParam()));
    // One parameter is written before StoreData and one after it. Their numbers differ between the
    // two drive families.
    const QString stored =
        f.device.startsWith(u"QX") ? QStringLiteral("120") : QStringLiteral("102");
    const QString lost = f.device.startsWith(u"QX") ? QStringLiteral("122") : QStringLiteral("103");
    ASSERT_TRUE(f.exchange.WriteParameter(stored, QStringLiteral("12345")));
    // The value goes out as hexadecimal bytes, high byte first: 12345 is 0x3039, hence 30 39.
    EXPECT_EQ(f.report.rows[0], QStringLiteral("REQ LN_LEARN_CURRENT ") + stored +
                                    QStringLiteral(" <0 0 30 39> 14 09:30:00:00"));
    ASSERT_TRUE(f.exchange.StoreData());
    EXPECT_EQ(f.report.rows[2],
              QStringLiteral("REQ StoreData = LN_LEARN_CURRENT 971 <0 0 0 1> 14 09:30:00:00"));
    // Written after the store, so the drive holds 230 only until it is reset.
    ASSERT_TRUE(f.exchange.write(lost, QStringLiteral("230"), QStringLiteral("Motor Voltage (V)")));
    EXPECT_EQ(f.exchange.ReadParameter(lost), QStringLiteral("230"));

    f.net.device(f.device)->reset();
    EXPECT_EQ(f.exchange.ReadParameter(stored), QStringLiteral("12345"));
    // Back to 400 and not 230, while the stored 12345 above survived the same reset.
    EXPECT_EQ(f.exchange.ReadParameter(lost), QStringLiteral("400"));
}

// The names begin with RZ and QX, so both branches of the parameter choice above are run.
INSTANTIATE_TEST_SUITE_P(BothFamilies, ExchangeFamily, ::testing::Values(u"RZT1", u"QX1"));

} // namespace
