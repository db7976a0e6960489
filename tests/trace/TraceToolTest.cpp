// vsd-trace against the demo network on the virtual clock: what a recording holds
// while an operator starts the motor, changes its speed and the drive trips; the
// events and the picture made of it; and what it refuses.

#include "TraceTool.h"
#include "FullDisk.h"
#include "LocalDriveHost.h"
#include "NetsimFixture.h"
#include "SimFaults.h"
#include "SimObjectServer.h"
#include "TestSupport.h"
#include "TraceEvents.h"
#include "TraceFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace {

// The two paths differ in form: one starts with the network and "System", the other begins below
// them. One test passes both to the same recording, so both forms have to lead to a drive.
const QString kRzt = QStringLiteral("Demo/System/Drives/RZT1/VSD");
const QString kQx = QStringLiteral("Drives/QX1/VSD");

// What one call of the tool left behind: its exit code and the two texts it printed. The code
// stays -1 until runTraceTool has returned.
struct ToolRun
{
    int code = -1;
    QString out;
    QString err;
};

// One demo network for a whole test. The tool, the scheduled actions and the injected faults work
// on the same server, so a later run sees the state an earlier one left.
struct TraceFixture
{
    TraceFixture()
        : net(QStringLiteral("trace"))
    {
    }

    ToolRun run(const QStringList &args)
    {
        // The two streams write straight into this object's strings, so it is declared before them
        // and outlives them.
        ToolRun result;
        QTextStream out(&result.out);
        QTextStream err(&result.err);
        TraceToolEnvironment environment;
        environment.server = [this]() -> ObjectServer & { return *net.server; };
        environment.restarts = [this] { return driveRestartsOf(*net.server); };
        environment.now = [] {
            return QDateTime(QDate(2026, 12, 14), QTime(8, 0), QTimeZone::utc());
        };
        result.code = runTraceTool(args, environment, out, err);
        return result;
    }
    // Runs `action` at `ms` of virtual time from now.
    void at(int ms, std::function<void()> action)
    {
        // Has to be called before run(), which comes back only when the recording is over; the
        // action then fires while the recording lets virtual time pass.
        net.clock.callAfter(ms, nullptr, std::move(action));
    }
    void set(const QString &device, const QString &variable, const QString &value)
    {
        // The write comes from this process, so a trace names this program as its writer.
        net.driveVariable(device, variable)->setValue(value);
    }
    QString file(const QString &name) const { return net.folder + u'/' + name; }

    NetsimFixture net;
};

// Collects the lines until the reader gives no more. Why it stopped is not passed on, so callers
// check how many records they got.
QList<TraceRecord> readAll(const QString &path)
{
    TraceReader reader(path);
    QList<TraceRecord> records;
    TraceRecord record;
    while (reader.next(record))
        records.append(record);
    return records;
}

// The time of the first line of `drive` whose event is `text`; -1 when none.
qint64 eventTime(const QList<TraceRecord> &records, const QString &drive, const QString &text)
{
    // The event text must match in full, and the first match wins. An empty drive name finds the
    // lines that belong to the recording as a whole, such as its end.
    for (const TraceRecord &record : records)
        if (record.drive == drive && record.event == text)
            return record.ms;
    return -1;
}

// Pixels of a colour (within a small tolerance) in a picture.
int pixelsLike(const QImage &image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each of the three channels may be off by up to 7: for a red value of 31, anything
            // from 24 to 38 counts. Pixels blended further into the background are left out.
            if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                std::abs(c.blue() - colour.blue()) < 8)
                ++count;
        }
    return count;
}

} // namespace

