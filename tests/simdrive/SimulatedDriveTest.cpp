/*
 * Runs SimulatedDrive through its network variables and checks what it shows in return: output
 * texts, status words and parameter answers. Most tests run once for each of the two families; the
 * fixture's helpers hide the different switch texts and parameter numbers. Time is virtual, so
 * ramps, answer delays, time-outs and resends happen while a test advances the clock. A typical
 * test writes inputs, advances the clock and then reads the drive or the recorded updates. The
 * drive must be created while the scoped clock is in place.
 */
#include "TestSupport.h"

#include "Clock.h"
#include "DriveTexts.h"
#include "ParameterList.h"
#include "PlatformError.h"
#include "SimulatedDrive.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using namespace Qt::StringLiterals;
using Family = SimulatedDrive::Family;
using Word = SimulatedDrive::Word;

// Bits of the words that the tests look at.
constexpr int DrvRunning = 13, DrvAlarm = 15;
constexpr int StDriveReady = 1, StInterlock = 2, StAlarm = 3, StAtReference = 8, StRunning = 11;
constexpr int W2AmaDone = 4, W2AmaRunning = 5, W2Ramping = 7, W2AtReference = 9,
              W2NoPermission = 15;

// The family is the test parameter. Tests use on(), off() and param() rather than literal texts
// and numbers, so that one body fits both families.
class DriveTest : public ::testing::TestWithParam<Family>
{
protected:
    // The recorder is connected after the drive is built, so updates holds nothing that was sent
    // during construction. Each entry gets the virtual tick at which it was sent, which the
    // heartbeat test uses to measure gaps.
    void SetUp() override
    {
        drive = std::make_unique<SimulatedDrive>(GetParam());
        QObject::connect(drive.get(), &SimulatedDrive::valueChanged,
                         [this](const QString &name, const QString &text) {
                             updates.append({name, text, clock.tick()});
                         });
    }

    bool qx() const { return GetParam() == Family::QX; }
    // The families do not take each other's form: a QX drive refuses ST_ON and an RZT drive
    // refuses 1,1 1.
    QString on() const { return qx() ? u"1,1 1"_s : u"ST_ON"_s; }
    QString off() const { return qx() ? u"0,0 0"_s : u"ST_OFF"_s; }
    // Maps a row, 0 to 9, to the parameter number of the family under test; row 0 is 102 on RZT
    // and 120 on QX.
    int param(int row) const { return SimulatedDrive::rowParameter(GetParam(), row); }

    // A refused text makes writeInput throw, and the exception is not caught here. Tests that
    // expect a refusal must catch it themselves.
    void write(const QString &name, const QString &text) { drive->writeInput(name, text); }
    void start() { write(u"nviStartStop"_s, on()); }
    void stop() { write(u"nviStartStop"_s, off()); }
    // The reset already takes effect with the on text; the off text puts the input back to rest
    // for the next reset.
    void faultReset()
    {
        write(u"nviResetFault"_s, on());
        write(u"nviResetFault"_s, off());
    }
    // Sends a parameter write without waiting. learn(971, 1) sends LN_LEARN_CURRENT 971 <0 0 0 1>
    // 14 09:30:00:00. An accepted write gets no answer, while a refused one is answered after the
    // answer delay, so the caller must advance the clock to see it.
    void learn(int index, qint32 value)
    {
        write(u"nviParamCmd"_s, u"LN_LEARN_CURRENT " + QString::number(index) + u" <" +
                                    DriveTexts::valueBytes(value) + u"> 14 09:30:00:00");
    }
    // The index is a text so that a test can also send one with a leading zero.
    void sendRecall(const QString &index)
    {
        write(u"nviParamCmd"_s, u"LN_RECALL " + index + u" <0 0 0 0> 0 0:0:0:0");
    }
    // A read as the plug-in makes it: the command, then the answer after the delay.
    QString recall(int index)
    {
        sendRecall(QString::number(index));
        clock.advance(quint32(drive->answerDelay()));
        // If no answer came, this is still the text of an earlier one. A caller that must tell
        // them apart has to look at the index or count the updates.
        return drive->value(u"nvoParamResp"_s);
    }

    struct Answer
    {
        int index;
        qint32 value;
    };
    // The answer form: learn mode, index, four value bytes in <>, day and time. The
    // bytes, joined as the plug-in joins them, must give the same value as the bytes.
    static std::optional<Answer> parseAnswer(const QString &text)
    {
        // LN_REFUSED does not match, so a refusal counts as no answer here. The day runs from 1 to
        // 31 without a leading zero, and the last time field must be 00.
        static const QRegularExpression form(
            uR"(^LN_RECALL (\d+) <([0-9A-F]{1,2}) ([0-9A-F]{1,2}) ([0-9A-F]{1,2}) ([0-9A-F]{1,2})> ([1-9]|[12]\d|3[01]) \d\d:\d\d:\d\d:00$)"_s);
        const QRegularExpressionMatch match = form.match(text);
        if (!match.hasMatch())
            return std::nullopt;
        // The captures come high byte first. For <0 0 1 F4> the shifts give 0x1F4, which is 500,
        // and the joined digits 001F4 give the same. An unpadded <0 0 1 4> would give 0x104 by
        // bytes but 0x14 joined, and the check below would fail.
        quint32 bytes = 0;
        QString joined;
        for (int i = 2; i <= 5; ++i) {
            bytes = (bytes << 8) | match.captured(i).toUInt(nullptr, 16);
            joined += match.captured(i);
        }
        EXPECT_EQ(joined.toULongLong(nullptr, 16), bytes) << text.toStdString();
        // The cast brings back the sign: FF FF FF FF becomes -1.
        return Answer{match.captured(1).toInt(), qint32(bytes)};
    }
    // Gives an empty result for a refusal, a malformed text or an answer to another index, so
    // comparing it with a number fails in these cases too. Every call advances the clock by the
    // answer delay.
    std::optional<qint32> recallValue(int index)
    {
        const std::optional<Answer> answer = parseAnswer(recall(index));
        if (!answer || answer->index != index)
            return std::nullopt;
        return answer->value;
    }

