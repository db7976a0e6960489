// vsd-trace's recorder under the plant's steady load, for a simulated hour: a network
// of 200 RZT drives, each with a maximum send time of 100 ms and its motor at half
// speed, so every output is sent ten times a second; the recorder takes the default
// channels of every drive (speed, current and five status words) into a trace file,
// as `vsd-trace record Plant --all` does. The drives run in this process on the
// virtual clock (the simulated object server's own drive host), so the hour is
// simulated, not waited.
//
// Measured:
// - the time per update inside TraceRecorder::record (which writes the line, and the
//   buffer to the file when it fills) plus the writer's flushes every 250 ms of the
//   clock, as the tool flushes, against running the same text through the decoding
//   alone (DecodeStatusWord, ReadoutValue). Each update is timed as it arrives, on the
//   monotonic clock (a read costs tens of nanoseconds; the thread's processor-time
//   clock is a system call of more than a microsecond here, longer than an update),
//   less the cost of a read, taken on every update; which of the two goes first
//   alternates. The flushes are timed on the thread's processor-time clock;
// - the resident size of the process at the end of the hour against after its first
//   minute;
// - bytes on disk per update, against the update's own text.
// The trace is then read through with TraceReader: every update must be in it as a
// value, every event as a line, and the last line must tell why the recording ended.
//
// Usage: bench_trace [drives] [seconds]   (default 200 drives, 3600 s)

#include "ActivityReport.h"
#include "BenchEnvironment.h"
#include "BenchFigure.h"
#include "Clock.h"
#include "DriveLink.h"
#include "NetServiceBench.h"
#include "ObjectServer.h"
#include "PlatformError.h"
#include "SimObjectServer.h"
#include "StatusWord.h"
#include "TraceChannels.h"
#include "TraceEvents.h"
#include "TraceFile.h"
#include "TraceRecorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <memory>
#include <optional>
#include <time.h>
#include <vector>

namespace {

QTextStream out(stdout);

// The peak resident size of this process since it was last reset, in KiB; 0 when
// unreadable.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The tool's flush interval, and the moment the memory's first reading is taken.
constexpr quint32 kFlushEveryMs = 250;
constexpr quint64 kFirstMinuteMs = 60000;
// Each output of a drive is sent at least this often (its maximum send time).
constexpr int kSendsPerSecond = 10;

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class NoReport final : public ActivityReport
{
public:
    void ReportReq(const QString &) override {}
    void ReportRespOK(const QString &) override {}
    void ReportRespERR(const QString &) override {}
};

QString mib(qint64 kib)
{
    return QString::number(double(kib) / 1024.0, 'f', 1) + QStringLiteral(" MiB");
}

QString count(qint64 number)
{
    return QLocale(QLocale::English).toString(number);
}

} // namespace