// Start, a speed change and a trip during a recording: each in the trace at its time,
// in order; the events with their durations; the picture shows the run and the alarm.
TEST(TraceTool, RecordsAStartASpeedChangeAndATripInOrder)
{
    TraceFixture f;
    const QString trace = f.file(QStringLiteral("run.csv"));
    // The three actions are set up before the recording begins, and their times are compared with
    // the trace's own below, because both count from the same moment of virtual time.
    f.at(1000, [&] { f.set(u"RZT1"_qs, u"nviStartStop"_qs, u"ST_ON"_qs); });
    f.at(2000, [&] { f.set(u"RZT1"_qs, u"nviRefPcnt"_qs, u"50.0"_qs); });
    // The 8 is a bit of the alarm word: the trace names it Over Current, and the filter further
    // down asks for it as alarm:8.
    f.at(5000, [&] { simFaultsOf(*f.net.server)->tripDrive(u"Drives/RZT1"_qs, 8); });
    const ToolRun recorded = f.run({u"record"_qs, u"Demo"_qs, kRzt, u"--for"_qs, u"8s"_qs, trace});
    ASSERT_EQ(recorded.code, TraceExit::Done) << recorded.err.toStdString();
    EXPECT_TRUE(recorded.err.contains(u"recording 1 drive (RZT1) to "_qs + trace))
        << recorded.err.toStdString();
    EXPECT_TRUE(recorded.err.contains(u"the time given with --for is up"_qs));

    QFile raw(trace);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readLine(), "time (s),UTC,drive,speed (%),current (A),drive-status (word),"
                              "status (word),alarm (word),warning (word),warning2 (word),event\n");
    // The first row stands at time zero and already holds the drive's values at rest, with the
    // wall clock taken from the environment.
    EXPECT_TRUE(raw.readLine().startsWith("0.000,2026-12-14T08:00:00.000Z,RZT1,0,0,0,"));

    const QList<TraceRecord> records = readAll(trace);
    ASSERT_GE(records.size(), 3);
    const qint64 running = eventTime(records, u"RZT1"_qs, u"Drive status: Running set"_qs);
    const qint64 alarm = eventTime(records, u"RZT1"_qs, u"Alarm word: Over Current set"_qs);
    // The trace holds the moment the change was recorded, not the moment of the command, so up to
    // 300 ms may lie between the two.
    EXPECT_GE(running, 1000);
    EXPECT_LT(running, 1300);
    EXPECT_GE(alarm, 5000);
    EXPECT_LT(alarm, 5300);
    // The speed: nothing before the reference, then rising steps to 50 %, at 50 % before
    // the trip, which lets the motor coast.
    double last = 0;
    // Stays -1 until a row shows the full reference, so a speed that never gets there fails the
    // lower bound below.
    qint64 reached = -1;
    for (const TraceRecord &record : records) {
        const double speed = record.values[0];
        // A row without a speed reads as NaN. It has to be skipped: NaN compares false with
        // everything, so it would fail the checks here and, once kept in `last`, those of the
        // following rows too.
        if (std::isnan(speed))
            continue;
        // Three stretches: exactly zero before the reference at 2000 ms, never falling from there
        // to the alarm, and unchecked after it, when the motor slows down.
        if (record.ms < 2000) {
            EXPECT_EQ(speed, 0.0) << record.ms;
        } else if (record.ms < alarm) {
            EXPECT_GE(speed, last) << record.ms;
        }
        if (reached < 0 && speed == 50.0)
            reached = record.ms;
        last = speed;
    }
    // The reference came at 2000 ms, so these bounds give the ramp to 50 % between one and two
    // seconds.
    EXPECT_GT(reached, 3000);
    EXPECT_LT(reached, 4000);
    // The closing line belongs to no drive and carries the exact length asked for, which the
    // virtual clock makes possible to compare without a tolerance.
    EXPECT_EQ(records.last().drive, QString());
    EXPECT_EQ(records.last().event, u"Recording ended: the time given with --for is up"_qs);
    EXPECT_EQ(records.last().ms, 8000);

    // The events: in time order, a set paired with its clearing, a condition still set
    // at the end lasting until then.
    TraceReader reader(trace);
    const QList<TraceEvent> events = readTraceEvents(reader, {});
    QStringList texts;
    // One text per event, so an index found in `texts` is also the index in `events`.
    for (const TraceEvent &event : events)
        texts.append(event.text);
    const qsizetype runningAt = texts.indexOf(u"Drive status: Running set"_qs);
    const qsizetype alarmAt = texts.indexOf(u"Alarm word: Over Current set"_qs);
    ASSERT_GE(runningAt, 0) << texts.join(u'\n').toStdString();
    ASSERT_GT(alarmAt, runningAt);
    // Equal times are allowed, since one moment can bring several events: here the alarm is set
    // and running is cleared together.
    for (qsizetype i = 1; i < events.size(); ++i)
        EXPECT_LE(events[i - 1].ms, events[i].ms);
    EXPECT_TRUE(events[alarmAt].untilEnd);
    // With no clearing in the trace, the duration runs to the closing line: an alarm at 5100 ms
    // would have lasted 2900 ms.
    EXPECT_EQ(*events[alarmAt].lastedMs, 8000 - alarm);
    // The motor coasts to a stop at the trip: running ends at that moment.
    const qsizetype stopped = texts.indexOf(u"Drive status: Running cleared"_qs);
    ASSERT_GT(stopped, runningAt) << formatTraceEvents(events).toStdString();
    EXPECT_EQ(events[stopped].ms, alarm);
    // This set has its clearing, so the duration is the distance between the two lines and does
    // not reach to the end of the recording.
    EXPECT_EQ(*events[runningAt].lastedMs, events[stopped].ms - running);
    EXPECT_FALSE(events[runningAt].untilEnd);

    const ToolRun listed = f.run({u"events"_qs, trace});
    ASSERT_EQ(listed.code, TraceExit::Done) << listed.err.toStdString();
    const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.first().startsWith(u"time (s)  UTC"_qs)) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("RZT1   Alarm word: Over Current set")))
        << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(u"still set at the end, "_qs + formatDuration(8000 - alarm) +
                                    u" so far"_qs))
        << listed.out.toStdString();

    // Filters: one bit, a time on, a drive.
    const ToolRun alarmOnly = f.run({u"events"_qs, trace, u"--bit"_qs, u"alarm:8"_qs});
    // Two line ends are the heading and one event. The alarm was never cleared, so there is no
    // second row for the bit.
    EXPECT_EQ(alarmOnly.out.count(u'\n'), 2) << alarmOnly.out.toStdString();
    EXPECT_TRUE(alarmOnly.out.contains(u"Over Current set"_qs));
    // 4.5 s lies between the start of the motor, just after 1 s, and the trip at 5 s or later, so
    // of the running bit only its clearing is left.
    const ToolRun later = f.run({u"events"_qs, trace, u"--since"_qs, u"4.5"_qs});
    EXPECT_FALSE(later.out.contains(u"Running set"_qs)) << later.out.toStdString();
    EXPECT_TRUE(later.out.contains(u"Running cleared"_qs)) << later.out.toStdString();
    // The same instant as a clock time: 08:00:04.5 is 4.5 s after the start. It names no zone, and
    // the outputs can be equal only when it is read as UTC like the trace.
    const ToolRun clock = f.run({u"events"_qs, trace, u"--since"_qs, u"2026-12-14T08:00:04.5"_qs});
    EXPECT_EQ(clock.out, later.out);
    // A drive the trace does not hold is an error and not an empty list, and the message offers
    // the names that would work.
    const ToolRun none = f.run({u"events"_qs, trace, u"--drive"_qs, u"QX1"_qs});
    EXPECT_EQ(none.code, TraceExit::Refused);
    EXPECT_TRUE(none.err.contains(u"the trace has no drive \"QX1\"; its drives are RZT1"_qs))
        << none.err.toStdString();

    // The picture: the speed's steps in the first channel colour, the alarm lane red.
    const QString picture = f.file(u"run.png"_qs);
    const ToolRun plotted = f.run({u"plot"_qs, trace, u"-o"_qs, picture});
    ASSERT_EQ(plotted.code, TraceExit::Done) << plotted.err.toStdString();
    EXPECT_EQ(plotted.out, picture + u'\n');
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1600);
    // Lower bounds only, so the layout may change, but a few stray pixels of the colour are not
    // enough to pass.
    EXPECT_GT(pixelsLike(image, QColor(0x1f, 0x77, 0xb4)), 500) << "the speed is drawn";
    EXPECT_GT(pixelsLike(image, QColor(0xc6, 0x28, 0x28)), 1000) << "the alarm is drawn";
    const QString pdf = f.file(u"run.pdf"_qs);
    ASSERT_EQ(f.run({u"plot"_qs, trace, u"-o"_qs, pdf}).code, TraceExit::Done);
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A PDF file starts with these five bytes, which shows that the ending of the name chose the
    // format.
    EXPECT_TRUE(written.read(5) == "%PDF-");
    // A FIFO named like the picture is refused and stays a FIFO.
    const QString fifo = f.file(u"fifo.png"_qs);
    // Opening a FIFO for writing normally waits until someone reads from it, and nobody does here.
    // The refusal therefore has to come before the file is opened, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const ToolRun toFifo = f.run({u"plot"_qs, trace, u"-o"_qs, fifo});
    EXPECT_EQ(toFifo.code, TraceExit::Refused);
    EXPECT_TRUE(toFifo.err.contains(u"it is a FIFO"_qs)) << toFifo.err.toStdString();
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    // Looks at the entry itself after the refusal: had the tool put a finished picture in its
    // place, it would now be a regular file.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Two drives of both families: each under its device's name, the QX drive without the
