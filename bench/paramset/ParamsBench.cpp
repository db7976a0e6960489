// Backing up a whole line of drives against backing up one of them, on the real clock:
// a backup is mostly the prescribed waits (100 ms before each look at an answer), and
// drives answer in parallel, so 64 drives worked on together should cost little more
// than one.
//
// Usage: bench_params [drives] [rounds]   (defaults 64 and 2)

#include "BenchFigure.h"
#include "NetworkStore.h"
#include "ObjectServer.h"
#include "ParameterSetTool.h"
#include "SimObjectServer.h"
#include "XifFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// All drives share the subsystem Line and count from 1, because main addresses D1 by name for the
// single backup and passes Line for the whole one.
void buildNetwork(const QString &folder, int drives)
{
    auto store = NetworkStore::create(folder, QStringLiteral("Plant"));
    Transaction transaction(store->db());
    store->importTemplate(QStringLiteral("Brontell RZTKEVFT"),
                          readXifFile(QStringLiteral(VSD_XIF_DIR "/RZTKEVFT.XIF")), QString());
    store->importTemplate(QStringLiteral("Brontell FTX"),
                          readXifFile(QStringLiteral(VSD_XIF_DIR "/FTX.XIF")), QString());
    // Every eighth drive is an FTX: of 64 drives, D8, D16 and so on up to D64 make 8, the other 56
    // are RZTKEVFT. D1 is an RZTKEVFT whatever the count.
    for (int i = 1; i <= drives; ++i)
        store->addDevice(QStringLiteral("Line"), QStringLiteral("D%1").arg(i),
                         i % 8 == 0 ? QStringLiteral("Brontell FTX")
                                    : QStringLiteral("Brontell RZTKEVFT"));
    transaction.commit();
}

// Takes a copy, since sorting reorders it. An even count yields the upper of the two middle
// values, so the default two rounds report the slower one. The list must not be empty, which main
// ensures by running at least one round.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Zero, negative numbers and text that is no number all become 1, here and for the rounds.
    const int drives = args.size() > 1 ? qMax(1, args[1].toInt()) : 64;
    const int rounds = args.size() > 2 ? qMax(1, args[2].toInt()) : 2;
    QTextStream out(stdout);

    QTemporaryDir dir;
    buildNetwork(dir.path(), drives);
    SimServerOptions options;
    options.networksFolder = dir.path();
    std::unique_ptr<ObjectServer> server = createSimulatedObjectServer(options);
    ParamsToolEnvironment environment;
    // Hands out a reference to the one server that serves every run, so the server must outlive
    // all calls of the tool.
    environment.server = [&server]() -> ObjectServer & { return *server; };

    QString discard;
    QTextStream quiet(&discard);
    int round = 0;
    // Runs the tool in this process with its command-line arguments and returns the milliseconds
    // it took, or -1 when its exit code is not 0. Its output goes to a string, so no terminal
    // output is timed.
    auto timed = [&](const QStringList &arguments) {
        // Emptied before each run, so the tail printed on failure comes from that run alone.
        discard.clear();
        QElapsedTimer timer;
        timer.start();
        const int code = runParamsTool(arguments, environment, quiet, quiet);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (code != 0)
            out << "failed (" << code << "): " << discard.right(400) << '\n';
        return code == 0 ? ms : -1.0;
    };

    std::vector<double> one;
    std::vector<double> all;
    for (round = 0; round < rounds; ++round) {
        // A folder per round keeps the file count below from including backups of earlier rounds.
        const QString folder = dir.filePath(QStringLiteral("round%1").arg(round));
        QDir().mkpath(folder);
        const double single = timed({QStringLiteral("backup"), QStringLiteral("Plant"),
                                     QStringLiteral("Plant/System/Line/D1/VSD"),
                                     folder + QStringLiteral("/one.txt")});
        // As many jobs as drives, so that none has to queue for a turn; waits in a queue would add
        // up and hide the parallel answers.
        const double whole = timed({QStringLiteral("--jobs"), QString::number(drives),
                                    QStringLiteral("backup-all"), QStringLiteral("Plant"),
                                    folder + QStringLiteral("/all"), QStringLiteral("Line")});
        // Stops before a -1 can enter the medians as if it were a time.
        if (single < 0 || whole < 0)
            return 1;
        const qsizetype files = QDir(folder + QStringLiteral("/all")).entryList(QDir::Files).size();
        out << "round " << round + 1 << ": one drive " << single << " ms, " << drives << " drives "
            << whole << " ms, " << files << " files\n";
        // One file per drive is due. A run that left drives out would have done less work, and its
        // time could not be compared.
        if (files != drives)
            return 1;
        one.push_back(single);
        all.push_back(whole);
    }
    // The goal is a ratio of 1.5: if one drive takes 2000 ms, all of them together have 3000 ms.
    const bool met = bench::reportFigure(
        QStringLiteral("parameter backup of %1 drives at once (vs one drive)").arg(drives),
        median(all), median(one), QStringLiteral("ms"), bench::RatioGoal{1.5, true});
    return met ? 0 : 1;
}
