// One monitored update, end to end: from a drive's output changing in the network
// service to a window's label showing the new text in another process. The service
// (the library that tarvos-netd runs) lives in this process on a bus of the
// benchmark's own, so the moment of each change can be taken; the window is
// bench_netservice_client, which opens the network through the shared object server,
// tags the drive's first warning word, and on each update sets the text of a shown
// label, paints it and takes the time. Both processes read CLOCK_MONOTONIC.
//
// Each change flips one bit of the warning word along a Gray code, so every text is
// new and names its change. The baseline is a bare D-Bus signal from this process to
// the same client with the same pacing and a payload of the same size (a number and a
// warning word's text), timed from the send to the client's slot. The two alternate in
// blocks of 500, one change or signal a millisecond.
//
// Usage: bench_netservice_latency [updates]   (at most 16,000; default 10,000)

#include "BenchEnvironment.h"
#include "BenchFigure.h"
#include "DriveTexts.h"
#include "NetServiceBench.h"
#include "NetworkService.h"
#include "SimulatedDrive.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextStream>

#include <bit>
#include <vector>

using namespace netbench;

namespace {

QTextStream out(stdout);

// Warning bits the benchmark flips: all but 0 and 3, which the drive sets itself.
constexpr int kBits[14] = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr int kBlock = 500;
// Milliseconds between blocks, for what is on its way to arrive.
constexpr int kGap = 20;

quint32 gray(int sequence)
{
    return quint32(sequence) ^ (quint32(sequence) >> 1);
}

quint16 wordFor(int sequence)
{
    quint16 word = 0;
    for (int k = 0; k < 14; ++k) {
        if (gray(sequence) & (1u << k))
            word |= quint16(1u << kBits[k]);
    }
    return word;
}

double micros(qint64 nanoseconds)
{
    return double(nanoseconds) / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::PrivateFolders folders;
    QCoreApplication app(argc, argv);
    const int updates = app.arguments().value(1, QStringLiteral("10000")).toInt();
    if (updates < 1 || updates > 16000) {
        out << "usage: bench_netservice_latency [updates, 1..16000]\n";
        return 2;
    }
    const QString networks = qEnvironmentVariable("TARVOS_NETWORKS_DIR");
    buildPlant(networks, 1, QStringLiteral(VSD_XIF_DIR));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    QTemporaryDir noServices;
    BenchBus bus(noServices.path(), environment);
    if (!bus.isUp()) {
        out << "the benchmark's bus did not start\n";
        return 1;
    }
    NetworkService::Options options;
    options.networksFolder = networks;
    NetworkService service(bus.connection(), options);
    QString error;
    if (!service.start(&error)) {
        out << "the network service did not start: " << error << '\n';
        return 1;
    }

    ClientProgram client(QStringLiteral(VSD_BENCH_CLIENT),
                         {QStringLiteral("latency"), QStringLiteral("0")}, environment,
                         bus.address());
    if (!client.waitReady(60000)) {
        out << "the client program did not get ready\n";
        return 1;
    }
    SimulatedDrive *drive = nullptr;
    for (const DriveEngine::Running &running : service.engine().runningDrives()) {
        if (running.devicePath == devicePath(0))
            drive = running.drive;
    }
    if (!drive) {
        out << "the tagged drive does not run in the service\n";
        return 1;
    }

    std::vector<qint64> changedAt(size_t(updates) + 1, 0);
    std::vector<qint64> sentAt(size_t(updates) + 1, 0);
    QHash<QString, int> changeOfText;
    int changes = 0;
    int sent = 0;
    int inBlock = 0;
    int gap = 0;
    bool oursTurn = true;
    const QString word = QStringLiteral("nvoWarning1");
    QEventLoop loop;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(1);
    QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
        if (gap > 0) {
            --gap;
            return;
        }
        if (oursTurn) {
            ++changes;
            const quint32 flip = gray(changes) ^ gray(changes - 1);
            const int bit = kBits[std::countr_zero(flip)];
            changedAt[size_t(changes)] = monotonicNs();
            drive->setWarning(bit, (gray(changes) & flip) != 0);
            changeOfText.insert(drive->value(word), changes);
        } else {
            ++sent;
            const QString text = DriveTexts::formatBitWord(wordFor(sent));
            sentAt[size_t(sent)] = monotonicNs();
            signalClients(bus, QStringLiteral("Updated"), {qint32(sent), text});
        }
        if (++inBlock == kBlock || (oursTurn ? changes : sent) == updates) {
            inBlock = 0;
            gap = kGap;
            if (oursTurn ? sent < updates : changes < updates)
                oursTurn = !oursTurn;
        }
        if (changes == updates && sent == updates)
            loop.quit();
    });
    pace.start();
    loop.exec();
    pace.stop();
    spin(500);
    signalClients(bus, QStringLiteral("Finish"));
    const QList<QByteArray> lines = client.finish(60000);
    if (lines.isEmpty()) {
        out << "the client program failed\n";
        return 1;
    }

    std::vector<double> ours;
    std::vector<double> baseline;
    std::vector<double> label;
    std::vector<bool> seen(size_t(updates) + 1, false);
    std::vector<bool> seenSignal(size_t(updates) + 1, false);
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4 && fields[0] == "o") {
            const int change = changeOfText.value(QString::fromUtf8(fields[3]), 0);
            if (change == 0 || seen[size_t(change)])
                continue;
            seen[size_t(change)] = true;
            ours.push_back(micros(fields[1].toLongLong() - changedAt[size_t(change)]));
            label.push_back(micros(fields[2].toLongLong()));
        } else if (fields.size() == 3 && fields[0] == "b") {
            const int signal = fields[1].toInt();
            if (signal < 1 || signal > updates || seenSignal[size_t(signal)])
                continue;
            seenSignal[size_t(signal)] = true;
            baseline.push_back(micros(fields[2].toLongLong() - sentAt[size_t(signal)]));
        }
    }
    const qsizetype lostOurs = updates - qsizetype(ours.size());
    const qsizetype lostSignals = updates - qsizetype(baseline.size());
    const double oursMedian = bench::median(ours);
    const double oursP99 = bench::percentile(ours, 0.99);
    const double baselineMedian = bench::median(baseline);
    const double baselineP99 = bench::percentile(baseline, 0.99);
    const auto us = [](double value) -> QString {
        return QString::number(value, 'f', 1) + QStringLiteral(" us");
    };
    const auto spread = [&us](std::vector<double> &values) -> QString {
        return QStringLiteral("90th %1, 99.9th %2, longest %3")
            .arg(us(bench::percentile(values, 0.9)), us(bench::percentile(values, 0.999)),
                 us(values.empty() ? 0 : values.back()));
    };
    out << "output change to painted label, " << ours.size() << " of " << updates
        << " updates: median " << us(oursMedian) << ", 99th percentile " << us(oursP99) << " ("
        << spread(ours) << ")\n";
    out << "  of which setting and painting the label: median " << us(bench::median(label)) << '\n';
    out << "bare signal, " << baseline.size() << " of " << updates << ": median "
        << us(baselineMedian) << ", 99th percentile " << us(baselineP99) << " (" << spread(baseline)
        << ")\n";
    // How late this process's own 1 ms timer woke: the machine's scheduling noise,
    // which every hop between threads and processes meets too.
    std::vector<double> lateness;
    for (const std::vector<qint64> *side : {&changedAt, &sentAt}) {
        for (size_t i = 2; i < side->size(); ++i) {
            // Within a block only: between blocks there is a pause.
            if ((i - 1) % kBlock != 0)
                lateness.push_back(std::max(0.0, micros((*side)[i] - (*side)[i - 1]) - 1000));
        }
    }
    out << "pacing timer (1 ms) woke late by: median " << us(bench::median(lateness))
        << ", 99th percentile " << us(bench::percentile(lateness, 0.99)) << '\n';
    out.flush();
    bool met = bench::reportFigure(
        QStringLiteral("monitored update, drive output to the window's painted label across "
                       "processes, median of %L1 (vs bare D-Bus signal)")
            .arg(updates),
        oursMedian, baselineMedian, QStringLiteral("us"), {2, true});
    met = bench::reportFigure(QStringLiteral("monitored update, the same, 99th percentile of %L1 "
                                             "(vs fixed 1.5 ms)")
                                  .arg(updates),
                              oursP99, 1500, QStringLiteral("us"), {1}) &&
          met;
    bench::reportHistory(QStringLiteral("bare D-Bus signal, 99th percentile of %L1, for scale "
                                        "(vs fixed 1.5 ms)")
                             .arg(updates),
                         baselineP99, 1500, QStringLiteral("us"));
    if (lostOurs || lostSignals) {
        out << lostOurs << " updates never reached the label, " << lostSignals
            << " signals never arrived\n";
        return 1;
    }
    return met ? 0 : 1;
}