// RZT-only word; --until-event ends the recording at the trip of either.
TEST(TraceTool, StopsAtTheEventItWaitsForOnAnyOfItsDrives)
{
    TraceFixture f;
    const QString trace = f.file(QStringLiteral("two.csv"));
    // Only the QX drive trips. The recording has to watch each of its drives to end here, not just
    // the first one named.
    f.at(1500, [&] { simFaultsOf(*f.net.server)->tripDrive(u"Drives/QX1"_qs, 5); });
    // The RZT drive is named twice and must count once, as the message about 2 drives shows. The
    // hour is only an upper limit: the trip at 1500 ms ends the recording long before, and the
    // hour would be virtual time anyway.
    const ToolRun recorded = f.run({u"record"_qs, u"Demo"_qs, kRzt, kQx, kRzt, u"--until-event"_qs,
                                    u"Output Short Circuit"_qs, u"--for"_qs, u"1h"_qs, trace});
    ASSERT_EQ(recorded.code, TraceExit::Done) << recorded.err.toStdString();
    EXPECT_TRUE(recorded.err.contains(u"recording 2 drives (RZT1, QX1)"_qs))
        << recorded.err.toStdString();
    EXPECT_TRUE(
        recorded.err.contains(u"QX1 Alarm word: Output Short Circuit set (--until-event)"_qs))
        << recorded.err.toStdString();
    const QList<TraceRecord> records = readAll(trace);
    ASSERT_FALSE(records.isEmpty());
    // The trip came at 1500 ms, so the recording ended within half a second of it.
    EXPECT_LT(records.last().ms, 2000);
    bool qxCurrent = false;
    for (const TraceRecord &record : records) {
        if (record.drive == u"QX1"_qs) {
            // The values stand in the order of the heading, counted from the speed as 0: current
            // is 1, alarm 4, warning 5 and warning2 6.
            EXPECT_TRUE(std::isnan(record.values[6])) << "a QX drive has no second warning word";
            // A row need not hold every value, so one row with a current is enough for the whole
            // recording.
            qxCurrent = qxCurrent || !std::isnan(record.values[1]);
        }
    }
    EXPECT_TRUE(qxCurrent) << "the QX drive's current is recorded";

    // Several drives give a picture each.
    const ToolRun plotted = f.run({u"plot"_qs, trace, u"-o"_qs, f.file(u"two.png"_qs)});
    ASSERT_EQ(plotted.code, TraceExit::Done) << plotted.err.toStdString();
    EXPECT_EQ(plotted.out, f.file(u"two-RZT1.png"_qs) + u'\n' + f.file(u"two-QX1.png"_qs) + u'\n');
}