    // The bit is a position, not a mask: 13 tests 0x2000.
    bool bitOf(Word word, int bit) const { return drive->word(word) & (1u << bit); }
    // Reads a numeric output with the default locale. A text that is not a number fails the test
    // but does not end it, and 0 is returned.
    double number(const QString &name) const
    {
        bool ok = false;
        const double value = QLocale().toDouble(drive->value(name), &ok);
        EXPECT_TRUE(ok) << name.toStdString() << " = " << drive->value(name).toStdString();
        return value;
    }
    // Counts since the last updates.clear(), or since the drive was built if the test has not
    // cleared the list.
    int updatesOf(const QString &name) const
    {
        int count = 0;
        for (const Update &update : updates)
            count += update.name == name;
        return count;
    }

    struct Update
    {
        QString name;
        QString text;
        quint32 tick;
    };
    // The order of these members matters. The clock and its scope exist before SetUp builds the
    // drive, and since members are destroyed in reverse, the drive goes before both.
    VirtualClock clock;
    ScopedClock scope{clock};
    std::unique_ptr<SimulatedDrive> drive;
    QList<Update> updates;
};

// Gives the test instances the family as a readable suffix instead of a number.
INSTANTIATE_TEST_SUITE_P(BothFamilies, DriveTest, ::testing::Values(Family::RZT, Family::QX),
                         [](const auto &info) {
                             return info.param == Family::RZT ? std::string("RZT")
                                                              : std::string("QX");
                         });

TEST_P(DriveTest, RowParametersAnswerTheirDefaultsInTheAnswerForm)
{
    const QMap<int, qint32> defaults = SimulatedDrive::defaultParameters(GetParam());
    for (int row = 0; row < 10; ++row) {
        const QString text = recall(param(row));
        const std::optional<Answer> answer = parseAnswer(text);
        ASSERT_TRUE(answer) << text.toStdString();
        EXPECT_EQ(answer->index, param(row));
        EXPECT_EQ(answer->value, defaults.value(param(row))) << "row " << row;
    }
    // The loop uses param() on both sides and would also pass with a wrong row table. These fixed
    // numbers tie rows to real parameters.
    EXPECT_EQ(param(0), qx() ? 120 : 102);
    EXPECT_EQ(param(7), qx() ? 341 : 206);
    EXPECT_EQ(param(9), 803);
}

// The drive holds working values and a stored copy. A write changes the working value, writing 1
// to 971 copies the working values to the store, and a device reset loads the stored ones again.
TEST_P(DriveTest, WritesStoreAndDeviceResetRestoreTheStoredValues)
{
    int stores = 0;
    QObject::connect(drive.get(), &SimulatedDrive::nonVolatileChanged, [&] { ++stores; });
    const qint32 factory = SimulatedDrive::defaultParameters(GetParam()).value(param(0));

    learn(param(0), 1234);
    EXPECT_EQ(recallValue(param(0)), 1234);
    drive->reset();
    EXPECT_EQ(recallValue(param(0)), factory) << "a write without store is lost on reset";

    learn(param(0), 900);
    learn(971, 1);
    EXPECT_EQ(stores, 1);
    // 900 is stored by now and 4321 is only a working value, so the reset further down must bring
    // back 900.
    learn(param(0), 4321);
    EXPECT_EQ(recallValue(param(0)), 4321);
    EXPECT_EQ(recallValue(971), 0) << "the store command is an action, not a value";
    drive->reset();
    EXPECT_EQ(recallValue(param(0)), 900);

    // The stored copy travels to a new drive, as the network database keeps it.
    const QMap<int, qint32> stored = drive->nonVolatileParameters();
    EXPECT_EQ(stored.value(param(0)), 900);
    SimulatedDrive other(GetParam());
    other.restoreNonVolatile(stored);
    // The restored value can be read at once; the new drive needs no reset to take it over.
    EXPECT_EQ(other.parameter(param(0)), 900);
    EXPECT_EQ(other.parameter(param(1)), drive->parameter(param(1)));

    learn(971, 2);
    EXPECT_EQ(stores, 1) << "only the value 1 stores";
}

TEST_P(DriveTest, WriteFaultsIgnoreClampOrDropTheStore)
{
    using Fault = SimulatedDrive::WriteFault;
    const int maxFrequency = param(6);
    const qint32 before = drive->parameter(maxFrequency);
    // 202 (RZT) and 303 (QX) take 10..4000 in the family's list.
    const struct
    {
        // working is what a read gives right after the write and the store; afterReset shows what
        // had reached the stored copy. With IgnoreStore 900 works until the reset, and then the
        // old value returns. Clamp takes -5 as 10 and 99999 as 4000, the ends of the range.
        Fault fault;
        qint32 written;
        qint32 working;
        qint32 afterReset;
    } cases[] = {
        {Fault::None, 600, 600, 600},      {Fault::Ignore, 700, before, before},
        {Fault::Clamp, 99999, 4000, 4000}, {Fault::Clamp, -5, 10, 10},
        {Fault::Clamp, 800, 800, 800},     {Fault::IgnoreStore, 900, 900, before},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        // The fault of the previous case must go first, or it would also act on the two writes
        // below. These set the working and the stored value to the same start for every case.
        drive->clearFaults();
        learn(maxFrequency, before);
        learn(971, 1);
        drive->injectWriteFault(c.fault);
        learn(maxFrequency, c.written);
        learn(971, 1);
        EXPECT_EQ(recallValue(maxFrequency), c.working);
        drive->reset();
        EXPECT_EQ(recallValue(maxFrequency), c.afterReset);
    }
    drive->clearFaults();
    EXPECT_EQ(drive->writeFault(), Fault::None);

    // A store the network could not keep is taken back; the working values stay.
    learn(maxFrequency, 1000);
    learn(971, 1);
    learn(maxFrequency, 1100);
    // At this point 1000 is stored and 1100 is working. The call puts 700 in the stored copy only,
    // which is why the read still gives 1100 and the reset then brings 700.
    drive->takeBackStore({{maxFrequency, 700}});
    EXPECT_EQ(recallValue(maxFrequency), 1100);
    drive->reset();
    EXPECT_EQ(recallValue(maxFrequency), 700);
}