int main(int argc, char *argv[])
{
    bench::PrivateFolders folders;
    QCoreApplication app(argc, argv);
    const int drives = app.arguments().value(1, QStringLiteral("200")).toInt();
    const int seconds = app.arguments().value(2, QStringLiteral("3600")).toInt();
    if (drives < 1 || drives > 2000 || seconds < 1 || seconds > 24 * 3600) {
        out << "usage: bench_trace [drives] [seconds]\n";
        return 2;
    }
    if (seconds != 3600)
        out << "note: " << seconds << " s simulated, not the hour the figures are for\n";

    VirtualClock clock;
    ScopedClock scoped(clock);
    QElapsedTimer setUp;
    setUp.start();
    netbench::buildPlant(qEnvironmentVariable("TARVOS_NETWORKS_DIR"), drives,
                         QStringLiteral(VSD_XIF_DIR));
    const std::unique_ptr<ObjectServer> server = createSimulatedObjectServer();

    // The drives as vsd-trace finds them, set running as the load's recorder client does.
    QList<const TraceChannel *> channels;
    for (const QString &key : TraceChannels::defaultKeys())
        channels.append(TraceChannels::find(key));
    NoReport report;
    std::vector<std::unique_ptr<DriveLink>> links;
    QList<QList<Ref<NetworkVariable>>> variables;
    // Whether the slot of each tag (tag - 1) is a status word, in the recorder's order.
    std::vector<bool> isWord;
    try {
        for (const QString &path : ListDrivePaths(*server, netbench::kNetwork)) {
            auto link = std::make_unique<DriveLink>(*server, netbench::kNetwork, path, report);
            link->device()
                ->Interface()
                ->ConfigProperties()
                ->Item(QStringLiteral("SCPTmaxSndT"))
                ->setValue(QStringLiteral("0 0:0:0:100"));
            link->variable(QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("50.000"));
            link->variable(QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_ON"));
            QList<Ref<NetworkVariable>> ofDrive;
            for (const TraceChannel *channel : std::as_const(channels)) {
                ofDrive.append(link->variable(channel->variable(link->isQX())));
                isWord.push_back(channel->isWord());
            }
            variables.append(ofDrive);
            links.push_back(std::move(link));
        }
    } catch (const DriveLinkError &error) {
        out << "the plant cannot be reached: " << error.message() << '\n';
        return 1;
    } catch (const PlatformError &error) {
        out << "the plant cannot be set up: " << error.description() << '\n';
        return 1;
    }
    if (int(links.size()) != drives) {
        out << "found " << links.size() << " drives, not " << drives << '\n';
        return 1;
    }

    QTemporaryDir traceFolder;
    const QString tracePath = traceFolder.filePath(QStringLiteral("plant.csv"));
    TraceWriter writer(channels, QDateTime::currentDateTimeUtc());
    if (!traceFolder.isValid() || !writer.open(tracePath)) {
        out << "cannot write the trace: " << writer.error() << '\n';
        return 1;
    }
    TraceRecorder recorder(*server, writer, channels);
    for (size_t i = 0; i < links.size(); ++i)
        recorder.addDrive(links[i]->canonicalPath().section(u'/', 3, 3), variables[qsizetype(i)]);
    QStringList warnings;
    const QString cannot = recorder.start(&warnings);
    if (!cannot.isEmpty() || !warnings.isEmpty()) {
        out << "the recording did not start: " << cannot << warnings.join(u'\n') << '\n';
        return 1;
    }
    // What start() read and wrote before any update came.
    const qint64 startValues = recorder.updates();
    // The updates go through the timing below to record().
    if (!QObject::disconnect(server.get(), &ObjectServer::variableUpdated, &recorder,
                             &TraceRecorder::record)) {
        out << "the recorder no longer takes its updates from the object server's signal\n";
        return 1;
    }
    qint64 recordNs = 0;
    qint64 decodeNs = 0;
    qint64 readNs = 0;
    qint64 given = 0;
    qint64 textBytes = 0;
    // What the decoding worked out, printed so that it is not optimised away.
    double decoded = 0;
    const auto decode = [&](qint32 tag, const QString &value) {
        if (tag < 1 || size_t(tag) > isWord.size())
            return;
        if (isWord[size_t(tag - 1)]) {
            decoded += DecodeStatusWord(value);
        } else if (const std::optional<double> number = ReadoutValue(value)) {
            decoded += *number;
        }
    };
    QObject::connect(server.get(), &ObjectServer::variableUpdated, &app,
                     [&](qint32 tag, const QString &value) {
                         // Which goes first alternates, so neither always finds the text
                         // in the cache.
                         const bool recordFirst = given % 2 == 0;
                         const qint64 start = monotonicNs();
                         if (recordFirst)
                             recorder.record(tag, value);
                         else
                             decode(tag, value);
                         const qint64 between = monotonicNs();
                         if (recordFirst)
                             decode(tag, value);
                         else
                             recorder.record(tag, value);
                         const qint64 end = monotonicNs();
                         const qint64 read = monotonicNs() - end;
                         // Each span holds one read of the clock.
                         recordNs += (recordFirst ? between - start : end - between) - read;
                         decodeNs += (recordFirst ? end - between : between - start) - read;
                         readNs += read;
                         ++given;
                         // The simulated drives' texts are ASCII: a character is a byte.
                         textBytes += value.size();
                     });
    out << count(drives) << " drives, " << channels.size() << " channels each, set up in "
        << setUp.elapsed() << " ms; recording " << seconds << " s of the virtual clock to "
        << tracePath << '\n';
    out.flush();

    double flushCpu = 0;
    qint64 residentMinute = 0;
    QElapsedTimer wall;
    wall.start();
    const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const quint64 totalMs = quint64(seconds) * 1000;
    for (quint64 at = 0; at < totalMs;) {
        const quint32 step = quint32(qMin<quint64>(kFlushEveryMs, totalMs - at));
        clock.advance(step);
        at += step;
        const double flushStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        writer.flush();
        flushCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - flushStart;
        if (writer.failed())
            break;
        if (at == kFirstMinuteMs)
            residentMinute = bench::residentKiB();
        if (at % 600000 == 0 || at == kFirstMinuteMs)
            out << "  " << at / 60000 << " min: " << count(recorder.updates()) << " updates, "
                << mib(bench::residentKiB()) << " resident, " << wall.elapsed() / 1000
                << " s of wall time\n"
                << Qt::flush;
    }
    const double processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const double simulatedWall = double(wall.elapsed()) / 1000.0;
    const qint64 residentEnd = bench::residentKiB();
    recorder.stop(QStringLiteral("the simulated time is up"));
    if (writer.failed()) {
        out << "the trace could not be written: " << writer.error() << '\n';
        return 1;
    }
    const qint64 updates = recorder.updates();
    const qint64 events = recorder.events();
    const qint64 fileBytes = QFileInfo(tracePath).size();

    // The file must hold what was recorded, as a reader sees it.
    QElapsedTimer reading;
    reading.start();
    qint64 lines = 0;
    qint64 values = 0;
    qint64 eventLines = 0;
    qint64 noNumber = 0;
    QString lastEvent;
    try {
        TraceReader reader(tracePath);
        TraceRecord record;
        while (reader.next(record)) {
            ++lines;
            for (const double value : std::as_const(record.values))
                values += std::isnan(value) ? 0 : 1;
            if (!record.event.isEmpty()) {
                ++eventLines;
                if (record.event.contains(QStringLiteral(": no number: ")))
                    ++noNumber;
                lastEvent = record.event;
            }
        }
        if (reader.truncated()) {
            out << "the trace ends in the middle of a line\n";
            return 1;
        }
    } catch (const TraceFileError &error) {
        out << "the trace does not read: " << error.message() << '\n';
        return 1;
    }

    // vsd-trace events over the whole file, as streamed: the peak resident size while
    // it runs, once with a filter that keeps nothing and once keeping every event,
    // against the resident size before (the peak is reset first).
    const auto eventsPeakKiB = [&](const TraceEventFilter &filter, qint64 *kept) -> qint64 {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
            return -1;
        reset.close();
        TraceReader reader(tracePath);
        TraceEventStream stream(reader, filter);
        *kept = 0;
        stream.forEach([&](const TraceEvent &) { ++*kept; });
        return peakKiB();
    };
    const qint64 residentBeforeEvents = bench::residentKiB();
    TraceEventFilter none;
    none.bits.append(TraceChannels::parseBitSpec(QStringLiteral("alarm:Over Current")));
    qint64 keptNone = 0;
    qint64 keptAll = 0;
    const qint64 peakNone = eventsPeakKiB(none, &keptNone);
    const qint64 peakAll = eventsPeakKiB({}, &keptAll);

    const double recordSeconds = double(recordNs) / 1e9 + flushCpu;
    const double expected = double(drives) * double(channels.size()) * kSendsPerSecond * seconds;
    out << "updates recorded: " << count(updates) << " ("
        << QString::number(100.0 * double(updates) / expected, 'f', 2) << " % of "
        << count(qint64(expected)) << ", " << channels.size() << " channels of " << drives
        << " drives ten times a second): " << count(startValues) << " read at the start, "
        << count(given) << " as they came; " << count(events) << " events\n";
    out << "trace: " << count(fileBytes) << " bytes, " << count(lines) << " lines, read back in "
        << QString::number(double(reading.elapsed()) / 1000.0, 'f', 1) << " s: " << count(values)
        << " values, " << count(eventLines) << " event lines (" << noNumber
        << " not a number), last: \"" << lastEvent << "\"\n";
    out << "the simulated " << seconds << " s took " << QString::number(simulatedWall, 'f', 1)
        << " s of wall time and " << QString::number(processCpu, 'f', 1)
        << " s of processor time (the process had a processor for "
        << QString::number(100.0 * processCpu / qMax(simulatedWall, 1e-9), 'f', 1)
        << " % of the time)\n";
    out << "recorder " << QString::number(recordSeconds, 'f', 2) << " s (record() "
        << QString::number(double(recordNs) / 1e9, 'f', 2) << " s, the 250 ms flushes "
        << QString::number(flushCpu, 'f', 2) << " s), "
        << QString::number(100.0 * recordSeconds / qMax(processCpu, 1e-9), 'f', 1)
        << " % of the run, " << QString::number(100.0 * recordSeconds / double(seconds), 'f', 2)
        << " % of a core at this load; decoding alone "
        << QString::number(double(decodeNs) / 1e9, 'f', 2) << " s; a read of the clock "
        << QString::number(double(readNs) / double(qMax<qint64>(given, 1)), 'f', 1)
        << " ns (decoded sum " << QString::number(decoded, 'g', 6) << ")\n";
    out.flush();

    int status = 0;
    // Every update is a value on a line or, when it is no number, an event line; the
    // one more event line tells why the recording ended.
    if (values + noNumber != updates || eventLines != events + 1 ||
        !lastEvent.startsWith(QStringLiteral("Recording ended: ")) ||
        fileBytes != writer.bytesWritten() || given != updates - startValues) {
        out << "the trace does not hold what was recorded\n";
        status = 1;
    }
    // Fewer updates would make the load lighter than it claims.
    if (double(updates) < 0.9 * expected) {
        out << "fewer than 90 % of the updates due came\n";
        status = 1;
    }
    if (given == 0)
        return 1;
    const QString load =
        QStringLiteral("%1 drives, %2 channels sent 10 times a second, %3 s on the virtual clock")
            .arg(drives)
            .arg(channels.size())
            .arg(seconds);
    bench::reportHistory(
        QStringLiteral("trace recorder time per update, record() as updates come and the "
                       "writer's flushes, %1 (vs decoding the same texts alone)")
            .arg(load),
        recordSeconds / double(given) * 1e9, double(decodeNs) / double(given),
        QStringLiteral("ns"));
    if (residentMinute > 0) {
        if (!bench::reportFigure(QStringLiteral("trace recording, resident size at the end, %1 "
                                                "(vs after the first simulated minute)")
                                     .arg(load),
                                 double(residentEnd) / 1024.0, double(residentMinute) / 1024.0,
                                 QStringLiteral("MiB"), {1.1, true}))
            status = 1;
    } else {
        out << "no resident size after the first minute: the run is shorter\n";
    }
    if (peakNone > 0 && peakAll > 0) {
        out << "events over the trace: " << keptNone << " kept by a filter of one bit, " << keptAll
            << " unfiltered; peak resident " << peakNone / 1024 << " and " << peakAll / 1024
            << " MiB against " << residentBeforeEvents / 1024 << " MiB before, for a file of "
            << fileBytes / (1024 * 1024) << " MiB\n";
        // Streamed, the growth stays far below the file's size whatever it is.
        const double growth = double(std::max(peakNone, peakAll) - residentBeforeEvents) / 1024.0;
        if (!bench::reportFigure(
                QStringLiteral("vsd-trace events over the recorded trace (%1), peak resident "
                               "growth, filtered and unfiltered (vs a tenth of the file's size)")
                    .arg(load),
                std::max(growth, 0.0), double(fileBytes) / (10.0 * 1024 * 1024),
                QStringLiteral("MiB"), {1.0, true}))
            status = 1;
    } else {
        out << "the peak resident size cannot be reset here: no events figure\n";
    }
    bench::reportHistory(
        QStringLiteral("trace file bytes on disk per update, %1 (vs the update's own text)")
            .arg(load),
        double(fileBytes) / double(updates), double(textBytes) / double(given),
        QStringLiteral("B"));
    return status;
}