// A drive tripped before the recording: the alarm is in its history from the start, a
// condition of at least the recording's length, and what --until-event waits for.
TEST(TraceTool, TakesAnAlarmPresentAtTheStartIntoTheHistory)
{
    TraceFixture f;
    simFaultsOf(*f.net.server)->tripDrive(u"Drives/RZT1"_qs, 8);
    // Lets half a second pass before the recording starts, so that the trip lies in the past by
    // then and is not a change the recorder sees happen.
    f.net.run(500);
    const QString trace = f.file(QStringLiteral("tripped.csv"));
    // A condition that is already there counts as the event waited for. Otherwise this would run
    // for the full hour, as the bit is not set a second time.
    const ToolRun stopped = f.run({u"record"_qs, u"Demo"_qs, kRzt, u"--until-event"_qs,
                                   u"Over Current"_qs, u"--for"_qs, u"1h"_qs, trace});
    ASSERT_EQ(stopped.code, TraceExit::Done) << stopped.err.toStdString();
    EXPECT_TRUE(
        stopped.err.contains(u"RZT1 Alarm word: Over Current set at the start (--until-event)"_qs))
        << stopped.err.toStdString();
    const ToolRun listed = f.run({u"events"_qs, trace});
    // Nobody saw the alarm begin, so the list can only say "at least" for its length. The pattern
    // allows any number of blanks, because the columns are padded.
    EXPECT_TRUE(listed.out.contains(QRegularExpression(
        u"RZT1 +Alarm word: Over Current set at the start +still set at the end, at least "_qs)))
        << listed.out.toStdString();
    EXPECT_FALSE(listed.out.contains(u"Drive Ready"_qs)) << "a state is no event";
}

// Drives that cannot be reached for a while send nothing: the trace says from when to
// when, and the recording is not called whole.
TEST(TraceTool, SaysWhenItsDrivesCouldNotBeReached)
{
    TraceFixture f;
    const QString trace = f.file(QStringLiteral("gap.csv"));
    // The faults belong to the fixture's server. The reference stays valid for both actions, which
    // run while the fixture still exists.
    SimFaults &faults = *simFaultsOf(*f.net.server);
    f.at(3000, [&] {
        // From here on reading values from this drive fails with the given text, which the trace
        // has to repeat as the reason.
        faults.failCall(u"Drives/RZT1"_qs, SimFaults::Call::ValueRead, 4013,
                        u"The network service cannot be reached."_qs);
    });
    f.at(7000, [&] { faults.clear(u"Drives/RZT1"_qs); });
    const ToolRun recorded = f.run({u"record"_qs, u"Demo"_qs, kRzt, u"--for"_qs, u"10s"_qs, trace});
    // The recording ran its full ten seconds and the file is readable, yet the exit code is that
    // of a failure, so a script notices the gap.
    EXPECT_EQ(recorded.code, TraceExit::Failed) << recorded.err.toStdString();
    EXPECT_TRUE(recorded.err.contains(u"the drives could not be reached for 4.000 s of it"_qs))
        << recorded.err.toStdString();
    const QList<TraceRecord> records = readAll(trace);
    // Each change shows up one second after it was made: the fault of 3000 ms at 4000, its end at
    // 7000 ms at 8000. The 4.000 s of the message are the distance between these two lines.
    EXPECT_EQ(eventTime(records, QString(),
                        u"Drives not reachable, no updates come: The network service cannot be "
                        "reached."_qs),
              4000);
    EXPECT_EQ(eventTime(records, QString(), u"Drives reachable again"_qs), 8000);
}