TEST_P(DriveTest, WritesTheDriveCannotTakeAreRefusedAndTheAnswerHoldsTheValueItKeeps)
{
    const ParameterList &list = ParameterList::family(ParameterList::familyName(qx()));
    const DriveParameter *readOnly = nullptr;
    for (const DriveParameter &listed : list.parameters()) {
        if (listed.access == DriveParameter::Access::ReadOnly)
            readOnly = &listed;
    }
    ASSERT_TRUE(readOnly);
    const int voltage = param(1);      // motor voltage, 200..1000 V on both families
    const int maxFrequency = param(6); // 10..4000 (0.1 Hz)
    // One row for each kind of refusal: a read-only parameter, an unknown number, values above and
    // below a range, and commands with a value they do not take. The read-only row writes its
    // default plus one, so a write that got through would show.
    const struct
    {
        int index;
        qint32 value;
    } refused[] = {
        {readOnly->number, readOnly->defaultValue + 1},
        {9999, 5},
        {voltage, 4000},
        {voltage, -5},
        {maxFrequency, 0},
        {107, 3},
        {971, 2},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.index);
        const qint32 before = drive->parameter(c.index);
        learn(c.index, c.value);
        clock.advance(quint32(drive->answerDelay()));
        // Compares the first three pieces between spaces, that is the keyword, the index and the
        // first value byte. The other bytes, the day and the time are left out; the whole value is
        // checked through parameter() below.
        EXPECT_EQ(drive->value(u"nvoParamResp"_s).section(u' ', 0, 2),
                  u"LN_REFUSED " + QString::number(c.index) + u" <" +
                      DriveTexts::valueBytes(before).section(u' ', 0, 0))
            << drive->value(u"nvoParamResp"_s).toStdString();
        EXPECT_EQ(drive->parameter(c.index), before);
        // Store and reset bring the stored copy into view, so a refused value that had slipped
        // into it would be found as well.
        learn(971, 1);
        drive->reset();
        EXPECT_EQ(drive->parameter(c.index), before) << "nothing refused is stored";
    }
    // A number the drive does not have reads as refused, with nothing in it.
    EXPECT_TRUE(recall(9999).startsWith(u"LN_REFUSED 9999 <0 0 0 0> "_s));

    // The range ends themselves are taken, and an accepted write is not answered.
    updates.clear();
    learn(voltage, 1000);
    learn(maxFrequency, 10);
    clock.advance(1000);
    EXPECT_EQ(updatesOf(u"nvoParamResp"_s), 0);
    EXPECT_EQ(recallValue(voltage), 1000);
    EXPECT_EQ(recallValue(maxFrequency), 10);
    EXPECT_EQ(recallValue(107), 0);

    // An index typed with a leading zero is answered as the drive knows it.
    sendRecall(u"0"_s + QString::number(param(0)));
    clock.advance(quint32(drive->answerDelay()));
    EXPECT_TRUE(drive->value(u"nvoParamResp"_s)
                    .startsWith(u"LN_RECALL " + QString::number(param(0)) + u" <"));
}

TEST_P(DriveTest, AStoredCopyWithValuesTheDriveRefusesKeepsTheDefaultsForThem)
{
    const QMap<int, qint32> defaults = SimulatedDrive::defaultParameters(GetParam());
    // Of the four entries only 450 is usable. 4000 lies above the voltage limit of 1000, 9999 is
    // not a parameter of the drive, and 107 is a command that must read 0 after a restore.
    drive->restoreNonVolatile({{param(1), 4000}, {param(6), 450}, {9999, 5}, {107, 1}});
    EXPECT_EQ(drive->parameter(param(1)), defaults.value(param(1)));
    EXPECT_EQ(drive->parameter(param(6)), 450);
    EXPECT_FALSE(drive->nonVolatileParameters().contains(9999));
    EXPECT_EQ(drive->parameter(107), 0);
    learn(107, 0);
    start();
    EXPECT_FALSE(drive->isAdapting()) << "a stored command is no armed adaptation";

    // Nor does a store keep one: after a reset 107 reads 0 and nothing is armed.
    stop();
    learn(107, 1);
    learn(971, 1);
    drive->reset();
    EXPECT_EQ(recallValue(107), 0);
    start();
    EXPECT_FALSE(drive->isAdapting());
}

TEST_P(DriveTest, AnswerArrivesAfterTheAnswerDelayAndEachAnswerIsAnUpdate)
{
    // With a delay of 80 ms the answer is still missing at 79 and there at 80. Fixing the delay
    // here keeps the test apart from the default.
    drive->setAnswerDelay(80);
    const QString before = drive->value(u"nvoParamResp"_s);
    sendRecall(QString::number(param(1)));
    clock.advance(79);
    EXPECT_EQ(drive->value(u"nvoParamResp"_s), before);
    EXPECT_EQ(updatesOf(u"nvoParamResp"_s), 0);
    clock.advance(1);
    EXPECT_EQ(updatesOf(u"nvoParamResp"_s), 1);
    recall(param(1));
    EXPECT_EQ(updatesOf(u"nvoParamResp"_s), 2) << "a repeated answer is reported again";
}

// Pairs a fault with the name that a failure message shows for it.
struct FaultCase
{
    SimulatedDrive::AnswerFault::Kind kind;
    const char *name;
};

TEST_P(DriveTest, InjectedAnswerFaultsAffectTheGivenNumberOfAnswers)
{
    const FaultCase cases[] = {{SimulatedDrive::AnswerFault::NoAnswer, "NoAnswer"},
                               {SimulatedDrive::AnswerFault::WrongIndex, "WrongIndex"},
                               {SimulatedDrive::AnswerFault::Garbage, "Garbage"}};
    const int index = param(2);
    // The wrong-index fault answers for the next parameter number with that parameter's value. A
    // known 77 there shows that index and value belong together.
    learn(index + 1, 77);
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A count of 1 affects one answer; -1 lasts until clearFaults().
        for (int count : {1, -1}) {
            drive->injectAnswerFault(c.kind, count);
            const QString previous = drive->value(u"nvoParamResp"_s);
            updates.clear();
            const QString text = recall(index);
            switch (c.kind) {
            case SimulatedDrive::AnswerFault::NoAnswer:
                EXPECT_EQ(text, previous);
                EXPECT_EQ(updatesOf(u"nvoParamResp"_s), 0);
                break;
            case SimulatedDrive::AnswerFault::WrongIndex: {
                const std::optional<Answer> answer = parseAnswer(text);
                ASSERT_TRUE(answer) << text.toStdString();
                EXPECT_EQ(answer->index, index + 1);
                EXPECT_EQ(answer->value, 77);
                break;
            }
            default:
                // The garbage keeps the keyword and the index and breaks off from the form only
                // after that, so a reader that looks at the start alone would accept it.
                EXPECT_TRUE(text.startsWith(u"LN_RECALL " + QString::number(index) + u" <"))
                    << text.toStdString();
                EXPECT_FALSE(parseAnswer(text)) << text.toStdString();
                break;
            }
            // A counted fault is used up; an open one stays until cleared.
            if (count < 0) {
                updates.clear();
                const std::optional<Answer> again = parseAnswer(recall(index));
                // With NoAnswer the variable still shows the good answer of the round before,
                // index included. The missing update is then the only sign that nothing came, so
                // the updates are counted first.
                EXPECT_TRUE(updatesOf(u"nvoParamResp"_s) == 0 || !again || again->index != index)
                    << "still faulty";
                drive->clearFaults();
            }
            // After a count of 1 this is the second read and shows that the fault is spent; after
            // -1 it shows that clearing worked.
            EXPECT_EQ(recallValue(index), drive->parameter(index));
        }
    }
}

