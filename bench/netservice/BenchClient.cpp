// The client programs of the network service's benchmarks, each a separate process on
// the benchmark's bus that opens the plant network through the shared object server,
// as the plug-in and the tools do:
//
//   latency <drive>   tags the drive's first warning word; each update is put on a
//                     shown label (text set and painted) and timestamped. It also
//                     timestamps the benchmark's bare signal, the baseline.
//   window <drive>    a drive window's monitoring: the drive's speed and six status
//                     words, each on a label.
//   recorder <count>  sets the maximum send time of drives 0..count-1 to 100 ms,
//                     starts their motors and tags the seven outputs of every one.
//
// Each prints "ready" when set up. The benchmark's signal "Mark" starts the count of
// updates, "Finish" makes it print what it saw and end.

#include "NetServiceBench.h"
#include "ObjectServer.h"
#include "PlatformError.h"
#include "PlatformObjects.h"
#include "ServiceDriveHost.h"

#include <QApplication>
#include <QLabel>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

using namespace netbench;

namespace {

QTextStream out(stdout);

// What the benchmark says to the program.
class Commands : public QObject
{
    Q_OBJECT

public:
    std::function<void(qint32, const QString &)> onUpdated;
    std::function<void()> onMark;
    std::function<void()> onFinish;

public Q_SLOTS:
    void Updated(qint32 sequence, const QString &text)
    {
        if (onUpdated)
            onUpdated(sequence, text);
    }
    void Mark()
    {
        if (onMark)
            onMark();
    }
    void Finish()
    {
        if (onFinish)
            onFinish();
    }
};

Ref<AppDevice> openDrive(ObjectServer &server, int drive)
{
    server.Open();
    const Ref<Network> network = server.Networks()->Item(kNetwork);
    network->Open();
    const Ref<NetSystem> system = network->Systems()->Item(1);
    system->Open();
    return system->Subsystems()->Item(kSubsystem)->AppDevices()->Item(deviceName(drive));
}

Ref<NetworkVariable> variable(const Ref<AppDevice> &device, const QString &name)
{
    return device->Interface()
        ->FendixObjects()
        ->Item(QStringLiteral("VSD"))
        ->NetworkVariables()
        ->Item(name);
}

struct Arrival
{
    qint64 shownNs;
    qint64 labelNs;
    QString text;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const int number = args.value(2).toInt();
    if ((mode != QStringLiteral("latency") && mode != QStringLiteral("window") &&
         mode != QStringLiteral("recorder")) ||
        number < 0) {
        std::fputs("usage: bench_netservice_client latency|window <drive> | recorder <count>\n",
                   stderr);
        return 2;
    }

    Commands commands;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.connect(QString(), kBenchPath, kBenchInterface, QStringLiteral("Updated"), &commands,
                     SLOT(Updated(qint32, QString))) ||
        !bus.connect(QString(), kBenchPath, kBenchInterface, QStringLiteral("Mark"), &commands,
                     SLOT(Mark())) ||
        !bus.connect(QString(), kBenchPath, kBenchInterface, QStringLiteral("Finish"), &commands,
                     SLOT(Finish()))) {
        std::fputs("cannot receive the benchmark's signals\n", stderr);
        return 1;
    }

    std::unique_ptr<ObjectServer> server = createSharedObjectServer();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    std::vector<QLabel *> labels;
    std::vector<Ref<NetworkVariable>> tagged;
    try {
        if (mode == QStringLiteral("recorder")) {
            for (int drive = 0; drive < number; ++drive) {
                const Ref<AppDevice> device = openDrive(*server, drive);
                device->Interface()
                    ->ConfigProperties()
                    ->Item(QStringLiteral("SCPTmaxSndT"))
                    ->setValue(QStringLiteral("0 0:0:0:100"));
                variable(device, QStringLiteral("nviRefPcnt"))->setValue(QStringLiteral("50.000"));
                variable(device, QStringLiteral("nviStartStop"))->setValue(QStringLiteral("ST_ON"));
                for (int i = 0; i < kMonitored.size(); ++i) {
                    tagged.push_back(variable(device, kMonitored[i]));
                    tagged.back()->setUpdateTag(drive * 10 + i + 1);
                }
            }
        } else {
            const Ref<AppDevice> device = openDrive(*server, number);
            const QStringList names = mode == QStringLiteral("latency")
                                          ? QStringList{QStringLiteral("nvoWarning1")}
                                          : kMonitored;
            for (int i = 0; i < names.size(); ++i) {
                labels.push_back(new QLabel(QStringLiteral("-"), &window));
                layout->addWidget(labels.back());
                tagged.push_back(variable(device, names[i]));
                tagged.back()->setUpdateTag(i + 1);
            }
            window.show();
            QCoreApplication::processEvents();
        }
    } catch (const PlatformError &error) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error.description()));
        return 1;
    }

    // Everything is kept until the end and printed then, so printing costs no time
    // while updates arrive.
    std::vector<Arrival> arrivals;
    std::vector<std::pair<qint32, qint64>> bareSignals;
    if (mode == QStringLiteral("latency")) {
        arrivals.reserve(100000);
        bareSignals.reserve(100000);
    }
    const bool timed = mode == QStringLiteral("latency");
    qint64 counted = 0;
    bool counting = false;
    QObject::connect(server.get(), &ObjectServer::variableUpdated, &app,
                     [&](qint32 tag, const QString &value) {
                         if (counting)
                             ++counted;
                         if (labels.empty() || tag < 1 || size_t(tag) > labels.size())
                             return;
                         QLabel *label = labels[size_t(tag - 1)];
                         if (!timed) {
                             label->setText(value);
                             return;
                         }
                         // The text is on the screen once the label has painted it.
                         const qint64 arrived = monotonicNs();
                         label->setText(value);
                         label->repaint();
                         const qint64 shown = monotonicNs();
                         arrivals.push_back({shown, shown - arrived, value});
                     });
    commands.onUpdated = [&](qint32 sequence, const QString &) {
        bareSignals.emplace_back(sequence, monotonicNs());
    };
    commands.onMark = [&] {
        counted = 0;
        counting = true;
    };
    commands.onFinish = [&] {
        counting = false;
        // Whatever is still on its way comes first.
        QTimer::singleShot(300, &app, [&] {
            for (const Arrival &arrival : arrivals)
                out << "o " << arrival.shownNs << ' ' << arrival.labelNs << ' ' << arrival.text
                    << '\n';
            for (const auto &[sequence, at] : bareSignals)
                out << "b " << sequence << ' ' << at << '\n';
            out << "counted " << counted << '\n';
            out.flush();
            QCoreApplication::quit();
        });
    };
    out << "ready" << Qt::endl;
    return QCoreApplication::exec();
}

#include "BenchClient.moc"