// The network service restarts during a recording: the drives lost their working
// memory, and the trace says when.
TEST(TraceTool, MarksARestartOfTheNetworkService)
{
    TraceFixture f;
    const QString trace = f.file(QStringLiteral("restart.csv"));
    // Cutting the power is reached through the concrete host class, so the pointer is cast and
    // checked first; a different host would end the test here instead of crashing it in the
    // action.
    auto *host = dynamic_cast<LocalDriveHost *>(simDrivesOf(*f.net.server));
    ASSERT_NE(host, nullptr);
    f.at(3000, [&] { host->powerCycle(); });
    const ToolRun recorded = f.run({u"record"_qs, u"Demo"_qs, kRzt, u"--for"_qs, u"6s"_qs, trace});
    // Unlike a time without contact, a restart leaves the recording whole: it is marked in the
    // trace and the exit code stays that of success.
    EXPECT_EQ(recorded.code, TraceExit::Done) << recorded.err.toStdString();
    const QList<TraceRecord> records = readAll(trace);
    // Noted one second after the power cycle at 3000 ms, as a line of the whole recording and not
    // of a single drive.
    EXPECT_EQ(eventTime(records, QString(),
                        u"Network service restarted: the drives came back from their stored "
                        "copies"_qs),
              4000);
}

// What the drive is told, next to what it answers: each write of its inputs, by this
// program or another, is an event with the writer's program name.
TEST(TraceTool, RecordsTheWritesOfADrivesInputsWithTheirWriter)
{
    TraceFixture f;
    const QString trace = f.file(QStringLiteral("inputs.csv"));
    auto *host = dynamic_cast<LocalDriveHost *>(simDrivesOf(*f.net.server));
    ASSERT_NE(host, nullptr);
    const QString file = NetworkStore::fileFor(f.net.folder, QStringLiteral("Demo"));
    // The engine addresses a device by its number in the network's file, so both numbers are
    // looked up from the paths before the recording starts.
    const qint64 rzt1 =
        NetworkStore::open(file)->findDevice(QStringLiteral("Drives/RZT1")).value_or(0);
    const qint64 qx1 =
        NetworkStore::open(file)->findDevice(QStringLiteral("Drives/QX1")).value_or(0);
    f.at(1000, [&] { f.set(u"RZT1"_qs, u"nviStartStop"_qs, u"ST_ON"_qs); });
    f.at(2000, [&] {
        // Another program on the same drives; the drive not recorded is not heard.
        host->engine().write(file, rzt1, u"nviRefPcnt"_qs, u"50.0"_qs,
                             {u"vsd-director"_qs, u":1.77"_qs});
        // The same variable by the same writer, but on a drive that is not recorded. The different
        // value keeps the two writes apart in the trace.
        host->engine().write(file, qx1, u"nviRefPcnt"_qs, u"10"_qs,
                             {u"vsd-director"_qs, u":1.77"_qs});
    });
    const ToolRun recorded = f.run({u"record"_qs, u"Demo"_qs, kRzt, u"--for"_qs, u"3s"_qs, trace});
    ASSERT_EQ(recorded.code, TraceExit::Done) << recorded.err.toStdString();
    const QList<TraceRecord> records = readAll(trace);
    // The name is looked up the way a writer's name is formed, not written out, so the test does
    // not depend on what its program is called.
    const QString self = programOfProcess(QCoreApplication::applicationPid());
    const qint64 start =
        eventTime(records, u"RZT1"_qs, u"Input nviStartStop = ST_ON, written by "_qs + self);
    const qint64 speed =
        eventTime(records, u"RZT1"_qs, u"Input nviRefPcnt = 50.0, written by vsd-director"_qs);
    EXPECT_GE(start, 1000);
    EXPECT_LT(start, 1100);
    // An input is recorded when it is written and need not wait for the drive to react, hence the
    // narrower limit of 100 ms.
    EXPECT_GE(speed, 2000);
    EXPECT_LT(speed, 2100);
    // Here -1 is the result wanted: the trace has no such line.
    EXPECT_EQ(eventTime(records, u"QX1"_qs, u"Input nviRefPcnt = 10, written by vsd-director"_qs),
              -1);
    // The drive's answer follows its command.
    EXPECT_GE(eventTime(records, u"RZT1"_qs, u"Drive status: Running set"_qs), start);
}

