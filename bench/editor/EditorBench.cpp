// The parameter editor's three figures, each against its baseline in the same run:
//  - "Read all" of one drive against vsd-params backup of the same drive (both mostly
//    the prescribed waits between command and answer);
//  - how late the event loop runs while "Read all" fills a shown table (a 5 ms timer's
//    lateness, 99th percentile, against an absolute goal);
//  - resident size with the tables of both families shown and filled, against a program
//    that shows one empty table window (this program again, in its baseline mode).
//
// Usage: bench_editor [rounds]   (default 3)
// Run it on the offscreen platform: QT_QPA_PLATFORM=offscreen bench_editor

#include "BenchFigure.h"
#include "EditorSession.h"
#include "NetworkStore.h"
#include "ObjectServer.h"
#include "ParameterFilter.h"
#include "ParameterSetTool.h"
#include "SimObjectServer.h"
#include "XifFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <vector>

namespace {

const QString kNetwork = QStringLiteral("Plant");
const QString kPath = QStringLiteral("Plant/System/Line/D1/VSD");

void buildNetwork(const QString &folder)
{
    auto store = NetworkStore::create(folder, kNetwork);
    Transaction transaction(store->db());
    store->importTemplate(QStringLiteral("Brontell RZTKEVFT"),
                          readXifFile(QStringLiteral(VSD_XIF_DIR "/RZTKEVFT.XIF")), QString());
    store->addDevice(QStringLiteral("Line"), QStringLiteral("D1"),
                     QStringLiteral("Brontell RZTKEVFT"));
    transaction.commit();
}

void idleFor(int milliseconds)
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Shows the parameter tables of both families, every value filled, and prints the
// resident size; with `empty`, one empty table window instead.
int memoryMode(bool empty)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    std::vector<std::unique_ptr<ParameterTableModel>> models;
    std::vector<std::unique_ptr<ParameterFilter>> filters;
    if (empty) {
        layout->addWidget(new QTableView(&window));
    } else {
        for (const QString family : {QStringLiteral("RZT"), QStringLiteral("QX")}) {
            auto model = std::make_unique<ParameterTableModel>(ParameterList::family(family));
            for (const DriveParameter &p : model->list().parameters())
                model->setValue(p.number, p.defaultValue, ParameterTableModel::RowState::Read);
            auto filter = std::make_unique<ParameterFilter>();
            filter->setSourceModel(model.get());
            auto *view = new QTableView(&window);
            view->setModel(filter.get());
            layout->addWidget(view);
            models.push_back(std::move(model));
            filters.push_back(std::move(filter));
        }
    }
    window.resize(1280, 760);
    window.show();
    idleFor(500);
    QTextStream(stdout) << "rss " << bench::residentKiB() << Qt::endl;
    return 0;
}

// The resident size of this program in `mode`, the median of three runs; 0 on failure.
double residentOf(const QString &mode)
{
    return bench::medianReportedKiB(QCoreApplication::applicationFilePath(), {mode});
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--memory-empty" || args.value(1) == u"--memory-editor")
        return memoryMode(args.value(1) == u"--memory-empty");
    const int rounds = qMax(1, args.value(1, QStringLiteral("3")).toInt());
    QTextStream out(stdout);

    QTemporaryDir dir;
    buildNetwork(dir.path());
    SimServerOptions options;
    options.networksFolder = dir.path();
    std::unique_ptr<ObjectServer> server = createSimulatedObjectServer(options);
    ParamsToolEnvironment environment;
    environment.server = [&server]() -> ObjectServer & { return *server; };

    std::vector<double> backups;
    std::vector<double> reads;
    std::vector<double> lateness;
    bool failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
        QString discard;
        QTextStream quiet(&discard);
        QElapsedTimer timer;
        timer.start();
        const int code = runParamsTool({QStringLiteral("backup"), QStringLiteral("--overwrite"),
                                        kNetwork, kPath, dir.filePath(QStringLiteral("b.txt"))},
                                       environment, quiet, quiet);
        backups.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (code != 0) {
            out << "vsd-params backup failed (" << code << "): " << discard.right(400) << '\n';
            failed = true;
            break;
        }

        // The editor's table, shown, as the window fills it.
        EditorSession session(*server, kNetwork, kPath);
        ParameterFilter filter;
        filter.setSourceModel(&session.model());
        QTableView view;
        view.setModel(&filter);
        view.resize(1000, 700);
        view.show();
        idleFor(100);
        QElapsedTimer beat;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            lateness.push_back(qMax(0.0, double(beat.nsecsElapsed()) / 1e6 - 5.0));
            beat.start();
        });
        timer.start();
        beat.start();
        ticker.start();
        session.readAll();
        while (session.isBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        reads.push_back(double(timer.nsecsElapsed()) / 1e6);
        ticker.stop();
        int unread = 0;
        for (const DriveParameter &p : session.model().list().parameters())
            unread += session.model().value(p.number) ? 0 : 1;
        out << "round " << round + 1 << ": backup " << backups.back() << " ms, Read all "
            << reads.back() << " ms, " << unread << " not read\n";
        if (unread > 0)
            failed = true;
    }
    if (failed)
        return 1;
    bool met = bench::reportFigure(QStringLiteral("editor Read all of one drive (vs vsd-params "
                                                  "backup of it)"),
                                   bench::median(reads), bench::median(backups),
                                   QStringLiteral("ms"), bench::RatioGoal{1.1, true});
    met &= bench::reportAbsolute(
        QStringLiteral("editor event-loop delay during Read all, 99th percentile"),
        bench::percentile(lateness, 0.99), QStringLiteral("ms"), 50);
    const double empty = residentOf(QStringLiteral("--memory-empty"));
    const double loaded = residentOf(QStringLiteral("--memory-editor"));
    if (empty <= 0 || loaded <= 0) {
        out << "the memory runs failed\n";
        return 1;
    }
    met &= bench::reportFigure(
        QStringLiteral("editor resident size, both families' tables (vs an empty table window)"),
        loaded / 1024, empty / 1024, QStringLiteral("MiB"), bench::RatioGoal{1.5, true});
    return met ? 0 : 1;
}
