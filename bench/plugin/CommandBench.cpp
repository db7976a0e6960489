// The director's Configure command, SendCommand(13, 28, path), on a drive whose rows
// answer at once (simulated answer delay 0), against the work that no windowed command
// can leave out, measured in the same run: a bare resolution of the same path by the
// routing (SplitObjectPath and ResolveObject on the same open network), and creating,
// showing, painting and closing a plain top-level window of the splash's size.
//
// The plug-in waits on the clock where the drive protocol prescribes it (a pause after
// each parameter request). Those pauses are not the plug-in's cost, so the command runs
// on a virtual clock: a pause takes no real time and its length is added up apart.
//
// That figure is printed unjudged with its parts. The judged one is the Configure as the
// operator sees it, of each family: the command on the real clock through the network
// service (a bus of the benchmark's own starts it from the build's service folder),
// answers delayed as the simulated drive delays them, against the sum of the waits the
// window prescribes for that Configure. The sum is what the same command waits on a
// virtual clock over in-process drives with the same answer delay; the two runs make
// the same requests in the same order.
//
// The former figure, the command against the bare resolution alone, is printed as well,
// unjudged, so its history can be followed.
//
// Usage: bench_command [rounds]
// Run it on the offscreen platform: QT_QPA_PLATFORM=offscreen bench_command

#include "ActivityLogModel.h"
#include "BenchBus.h"
#include "BenchEnvironment.h"
#include "BenchFigure.h"
#include "Clock.h"
#include "CommandRouting.h"
#include "DriveWindows.h"
#include "ObjectPath.h"
#include "ObjectServer.h"
#include "PlugInState.h"
#include "ServiceDriveHost.h"
#include "SimObjectServer.h"
#include "TarvosPlugInAPI.h"
#include "fMain.h"
#include "fProgress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTextStream>
#include <QWidget>

#include <optional>

namespace {

// A plain top-level window that notes when it was painted.
class PlainWindow final : public QWidget
{
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override { painted = true; }
};

} // namespace

int main(int argc, char *argv[])
{
    bench::PrivateFolders folders;
    QApplication app(argc, argv);
    const int rounds = qMax(1, app.arguments().value(1, QStringLiteral("30")).toInt());
    QTextStream out(stdout);

    if (!bench::buildDemoNetwork(out, QStringLiteral(VSD_XIF_DIR)))
        return 1;
    // The service that the bus starts takes the private folders from the daemon.
    bench::BenchBus bus(QStringLiteral(VSD_SERVICE_DIR), QProcessEnvironment::systemEnvironment());
    if (!bus.isUp()) {
        out << "the benchmark's bus did not start\n";
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const QString path = QStringLiteral("Demo/System/Drives/RZT1/VSD");
    constexpr qint16 kFendixObject = 28;

    VirtualClock clock;
    std::optional<ScopedClock> onVirtualClock(std::in_place, clock);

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

    // The window work a command cannot do without: a top-level window of the splash's
    // size, created, shown, painted and closed on the same platform.
    const QSize splashSize = fProgress::load().size();
    fProgress::unload();
    int unpainted = 0;
    const auto plainWindow = [&] {
        auto *plain = new PlainWindow;
        plain->setAttribute(Qt::WA_DeleteOnClose);
        plain->setFixedSize(splashSize);
        plain->show();
        // As many turns as it takes to paint, within the three a command gives.
        for (int turn = 0; turn < 3 && !plain->painted; ++turn)
            QCoreApplication::processEvents();
        unpainted += !plain->painted;
        plain->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto baseline = [&] {
        resolution();
        plainWindow();
    };

    // Once each before timing: the first command opens the drive and its statements.
    command();
    baseline();
    const int rowsPerCommand = window->logModel() ? window->logModel()->rowCount({}) : 0;
    std::vector<double> ours;
    std::vector<double> bare;
    std::vector<double> windowed;
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(bench::medianMicros(1, command));
        bare.push_back(bench::medianMicros(20, resolution));
        windowed.push_back(bench::medianMicros(1, baseline));
    }
    if (failures || resolvedName != QStringLiteral("VSD") || unpainted) {
        out << "the command, the resolution or the plain window failed\n";
        return 1;
    }
    const double oursMedian = bench::median(ours);
    const double bareMedian = bench::median(bare);
    const double windowedMedian = bench::median(windowed);
    out << "SendCommand(13, 28, " << path << "): " << QString::number(oursMedian, 'f', 1)
        << " us besides " << pausedMs << " ms of prescribed pauses; " << rowsPerCommand
        << " log rows after the first command\n";
    out << "SplitObjectPath + ResolveObject of the same path: "
        << QString::number(bareMedian, 'f', 1) << " us; with a plain " << splashSize.width() << "x"
        << splashSize.height()
        << " window created, shown, painted and closed: " << QString::number(windowedMedian, 'f', 1)
        << " us\n";
    out.flush();
    bench::reportHistory(QStringLiteral("SendCommand(13, 28) without pauses (vs bare resolution "
                                        "of the path), former goal < 5"),
                         oursMedian, bareMedian, QStringLiteral("us"));
    bench::reportHistory(QStringLiteral("SendCommand(13, 28) without pauses, answer delay 0 "
                                        "(vs resolution + plain window of the splash's size "
                                        "shown, painted, closed), former goal <= 3"),
                         oursMedian, windowedMedian, QStringLiteral("us"));

    // The Configure as the operator sees it, of each family.
    bool met = true;
    const int seenRounds = qBound(1, rounds / 10, 3);
    for (const QString &drive : {QStringLiteral("RZT1"), QStringLiteral("QX1")}) {
        const QString drivePath = QStringLiteral("Demo/System/Drives/%1/VSD").arg(drive);
        // The prescribed waits: the command on the virtual clock, in-process drives
        // answering after the simulated drive's own delay.
        onVirtualClock.emplace(clock);
        window->setDrosselOS(createSimulatedObjectServer(SimServerOptions{}).release());
        quint64 prescribedMs = 0;
        for (int round = 0; round < 2; ++round) {
            const quint64 before = clock.elapsed();
            api.SendCommand(13, kFendixObject, drivePath);
            prescribedMs = clock.elapsed() - before;
        }
        onVirtualClock.reset();
        // The same command as the plug-in runs it: real clock, drives in the service.
        window->setDrosselOS(createSharedObjectServer(SimServerOptions{}).release());
        std::vector<double> seen;
        for (int round = 0; round <= seenRounds; ++round) {
            QElapsedTimer wall;
            wall.start();
            try {
                api.SendCommand(13, kFendixObject, drivePath);
            } catch (const PlatformError &error) {
                out << "SendCommand on " << drive << " failed: " << error.description() << Qt::endl;
                return 1;
            }
            // The first opens the network in the service.
            if (round > 0)
                seen.push_back(double(wall.nsecsElapsed()) / 1e6);
        }
        const double seenMedian = bench::median(seen);
        out << "Configure of " << drive
            << " through the network service: " << QString::number(seenMedian, 'f', 1)
            << " ms; prescribed waits " << prescribedMs << " ms\n";
        out.flush();
        met = bench::reportFigure(
                  QStringLiteral("Configure of %1 as the operator sees it, through the network "
                                 "service on the real clock (vs the sum of the waits the window "
                                 "prescribes for it)")
                      .arg(drive),
                  seenMedian, double(prescribedMs), QStringLiteral("ms"), {1.05, true}) &&
              met;
    }
    return met ? 0 : 1;
}