// Which events `events` keeps: several bits by name, or every alarm and warning bit,
// with the durations of the whole trace whatever is kept.
TEST(TraceTool, EventsKeepSeveralBitsOrEveryAlarmAndWarning)
{
    TraceFixture f;
    const QString trace = f.file(QStringLiteral("bits.csv"));
    {
        // The trace is written by hand with the alarm word as its only column. The bits of the
        // other words appear as event lines only, which is enough, since the list is made from
        // those lines. The writer's scope ends before the file is read.
        QList<const TraceChannel *> channels{TraceChannels::find(u"alarm")};
        TraceWriter writer(channels, QDateTime(QDate(2026, 12, 14), QTime(8, 0), QTimeZone::utc()));
        ASSERT_TRUE(writer.open(trace));
        const QByteArray rzt = TraceFile::field(u"RZT1"_qs);
        // The arguments are the word, the bit and whether it was set: 2 stands for the alarm word
        // and 3 for the warning word, as the texts expected below show.
        writer.event(1000, rzt, traceEventText(0, 15, true)); // the summary "Alarm"
        writer.event(1000, rzt, traceEventText(2, 8, true));  // Over Current
        // This bit is never cleared, so it lasts from 2000 ms to the closing line at 5000 ms:
        // "3.000 s so far".
        writer.event(2000, rzt, traceEventText(3, 11, true)); // O.V. Alarm
        writer.event(3000, rzt, traceEventText(2, 8, false));
        writer.event(4000, rzt, traceEventText(0, 15, false));
        writer.event(5000, QByteArray(), u"Recording ended: the time given with --for is up"_qs);
        ASSERT_TRUE(writer.flush());
    }
    // Runs `events` on this trace and gives back its rows without the heading. Runs of blanks are
    // reduced to one, so the expected texts do not depend on the widths of the columns.
    const auto events = [&](const QStringList &options) {
        const ToolRun run = f.run(QStringList{u"events"_qs, trace} + options);
        EXPECT_EQ(run.code, TraceExit::Done) << run.err.toStdString();
        QStringList rows = run.out.split(u'\n', Qt::SkipEmptyParts);
        rows.removeFirst();
        for (QString &row : rows)
            row = row.simplified();
        return rows;
    };
    // Over Current is set at 1000 ms and cleared at 3000 ms, so both of its rows say 2.000 s. The
    // summary bit and the closing line are missing because neither is an alarm or warning bit.
    const QStringList alarms = {
        u"1.000 2026-12-14T08:00:01.000Z RZT1 Alarm word: Over Current set 2.000 s"_qs,
        u"2.000 2026-12-14T08:00:02.000Z RZT1 Warning word: O.V. Alarm set still set at the end, "
        "3.000 s so far"_qs,
        u"3.000 2026-12-14T08:00:03.000Z RZT1 Alarm word: Over Current cleared (set for 2.000 s)"_qs};
    EXPECT_EQ(events({u"--alarms"_qs}), alarms);
    // Three spellings have to select the same rows: --alarms, one list with commas, and --bit
    // given twice. A bit may be named by its text or its number, with or without its word in
    // front.
    EXPECT_EQ(events({u"--bit"_qs, u"Over Current,warning:O.V. Alarm"_qs}), alarms);
    EXPECT_EQ(events({u"--bit"_qs, u"Over Current"_qs, u"--bit"_qs, u"warning:11"_qs}), alarms);
    // "Alarm" is the summary bit of the status words, not the alarm word's bits.
    EXPECT_EQ(events({u"--bit"_qs, u"alarm"_qs}).size(), 2);
    // Kept from 2.5 s: the clearing knows how long the set before it lasted.
    EXPECT_EQ(events({u"--alarms"_qs, u"--since"_qs, u"2.5"_qs}), alarms.mid(2));
    // Without a filter the five bit changes and the closing line are all listed.
    EXPECT_EQ(events({}).size(), 6);
    // A list of nothing but separators names no bit. It is refused, not taken as if no filter had
    // been given, which would list everything.
    EXPECT_EQ(f.run({u"events"_qs, trace, u"--bit"_qs, u" , "_qs}).code, TraceExit::Refused);
}