TEST_P(DriveTest, MotorRampsWithTheRampTimesAndStatusWordsFollow)
{
    // Both ramps 3 s from 0 to maximum frequency: 0 to 50 % in 1.5 s.
    write(u"nviRefPcnt"_s, u"50.0"_s);
    EXPECT_FALSE(bitOf(Word::Statusword, StRunning));
    start();
    clock.advance(100);
    EXPECT_TRUE(bitOf(Word::DrvStatus, DrvRunning));
    EXPECT_TRUE(bitOf(Word::Statusword, StRunning));
    EXPECT_TRUE(bitOf(Word::Warning2, W2Ramping));
    EXPECT_FALSE(bitOf(Word::Statusword, StAtReference));
    clock.advance(1300);
    // At 100 % in 3 s the output gains about 33.3 % a second, so after 1400 ms it stands near 46.7
    // %. The next 200 ms would carry it past 50, but it stops exactly at the reference.
    EXPECT_LT(drive->outputPercent(), 50.0);
    EXPECT_GT(drive->outputPercent(), 40.0);
    clock.advance(200);
    EXPECT_DOUBLE_EQ(drive->outputPercent(), 50.0);
    EXPECT_DOUBLE_EQ(number(u"nvoOutputPcnt"_s), 50.0);
    EXPECT_TRUE(bitOf(Word::Statusword, StAtReference));
    EXPECT_TRUE(bitOf(Word::Warning2, W2AtReference));
    EXPECT_FALSE(bitOf(Word::Warning2, W2Ramping));
    EXPECT_EQ(drive->value(u"nvoStatusword"_s),
              DriveTexts::formatBitWord(drive->word(Word::Statusword)));

    // A slower ramp-down: 12 s to 0 from 100 %, so 6 s from 50 %.
    learn(param(8), 12);
    stop();
    clock.advance(5800);
    // 12 s for 100 % is about 8.3 % a second. After 5.8 s roughly 1.7 % of the 50 % is left, and
    // after 6.2 s the motor is at rest.
    EXPECT_GT(drive->outputPercent(), 0.0);
    EXPECT_TRUE(bitOf(Word::Statusword, StRunning)) << "running while it ramps down";
    clock.advance(400);
    EXPECT_EQ(drive->outputPercent(), 0.0);
    EXPECT_FALSE(bitOf(Word::Statusword, StRunning));
    EXPECT_FALSE(bitOf(Word::DrvStatus, DrvRunning));
    EXPECT_EQ(drive->value(u"nviStartStop"_s), off());
}

TEST_P(DriveTest, TripStopsTheMotorAndAFaultResetClearsIt)
{
    write(u"nviRefPcnt"_s, u"30.0"_s);
    start();
    clock.advance(2000);
    ASSERT_DOUBLE_EQ(drive->outputPercent(), 30.0);

    // The argument is the bit number in the alarm word, the same number that is tested there
    // below.
    drive->injectTrip(8);
    EXPECT_EQ(drive->outputPercent(), 0.0) << "a trip coasts the motor";
    EXPECT_TRUE(bitOf(Word::Alarmword, 8));
    EXPECT_TRUE(bitOf(Word::DrvStatus, DrvAlarm));
    EXPECT_TRUE(bitOf(Word::Statusword, StAlarm));
    EXPECT_FALSE(bitOf(Word::Statusword, StDriveReady));
    EXPECT_FALSE(bitOf(Word::Statusword, StRunning));
    clock.advance(1000);
    EXPECT_EQ(drive->outputPercent(), 0.0);

    // The trip dropped the start; one given while tripped is not acted on, then or at
    // the reset: the motor runs again only on a new start after the reset.
    EXPECT_EQ(drive->value(u"nviStartStop"_s), off());
    start();
    clock.advance(1000);
    EXPECT_EQ(drive->outputPercent(), 0.0);
    if (!qx()) {
        EXPECT_TRUE(bitOf(Word::Warning2, W2NoPermission)) << "the status says why";
    }
    // Written without faultReset() so that the state can be checked before the off text follows.
    write(u"nviResetFault"_s, on());
    EXPECT_EQ(drive->word(Word::Alarmword), 0);
    EXPECT_TRUE(bitOf(Word::Statusword, StDriveReady));
    write(u"nviResetFault"_s, off());
    clock.advance(1000);
    EXPECT_EQ(drive->outputPercent(), 0.0);
    EXPECT_EQ(drive->value(u"nviStartStop"_s), off());
    write(u"nviRefPcnt"_s, u"30.0"_s);
    clock.advance(1000);
    EXPECT_EQ(drive->outputPercent(), 0.0) << "a reference is no start";
    start();
    clock.advance(1000);
    EXPECT_DOUBLE_EQ(drive->outputPercent(), 30.0);

    // A fault reset of a drive that is not tripped changes nothing.
    faultReset();
    EXPECT_EQ(drive->value(u"nviStartStop"_s), on());

    // An outside trip on the time-out's bit coasts like any other.
    drive->injectTrip(SimulatedDrive::TimeoutBit);
    // The drive's own time-out trip behaves differently: it ramps the motor down, as the receive
    // time-out test shows.
    EXPECT_EQ(drive->outputPercent(), 0.0);
    faultReset();

    // A trip lock stays through fault resets until the device is reset.
    drive->injectTrip(1);
    // Bit 1 is such a lock. The trips on bit 8 and on the time-out bit above were cleared by the
    // same fault reset.
    faultReset();
    EXPECT_TRUE(drive->isTripped());
    drive->reset();
    EXPECT_FALSE(drive->isTripped());
    EXPECT_EQ(drive->value(u"nviStartStop"_s), off()) << "a reset does not restart the motor";
    clock.advance(1000);
    EXPECT_EQ(drive->outputPercent(), 0.0);
}

