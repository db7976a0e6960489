// The director's Configure command, SendCommand(13, 28, path), on a drive whose rows
// answer at once (simulated answer delay 0), against a bare resolution of the same path
// by the routing (SplitObjectPath and ResolveObject on the same open network).
//
// The plug-in waits on the clock where the drive protocol prescribes it (a pause after
// each parameter request). Those pauses are not the plug-in's cost, so the command runs
// on a virtual clock: a pause takes no real time and its length is added up apart.
//
// Usage: bench_command [rounds]
// Run it on the offscreen platform: QT_QPA_PLATFORM=offscreen bench_command

#include "ActivityLogModel.h"
#include "BenchEnvironment.h"
#include "BenchFigure.h"
#include "Clock.h"
#include "CommandRouting.h"
#include "DriveWindows.h"
#include "NetDbTool.h"
#include "ObjectPath.h"
#include "ObjectServer.h"
#include "PlugInState.h"
#include "SimObjectServer.h"
#include "TarvosPlugInAPI.h"
#include "fMain.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    bench::PrivateFolders folders;
    QApplication app(argc, argv);
    const int rounds = qMax(1, app.arguments().value(1, QStringLiteral("30")).toInt());
    QTextStream out(stdout);

    {
        QTextStream err(stderr);
        if (runNetDbTool({QStringLiteral("init-demo"), QStringLiteral("Demo"),
                          QStringLiteral("--xif"), QStringLiteral(VSD_XIF_DIR)},
                         out, err) != 0)
            return 1;
    }
    const QString path = QStringLiteral("Demo/System/Drives/RZT1/VSD");
    constexpr qint16 kFendixObject = 28;

    VirtualClock clock;
    ScopedClock onVirtualClock(clock);

    // The drive window as the plug-in loads it, over a network whose drives answer at once.
    auto *window = new fMain;
    SimServerOptions options;
    options.driveAnswerDelayMs = 0;
    window->setDrosselOS(createSimulatedObjectServer(options).release());
    DriveWindows windows([] {});
    PlugInCalls calls;
    calls.splitObjectPath = [](const QString &objectName) { SplitObjectPath(objectName); };
    calls.resolveObject = [](qint16 objectClassId) { return ResolveObject(objectClassId); };
    calls.routeCommand = [&windows](qint16 slotIndex, const Ref<PlatformObject> &object) {
        RouteCommand(slotIndex, object, &windows.mainWindow());
    };
    PlugInClass plugInClass(PlugInState::process(), windows, calls);
    TarvosPlugInAPI api(plugInClass);
    api.setNetworkName(QStringLiteral("Demo"));

    int failures = 0;
    quint64 pausedMs = 0;
    const auto command = [&] {
        const quint64 before = clock.elapsed();
        try {
            api.SendCommand(13, kFendixObject, path);
        } catch (const PlatformError &error) {
            if (++failures == 1)
                out << "SendCommand failed: " << error.description() << Qt::endl;
        }
        pausedMs = clock.elapsed() - before;
    };
    QString resolvedName;
    const auto resolution = [&] {
        SplitObjectPath(path);
        Ref<PlatformObject> object = ResolveObject(kFendixObject);
        resolvedName = object ? object->name() : QString();
    };

    // Once each before timing: the first command opens the drive and its statements.
    command();
    resolution();
    const int rowsPerCommand = window->logModel() ? window->logModel()->rowCount({}) : 0;
    std::vector<double> ours;
    std::vector<double> bare;
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(bench::medianMicros(1, command));
        bare.push_back(bench::medianMicros(20, resolution));
    }
    if (failures || resolvedName != QStringLiteral("VSD")) {
        out << "the command or the resolution failed\n";
        return 1;
    }
    const double oursMedian = bench::median(ours);
    const double bareMedian = bench::median(bare);
    out << "SendCommand(13, 28, " << path << "): " << QString::number(oursMedian, 'f', 1)
        << " us besides " << pausedMs << " ms of prescribed pauses; " << rowsPerCommand
        << " log rows after the first command\n";
    out << "SplitObjectPath + ResolveObject of the same path: "
        << QString::number(bareMedian, 'f', 1) << " us\n";
    out.flush();
    return bench::reportFigure(QStringLiteral("SendCommand(13, 28) without pauses, answer delay 0 "
                                              "(vs bare resolution of the path)"),
                               oursMedian, bareMedian, QStringLiteral("us"), {5})
               ? 0
               : 1;
}