// A table of command lines, each with a part of the message it must produce. Every one has to end
// with the exit code for a refusal, and none may leave the output file behind or touch one that
// exists.
TEST(TraceTool, RefusesWhatItCannotDoWithAReason)
{
    TraceFixture f;
    const QString trace = f.file(QStringLiteral("t.csv"));
    const QString existing = f.file(QStringLiteral("existing.csv"));
    // Creates an empty file; the temporary object closes it at the end of the statement. Its size
    // is compared with zero at the end, so even a heading written into it would show.
    QFile(existing).open(QIODevice::WriteOnly);
    const QString notTrace = f.file(QStringLiteral("params.txt"));
    {
        QFile file(notTrace);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# parameters\n102\t750\n");
    }
    const QString badWord = f.file(QStringLiteral("bad-word.csv"));
    {
        QFile file(badWord);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 65536 is one more than 16 bits can hold, so the cell is a proper number and still no
        // word.
        file.write("time (s),UTC,drive,alarm (word),event\n0.000,x,RZT1,65536,\n");
    }
    const QString badRow = f.file(QStringLiteral("bad-row.csv"));
    {
        QFile file(badRow);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("time (s),UTC,drive,speed (%),event\n0.000,x,RZT1,0,\n1.000,x,RZT1,fast,\n");
    }
    const struct
    {
        QStringList args;
        const char *says;
    } cases[] = {
        {{u"record"_qs, u"Nowhere"_qs, kRzt, trace}, "cannot open the network \"Nowhere\""},
        {{u"record"_qs, u"Demo"_qs, u"Drives/RZT9/VSD"_qs, trace}, "no functional block"},
        {{u"record"_qs, u"Demo"_qs, kRzt, u"--vars"_qs, u"speed,torque"_qs, trace},
         "no variable \"torque\" can be recorded"},
        {{u"record"_qs, u"Demo"_qs, kRzt, u"--for"_qs, u"soon"_qs, trace},
         "--for: \"soon\" is no duration"},
        {{u"record"_qs, u"Demo"_qs, kRzt, u"--until-event"_qs, u"Sunburn"_qs, trace},
         "no status bit is named \"Sunburn\""},
        {{u"record"_qs, u"Demo"_qs, kRzt, u"--until-event"_qs, u"alarm:16"_qs, trace},
         "bit 16 is no bit"},
        {{u"record"_qs, u"Demo"_qs, kRzt, u"--vars"_qs, u"speed"_qs, u"--until-event"_qs,
          u"alarm:8"_qs, trace},
         "--until-event: Alarm word: Over Current is in no word that --vars records"},
        {{u"record"_qs, u"Demo"_qs, kQx, u"--vars"_qs, u"warning2"_qs, trace},
         "QX1 (QX) has none of the variables to record"},
        {{u"record"_qs, u"Demo"_qs, kRzt, existing}, "exists; name another file"},
        {{u"record"_qs, u"Demo"_qs, kRzt, f.file(u"no/such/folder/t.csv"_qs)}, "cannot write"},
        {{u"record"_qs, u"Demo"_qs, kRzt, f.net.folder}, "is a folder"},
        {{u"record"_qs, u"Demo"_qs, trace}, "record needs a network, drives and an output"},
        {{u"events"_qs, notTrace}, "is no trace of vsd-trace"},
        {{u"events"_qs, f.file(u"missing.csv"_qs)}, "cannot read"},
        {{u"events"_qs, badRow}, "line 3: the speed \"fast\" is no number"},
        {{u"events"_qs, badRow, u"--since"_qs, u"yesterday"_qs}, "--since: \"yesterday\""},
        {{u"events"_qs, badWord}, "line 2: the alarm \"65536\" is no 16-bit word"},
        {{u"plot"_qs, notTrace, u"-o"_qs, f.file(u"p.png"_qs)}, "is no trace of vsd-trace"},
        {{u"plot"_qs, badRow, u"-o"_qs, f.file(u"p.jpg"_qs)}, "ends in .png or .pdf"},
        {{u"plot"_qs, badRow}, "plot needs one trace file and -o"},
        {{u"sample"_qs}, "unknown command \"sample\""},
        // Each command knows its own options only.
        {{u"events"_qs, badRow, u"-o"_qs, f.file(u"p.png"_qs)}, "unknown option -o; see --help"},
        {{u"record"_qs, u"Demo"_qs, kRzt, trace, u"--for"_qs}, "--for needs a value"},
        {{u"--colour"_qs}, "unknown option --colour"},
    };
    // Some command lines have two things wrong, and the text expected says which is reported: with
    // --since yesterday on the trace with a bad row, the option is named and not the row. Mistakes
    // on the command line come before the contents of the file.
    for (const auto &c : cases) {
        const ToolRun run = f.run(c.args);
        EXPECT_EQ(run.code, TraceExit::Refused) << c.says;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
    }
    // All recordings in the table that name a usable file name this one, so a single look after
    // the loop covers them all.
    EXPECT_FALSE(QFile::exists(trace)) << "nothing refused leaves a file";
    EXPECT_EQ(QFileInfo(existing).size(), 0) << "an existing file is kept";
}

// A disk that fills during a recording stops it with the reason; the file reads up
// to its last whole line.
TEST(TraceTool, AFullDiskStopsTheRecordingAndLeavesAReadableFile)
{
    TraceFixture f;
    FullDisk disk(f.file(QStringLiteral("small-disk")));
    const QString trace = disk.folder() + QStringLiteral("/run.csv");
    // A running motor ramping up and down fills the file.
    f.set(u"RZT1"_qs, u"nviStartStop"_qs, u"ST_ON"_qs);
    // Forty changes 500 ms apart reach from 0 to 19.5 s and so cover the 20 s asked for. Odd steps
    // ask for 90 %, even ones for 10 %, so the speed keeps changing and rows keep coming. `k` is
    // captured by value because the loop is long over when an action runs.
    for (int k = 0; k < 40; ++k)
        f.at(500 * k,
             [&f, k] { f.set(u"RZT1"_qs, u"nviRefPcnt"_qs, k % 2 ? u"90.0"_qs : u"10.0"_qs); });
    // 6000 bytes leave room for the heading and a number of rows, so the recording starts properly
    // and runs out of space on the way.
    disk.leaveFree(6000);
    ToolRun run;
    {
        // The limit lasts for the recording alone and is gone before the test reads the file back.
        const FullDisk::Limit limit(disk);
        run = f.run({u"record"_qs, u"Demo"_qs, kRzt, u"--vars"_qs,
                     u"speed,current,frequency,power,voltage,status"_qs, u"--for"_qs, u"20s"_qs,
                     trace});
    }
    disk.leaveFree(-1);
    // A failure and not a refusal: the recording had begun, and what it wrote remains.
    EXPECT_EQ(run.code, TraceExit::Failed) << disk.kind() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(u"the recording stops here: the file holds what was written up "
                                 "to its last whole line"_qs))
        << run.err.toStdString();
    const QList<TraceRecord> records = readAll(trace);
    // What was written before the disk was full can still be read row by row.
    EXPECT_GT(records.size(), 10);
    EXPECT_NE(records.last().event.left(16), u"Recording ended"_qs);
}