TEST_P(DriveTest, AdaptationRunsOnTheStartAfterParameter107)
{
    // The length is set to 5000 ms so that the two advances below, 4900 and 100, end exactly on
    // it.
    drive->setAdaptationTime(5000);
    write(u"nviRefPcnt"_s, u"40.0"_s);
    learn(107, 1);
    start();
    EXPECT_TRUE(drive->isAdapting());
    EXPECT_TRUE(bitOf(Word::Warning2, W2AmaRunning));
    EXPECT_FALSE(bitOf(Word::Warning2, W2AmaDone));
    if (!qx()) {
        // Every field is one character followed by a comma, so bit n stands at position 2n; bit 5
        // is character 10.
        EXPECT_EQ(drive->value(u"nvoWarning2"_s)[2 * W2AmaRunning], u'1');
    }
    clock.advance(4900);
    EXPECT_EQ(drive->outputPercent(), 0.0) << "the motor does not turn during adaptation";
    EXPECT_GT(number(u"nvoDrvCurnt"_s), 0.0);

    clock.advance(100);
    EXPECT_FALSE(drive->isAdapting());
    EXPECT_FALSE(bitOf(Word::Warning2, W2AmaRunning));
    EXPECT_TRUE(bitOf(Word::Warning2, W2AmaDone));
    // The finished adaptation is a state of its own. The done bit is set and the drive is not
    // ready until a fault reset, while 107 has already gone back to 0 by itself.
    EXPECT_TRUE(bitOf(Word::Warning2, W2NoPermission)) << "waits for a fault reset";
    EXPECT_FALSE(bitOf(Word::Statusword, StDriveReady));
    EXPECT_EQ(recallValue(107), 0);
    clock.advance(1000);
    EXPECT_EQ(drive->outputPercent(), 0.0);

    faultReset();
    EXPECT_FALSE(bitOf(Word::Warning2, W2AmaDone));
    clock.advance(2000);
    EXPECT_EQ(drive->outputPercent(), 0.0) << "the adaptation's start does not run the motor";
    start();
    clock.advance(2000);
    EXPECT_DOUBLE_EQ(drive->outputPercent(), 40.0);
    // The word exists inside both families, which is why bitOf() works on QX too, but QX has no
    // variable for it and value() gives an empty text.
    EXPECT_EQ(drive->value(u"nvoWarning2"_s).isEmpty(), qx());
}

TEST_P(DriveTest, AdaptationShowsInTheWordsTheFamilyHas)
{
    // QX has no second warning word: the status word shows the adaptation there.
    drive->setAdaptationTime(1000);
    learn(107, 1);
    start();
    ASSERT_TRUE(drive->isAdapting());
    // Comparing with qx() covers both families in one line: the bit must be set on QX and clear on
    // RZT. On QX it is set although isRunning() is false, so the bit alone does not mean that the
    // motor turns.
    EXPECT_EQ(bitOf(Word::Statusword, StRunning), qx());
    EXPECT_EQ(bitOf(Word::DrvStatus, DrvRunning), qx());
    EXPECT_FALSE(drive->isRunning()) << "the motor does not turn";
    clock.advance(1000);
    ASSERT_FALSE(drive->isAdapting());
    EXPECT_FALSE(bitOf(Word::Statusword, StRunning));
    EXPECT_FALSE(bitOf(Word::Statusword, StDriveReady));
    EXPECT_EQ(bitOf(Word::Statusword, 7), qx()) << "a warning until the fault reset";
    faultReset();
    EXPECT_FALSE(bitOf(Word::Statusword, 7));
    EXPECT_TRUE(bitOf(Word::Statusword, StDriveReady));
}

TEST_P(DriveTest, AdaptationStoppedEarlyEndsInAnAdaptationFault)
{
    learn(107, 2);
    start();
    clock.advance(1000);
    ASSERT_TRUE(drive->isAdapting());
    // A write of 107 does not end it.
    learn(107, 0);
    clock.advance(quint32(drive->answerDelay()));
    // The refusal carries the value the drive keeps, here the 2 that started the adaptation, and
    // not the 0 that was written.
    EXPECT_TRUE(drive->value(u"nvoParamResp"_s).startsWith(u"LN_REFUSED 107 <0 0 0 2>"_s));
    EXPECT_TRUE(drive->isAdapting());
    stop();
    EXPECT_FALSE(drive->isAdapting());
    // Stopping early trips the drive on bit 2 and leaves the done bit clear, so a broken-off
    // adaptation cannot pass for a finished one.
    EXPECT_TRUE(bitOf(Word::Alarmword, 2));
    EXPECT_FALSE(bitOf(Word::Warning2, W2AmaDone));
    faultReset();
    EXPECT_FALSE(drive->isTripped());

    // Going offline ends it the same way.
    learn(107, 1);
    start();
    ASSERT_TRUE(drive->isAdapting());
    // No time passes between the two calls. Going offline alone must end the adaptation, and the
    // alarm can be seen once the drive is back.
    drive->setOnline(false);
    drive->setOnline(true);
    EXPECT_FALSE(drive->isAdapting());
    EXPECT_TRUE(bitOf(Word::Alarmword, 2));
}

TEST_P(DriveTest, HeartbeatResendsEveryOutputWithinTheMaximumSendTime)
{
    write(u"nviRefPcnt"_s, u"50.0"_s);
    start();
    drive->setMaxSendTime(1000);
    clock.advance(10000);

    const QStringList names = drive->variableNames();
    for (const QString &name : names) {
        if (drive->isInput(name))
            continue;
        // Starting from 0 makes the wait for the first update count as a gap too.
        quint32 last = 0;
        quint32 longest = 0;
        for (const Update &update : updates) {
            if (update.name != name)
                continue;
            longest = qMax(longest, update.tick - last);
            last = update.tick;
        }
        // The time since the last update counts as well; an output that fell silent halfway would
        // otherwise pass.
        longest = qMax(longest, clock.tick() - last);
        EXPECT_LE(longest, 1000u) << name.toStdString();
    }
    // A steady output is sent once per period, not more.
    EXPECT_EQ(updatesOf(u"nvoAlarmword"_s), 10);

    // A send time of 0 switches the resending off, so an output that does not change sends
    // nothing.
    drive->setMaxSendTime(0);
    updates.clear();
    clock.advance(5000);
    EXPECT_EQ(updatesOf(u"nvoAlarmword"_s), 0);

    // No drive resends faster than its floor: 1 ms is taken as 100 ms.
    drive->setMaxSendTime(1);
    // With the floor of 100 ms, the 1000 ms below give 10 updates.
    EXPECT_EQ(drive->maxSendTime(), SimulatedDrive::MinMaxSendTimeMs);
    clock.advance(1000);
    EXPECT_EQ(updatesOf(u"nvoAlarmword"_s), 10);
}

TEST_P(DriveTest, TextsTheVariableTypesCannotTakeAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char16_t *name;
        const char16_t *text;
    };
    // These are refused by both families. The word on is neither a state text nor a switch text,
    // and 200.0 has the form of a number but is out of range for the reference.
    const Case common[] = {
        {u"nviRefPcnt", u"abc"},
        {u"nviRefPcnt", u"200.0"},
        {u"nviRefPcnt", u""},
        {u"nviControlword", u"1,1,1"},
        {u"nviControlword", u"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2"},
        {u"nviControlword", u"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
        {u"nviParamCmd", u"LN_RECALL x <0 0 0 0> 0 0:0:0:0"},
        {u"nviParamCmd", u"LN_RECALL 102 <0 0 0>"},
        {u"nviParamCmd", u"garbage"},
        {u"nviStartStop", u"on"},
        {u"nviResetFault", u""},
    };
    // Each family is given the switch form of the other one, in both directions. The QX list adds
    // a bad state and a speed above 100.
    const Case rzt[] = {{u"nviStartStop", u"1,1 1"}, {u"nviResetFault", u"0,0 0"}};
    const Case qxCases[] = {{u"nviStartStop", u"ST_ON"},
                            {u"nviResetFault", u"ST_OFF"},
                            {u"nviStartStop", u"1,1 2"},
                            {u"nviDrvSpeedStpt", u"150,0 1"}};
    QList<Case> cases(std::begin(common), std::end(common));
    if (qx())
        cases.append(QList<Case>(std::begin(qxCases), std::end(qxCases)));
    else
        cases.append(QList<Case>(std::begin(rzt), std::end(rzt)));

    for (const Case &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        const QString text = QString::fromUtf16(c.text);
        const QString before = drive->value(name);
        try {
            // The call has to throw. The line after it is reached only if the text was taken, and
            // then it records the failure.
            drive->writeInput(name, text);
            ADD_FAILURE() << "taken: " << name.toStdString() << " = " << text.toStdString();
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.number(), SimulatedDrive::BadValueError);
            EXPECT_TRUE(error.description().contains(name));
        }
        EXPECT_EQ(drive->value(name), before);
    }
    // None of the refused texts may have had a late effect: no start is pending and no parameter
    // answer is on its way.
    clock.advance(1000);
    EXPECT_EQ(drive->outputPercent(), 0.0);
    EXPECT_EQ(updatesOf(u"nvoParamResp"_s), 0);

    // Returns the error number of a write, or 0 if the write was taken.
    const auto numberOf = [&](const QString &name, const QString &text) {
        try {
            drive->writeInput(name, text);
        } catch (const PlatformError &error) {
            return error.number();
        }
        return 0;
    };
    EXPECT_EQ(numberOf(u"nvoOutputPcnt"_s, u"1.0"_s), SimulatedDrive::NotAnInputError);
    EXPECT_EQ(numberOf(u"nviNothing"_s, u"1"_s), SimulatedDrive::UnknownVariableError);
    // A variable that only the other family has counts as unknown, just like a name that neither
    // has.
    EXPECT_EQ(numberOf(qx() ? u"nvoWarning2"_s : u"nviDrvSpeedStpt"_s, u"0,0 0"_s),
              SimulatedDrive::UnknownVariableError);
}

TEST_P(DriveTest, ControlWordActsOnlyWhenValid)
{
    // Builds the text of a control word from bit numbers: word({0, 13}) is 0x2001, with a 1 in the
    // first and the fourteenth field.
    const auto word = [](std::initializer_list<int> bits) {
        quint16 value = 0;
        for (int bit : bits)
            value |= quint16(1u << bit);
        return DriveTexts::formatBitWord(value);
    };
    write(u"nviRefPcnt"_s, u"20.0"_s);
    write(u"nviControlword"_s, word({2, 3, 4, 5, 6}));
    clock.advance(1000);
    EXPECT_EQ(drive->outputPercent(), 0.0) << "not valid without bit 10";

    const QString run = word({2, 3, 4, 5, 6, 10});
    write(u"nviControlword"_s, run);
    EXPECT_EQ(drive->value(u"nviControlword"_s), run);
    clock.advance(1000);
    EXPECT_DOUBLE_EQ(drive->outputPercent(), 20.0);

    write(u"nviControlword"_s, word({2, 3, 4, 5, 6, 10, 15}));
    // From 20 to -20 is a way of 40 %, about 1.2 s at the default ramp of 3 s, so 2 s are enough
    // to pass through zero and arrive.
    clock.advance(2000);
    EXPECT_DOUBLE_EQ(drive->outputPercent(), -20.0) << "reversing";

    // Without "No Freeze Frequency" the output holds where it is.
    write(u"nviControlword"_s, word({2, 3, 4, 5, 6, 10}));
    // 300 ms bring the output about 10 % nearer to zero, to around -10. The next word leaves out
    // bit 5 and holds it there, in the middle of a ramp.
    clock.advance(300);
    write(u"nviControlword"_s, word({2, 3, 4, 6, 10}));
    const double frozen = drive->outputPercent();
    EXPECT_LT(frozen, 0.0);
    EXPECT_GT(frozen, -20.0);
    clock.advance(2000);
    EXPECT_DOUBLE_EQ(drive->outputPercent(), frozen);

    // Bit 3 is missing here. The output is 0 at once, without any clock time for a ramp.
    write(u"nviControlword"_s, word({2, 4, 5, 6, 10}));
    EXPECT_EQ(drive->outputPercent(), 0.0) << "coast stop";

    // Bit 7 resets a fault on its rising edge.
    drive->injectTrip(5);
    // Bit 7 is clear in this word and set in the next, which makes the edge. The trip must survive
    // the first of the two.
    write(u"nviControlword"_s, word({2, 3, 4, 5, 10}));
    EXPECT_TRUE(drive->isTripped());
    write(u"nviControlword"_s, word({2, 3, 4, 5, 7, 10}));
    EXPECT_FALSE(drive->isTripped());
}