// A recorder killed while writing leaves a line without its end: it is left out and
// said; names that CSV must quote come back as they were written.
TEST(TraceFile, ReadsUpToTheLastWholeLineAndQuotesWhatCsvMust)
{
    TraceFixture f;
    const QString path = f.file(QStringLiteral("cut.csv"));
    const auto *speed = TraceChannels::find(u"speed"_qs);
    // A channel is found by its short name or by the drive's variable, as these two calls show.
    const auto *alarm = TraceChannels::find(u"nvoAlarmword"_qs);
    ASSERT_TRUE(speed && alarm);
    {
        // Starts 100 ms before midnight, so the line at 150 ms falls 50 ms into the next day and
        // the date has to change with it.
        TraceWriter writer({speed, alarm}, QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59, 900),
                                                     QTimeZone::utc()));
        ASSERT_TRUE(writer.open(path));
        // A name with quotes and a comma: splitting the row at each comma would cut it in two.
        const QByteArray odd = TraceFile::field(u"Pump \"A\", east"_qs);
        // Four calls make three rows. The two values at 0 ms share one, while at 150 ms the value
        // and the event get a row each. 256 is bit 8 alone, the Over Current bit named by the
        // event.
        writer.value(0, odd, 0, "12.5");
        writer.value(0, odd, 1, "0");
        writer.value(150, odd, 1, "256");
        writer.event(150, odd, traceEventText(2, 8, true));
        ASSERT_TRUE(writer.flush());
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // The tail of an interrupted write: a quote that is never closed and no line end. The
        // reader must not take the piece for a row.
        file.write("0.300,2026-12-15T00:00:00.200Z,\"Pump");
    }
    const QList<TraceRecord> records = readAll(path);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].drive, u"Pump \"A\", east"_qs);
    EXPECT_EQ(records[0].values, (QList<double>{12.5, 0}));
    EXPECT_EQ(records[1].clock, u"2026-12-15T00:00:00.050Z"_qs) << "the clock passes midnight";
    EXPECT_EQ(records[2].event, u"Alarm word: Over Current set"_qs);
    const ToolRun listed = f.run({u"events"_qs, path});
    // Leaving out the cut line is no failure: the whole lines are listed, and the remark goes to
    // the error stream, apart from the list.
    EXPECT_EQ(listed.code, TraceExit::Done);
    EXPECT_TRUE(listed.err.contains(u"the last line of "_qs + path + u" is not whole"_qs))
        << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(u"Pump \"A\", east  Alarm word: Over Current set"_qs))
        << listed.out.toStdString();

    // Saved again by a spreadsheet: a byte-order mark and carriage returns.
    const QString saved = f.file(QStringLiteral("saved.csv"));
    {
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The three bytes in front must not become part of the first heading, or the file would
        // not be known as a trace. The "t" after them is no hexadecimal digit, so the last escape
        // ends where it should.
        file.write("\xEF\xBB\xBFtime (s),UTC,drive,speed (%),event\r\n"
                   "0.000,2026-12-14T08:00:00.000Z,RZT1,5,\r\n"
                   "1.000,2026-12-14T08:00:01.000Z,RZT1,,Drive status: Running set\r\n");
    }
    const QList<TraceRecord> again = readAll(saved);
    ASSERT_EQ(again.size(), 2);
    // The first row's last cell is empty except for the carriage return, which must not be taken
    // for an event's text.
    EXPECT_EQ(again[0].event, QString());
    EXPECT_EQ(again[1].event, u"Drive status: Running set"_qs);
}

// Durations come back in milliseconds, and -1 says that the text is none. A number alone means
// seconds, and units add up: 1h30m15s is 3600 + 1800 + 15 = 5415 s. Once a unit is used each
// number needs one, so 1h30 is refused though 90 is not. Signs, blanks and exponents are refused
// too, and 9999h, though well formed, is too long.
TEST(TraceTool, ReadsDurationsAsPeopleWriteThem)
{
    const struct
    {
        const char *text;
        qint64 ms;
    } cases[] = {{"90", 90000},   {"90s", 90000},  {"1.5s", 1500},     {"500ms", 500},
                 {"15m", 900000}, {"2h", 7200000}, {"1h30m", 5400000}, {"1h30m15s", 5415000},
                 {"", -1},        {"soon", -1},    {"-5s", -1},        {"10 min", -1},
                 {"1h30", -1},    {"1e3", -1},     {"9999h", -1},      {"m", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(parseDuration(QString::fromLatin1(c.text)), c.ms) << c.text;
}