TEST_P(DriveTest, OfflineDriveTakesNoInputAndKeepsItsLastOutputs)
{
    write(u"nviRefPcnt"_s, u"10.0"_s);
    start();
    clock.advance(1000);
    ASSERT_DOUBLE_EQ(drive->outputPercent(), 10.0);
    const QString shown = drive->value(u"nvoOutputPcnt"_s);
    updates.clear();

    drive->setOnline(false);
    // The motor stops inside the drive, but the output variable cannot be sent any more and goes
    // on showing 10 %. The two differ on purpose while the drive is offline.
    EXPECT_EQ(drive->outputPercent(), 0.0);
    EXPECT_EQ(drive->value(u"nvoOutputPcnt"_s), shown) << "the last output stays";
    const QString answer = drive->value(u"nvoParamResp"_s);
    for (const auto &[name, text] :
         {std::pair{u"nviRefPcnt"_s, u"20.0"_s}, std::pair{u"nviStartStop"_s, on()},
          std::pair{u"nviParamCmd"_s, u"LN_RECALL 102 <0 0 0 0>"_s}}) {
        try {
            write(name, text);
            ADD_FAILURE() << name.toStdString() << " was taken offline";
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.number(), SimulatedDrive::UnreachableError);
        }
    }
    EXPECT_EQ(drive->value(u"nviRefPcnt"_s), u"10.0"_s);
    // The list was cleared before the drive went offline, so an empty list rules out late answers
    // and changed outputs alike.
    clock.advance(1000);
    EXPECT_EQ(drive->value(u"nvoParamResp"_s), answer);
    EXPECT_TRUE(updates.isEmpty());

    // Back online the motor waits for a new start.
    drive->setOnline(true);
    clock.advance(1000);
    EXPECT_EQ(drive->outputPercent(), 0.0);
    EXPECT_EQ(drive->value(u"nviStartStop"_s), off());
    start();
    clock.advance(1000);
    EXPECT_DOUBLE_EQ(drive->outputPercent(), 10.0);
}

TEST_P(DriveTest, AnOpenInterlockStopsTheMotor)
{
    write(u"nviRefPcnt"_s, u"10.0"_s);
    start();
    clock.advance(1000);
    ASSERT_DOUBLE_EQ(drive->outputPercent(), 10.0);
    EXPECT_TRUE(bitOf(Word::Statusword, StInterlock));
    // The motor stops at once, with no time for a ramp. Digital input 3 is the one that is set in
    // the start value of the RZT input word.
    drive->setDigitalInput(3, false);
    EXPECT_EQ(drive->outputPercent(), 0.0);
    EXPECT_FALSE(bitOf(Word::Statusword, StInterlock));
    EXPECT_TRUE(bitOf(Word::Warning2, W2NoPermission));
    drive->setDigitalInput(3, true);
    clock.advance(1000);
    // The start command is kept while the interlock is open, so the motor runs up again by itself.
    // After a trip or an offline period it would wait for a new start.
    ASSERT_DOUBLE_EQ(drive->outputPercent(), 10.0);
}

TEST_P(DriveTest, TheReceiveTimeOutActsByItsFunctionAndOnlyANewStartRestartsAStop)
{
    using Function = SimulatedDrive::TimeoutFunction;
    const struct
    {
        Function function;
        double afterTimeout; // output 3 s after the time-out
        bool tripped;
        double afterReference; // after a new reference of 60 %, no start
        double afterStart;     // after a start (a fault reset first when tripped)
    } cases[] = {
        {Function::Off, 50.0, false, 60.0, 60.0},
        {Function::Freeze, 50.0, false, 60.0, 60.0},
        {Function::Stop, 0.0, false, 0.0, 60.0},
        {Function::Jog, 10.0, false, 60.0, 60.0},
        {Function::Maximum, 100.0, false, 60.0, 60.0},
        {Function::StopAndTrip, 0.0, true, 0.0, 60.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.function));
        // Each case needs a fresh drive, because the one before leaves its own 803 and 804 behind.
        // Nothing is stored in this test, so the reset drops both.
        drive->reset();
        write(u"nviRefPcnt"_s, u"50.0"_s);
        start();
        learn(803, 10);
        learn(804, int(c.function));
        // 803 is the receive time in seconds, and the write of 804 was the last input. At 9.9 s
        // the time-out must not have come, at 10.1 s it must have.
        clock.advance(9900);
        ASSERT_DOUBLE_EQ(drive->outputPercent(), 50.0);
        EXPECT_FALSE(drive->isTimedOut());
        clock.advance(200);
        EXPECT_TRUE(drive->isTimedOut());
        EXPECT_TRUE(bitOf(Word::Statusword, 7)) << "a warning while it lasts";
        clock.advance(100);
        if (c.afterTimeout == 0.0)
            EXPECT_GT(drive->outputPercent(), 30.0) << "it ramps down, it does not coast";
        // 3 s after the time-out every ramp is over: from 50 to 100 % takes 1.5 s at the default
        // ramp time, and from 50 to 0 just as long.
        clock.advance(2900);
        EXPECT_DOUBLE_EQ(drive->outputPercent(), c.afterTimeout);
        EXPECT_EQ(drive->isTripped(), c.tripped);
        EXPECT_EQ(bitOf(Word::Alarmword, SimulatedDrive::TimeoutBit), c.tripped);

        // Any input ends the time-out; a stop stays until a new start.
        write(u"nviRefPcnt"_s, u"60.0"_s);
        EXPECT_FALSE(drive->isTimedOut());
        learn(param(7), 3);
        clock.advance(3000);
        EXPECT_DOUBLE_EQ(drive->outputPercent(), c.afterReference);
        EXPECT_EQ(drive->isTripped(), c.tripped) << "the trip latches until a fault reset";
        // A trip needs the reset before a start counts, and the reset alone must leave the motor
        // at rest.
        if (c.tripped) {
            faultReset();
            clock.advance(1000);
            EXPECT_EQ(drive->outputPercent(), 0.0);
        }
        start();
        clock.advance(3000);
        EXPECT_DOUBLE_EQ(drive->outputPercent(), c.afterStart);
        EXPECT_FALSE(drive->isTripped());
    }

    // 803 = 0 switches it off.
    learn(803, 0);
    clock.advance(60000);
    EXPECT_FALSE(drive->isTimedOut());
    EXPECT_DOUBLE_EQ(drive->outputPercent(), 60.0);

    // A shorter receive time counts from the last input, not after the longer one.
    learn(803, 12);
    clock.advance(1000);
    learn(803, 2);
    // The write of 2 is itself the last input, so the time-out is due 2 s after it: not at 1.9 s,
    // but at 2.1 s. A deadline left over from the 12 s would come much later.
    clock.advance(1900);
    EXPECT_FALSE(drive->isTimedOut());
    clock.advance(200);
    EXPECT_TRUE(drive->isTimedOut());
}

TEST_P(DriveTest, TheFirstRampStepFromStandstillCountsOnlyItsOwnTime)
{
    // A warm motor at rest cools in slow steps; a start between two of them must not
    // take the time since the last one for its first ramp step.
    write(u"nviRefPcnt"_s, u"100.0"_s);
    learn(param(7), 5);
    start();
    // Two minutes at full output warm the motor, so that it is cooling while it stands still in
    // the loop below.
    clock.advance(120000);
    stop();
    clock.advance(10000);
    ASSERT_EQ(drive->outputPercent(), 0.0);
    // The waits move the start to different points between two cooling steps. At 20 % a second, a
    // first step that also took in 700 ms of idle time would reach 16 % instead of 2 %.
    for (quint32 offset : {0u, 300u, 700u, 950u}) {
        SCOPED_TRACE(offset);
        clock.advance(offset);
        start();
        clock.advance(100);
        EXPECT_NEAR(drive->outputPercent(), 2.0, 1e-9) << "100 % in 5 s: 2 % a tenth";
        stop();
        // The motor must be at rest again before the next round, since each round measures a first
        // step from zero.
        clock.advance(5000);
        ASSERT_EQ(drive->outputPercent(), 0.0);
    }
}

TEST_P(DriveTest, OptionalVariablesFollowTheMotor)
{
    for (const QString &name :
         {u"nvoOutputHz"_s, u"nvoDrvCurnt"_s, u"nvoDrvPwr"_s, u"nvoVoltage"_s})
        EXPECT_EQ(number(name), 0.0) << name.toStdString();
    write(u"nviRefPcnt"_s, u"50.0"_s);
    start();
    // Ten minutes give energy and motor temperature time to rise. They are only checked against a
    // lower limit, while frequency and voltage have exact values at 50 %.
    clock.advance(600000);
    EXPECT_DOUBLE_EQ(number(u"nvoOutputHz"_s), 25.0);
    EXPECT_GT(number(u"nvoDrvCurnt"_s), 0.0);
    EXPECT_GT(number(u"nvoDrvPwr"_s), 0.0);
    EXPECT_DOUBLE_EQ(number(u"nvoVoltage"_s), 200.0);
    EXPECT_GT(number(u"nvoDrvEnrg"_s), 0.0);
    EXPECT_GT(number(u"nvoTempMtr"_s), 25.0);
    EXPECT_GT(number(u"nvoDCVoltage"_s), 500.0);
    stop();
    clock.advance(5000);
    EXPECT_EQ(number(u"nvoOutputHz"_s), 0.0);
    // Current drops to zero with the motor. Energy and temperature are not checked here, as they
    // need not return to their start values.
    EXPECT_EQ(number(u"nvoDrvCurnt"_s), 0.0);
}

// Builds one drive of each family under the same clock and compares their variables. The scope is
// declared before the drives and so outlives both.
TEST(SimulatedDriveTest, EachFamilyHasItsOwnVariables)
{
    VirtualClock clock;
    ScopedClock scope(clock);
    SimulatedDrive rzt(Family::RZT);
    SimulatedDrive qx(Family::QX);
    const QStringList optional = {u"nvoOutputHz"_s, u"nvoDrvCurnt"_s,  u"nvoDrvPwr"_s,
                                  u"nvoDrvEnrg"_s,  u"nvoVoltage"_s,   u"nvoDCVoltage"_s,
                                  u"nvoTempMtr"_s,  u"nvoTempInvrtr"_s};
    for (const QString &name : optional) {
        EXPECT_TRUE(rzt.hasVariable(name)) << name.toStdString();
        EXPECT_TRUE(qx.hasVariable(name)) << name.toStdString();
    }
    for (const QString &name : {u"nvoWarning1"_s, u"nvoWarning2"_s, u"nvoDigitlInput"_s}) {
        EXPECT_TRUE(rzt.hasVariable(name));
        EXPECT_FALSE(qx.hasVariable(name));
    }
    EXPECT_TRUE(qx.hasVariable(u"nvoWarning"_s));
    EXPECT_TRUE(qx.hasVariable(u"nviDrvSpeedStpt"_s));
    EXPECT_FALSE(rzt.hasVariable(u"nvoWarning"_s));
    // Adding or removing a variable of a family means changing its number here.
    EXPECT_EQ(rzt.variableNames().size(), 21);
    EXPECT_EQ(qx.variableNames().size(), 20);
    // removeDuplicates() returns how many names it removed, so 0 means that every name occurs
    // once.
    EXPECT_EQ(rzt.variableNames().removeDuplicates(), 0);
    EXPECT_EQ(qx.variableNames().removeDuplicates(), 0);

    // Start values as the drive window expects them.
    EXPECT_EQ(rzt.value(u"nviStartStop"_s), u"ST_OFF"_s);
    EXPECT_EQ(qx.value(u"nviStartStop"_s), u"0,0 0"_s);
    EXPECT_EQ(qx.value(u"nviControlword"_s), u"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"_s);
    // Bit 3 is set from the start, the input that the interlock test opens. Without it the motor
    // could not run.
    EXPECT_EQ(rzt.value(u"nvoDigitlInput"_s), u"0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0"_s);
    EXPECT_EQ(qx.value(u"nvoStatusword"_s), rzt.value(u"nvoStatusword"_s));
}

// This input carries a speed and a run state in one text, so no separate start is written. At the
// default ramp 25 % takes about 0.75 s in either direction, within the 1000 ms allowed.
TEST(SimulatedDriveTest, QxSpeedSetpointRunsTheMotor)
{
    VirtualClock clock;
    ScopedClock scope(clock);
    SimulatedDrive qx(Family::QX);
    qx.writeInput(u"nviDrvSpeedStpt"_s, u"25,0 1"_s);
    EXPECT_EQ(qx.value(u"nviDrvSpeedStpt"_s), u"25,0 1"_s);
    clock.advance(1000);
    EXPECT_DOUBLE_EQ(qx.outputPercent(), 25.0);
    // The speed stays at 25 and only the state changes to 0, which is enough to bring the motor to
    // rest.
    qx.writeInput(u"nviDrvSpeedStpt"_s, u"25,0 0"_s);
    clock.advance(1000);
    EXPECT_EQ(qx.outputPercent(), 0.0);
}

} // namespace
