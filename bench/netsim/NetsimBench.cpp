// Opening a large network and resolving one functional block through the object
// server, against a bare SQLite query that reads the same row. Both include opening
// the database file; the ratio is what the object layer costs on top.
//
// Usage: bench_netsim [devices[,devices...]] [rounds]
// Each network size is built and measured in turn; a figure line per size.

#include "BenchFigure.h"
#include "NetworkStore.h"
#include "ObjectServer.h"
#include "SimObjectServer.h"
#include "XifFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

namespace {

// Device numbers are cut into runs of this size: 250 devices give Area0 and Area1 with 100 each
// and Area2 with 50.
constexpr int kDevicesPerSubsystem = 100;

// Integer division picks the subsystem, so devices 0 to 99 fall in Area0 and device 5001 in
// Area50. buildNetwork and measure both go through here, which keeps the name looked up the same
// as the name stored.
QString subsystemOf(int device)
{
    return QStringLiteral("Area%1").arg(device / kDevicesPerSubsystem);
}

QString deviceName(int device)
{
    return QStringLiteral("Drive%1").arg(device);
}

// One transaction spans the two imports and every device, so the devices are not committed one by
// one. The templates go in first because each addDevice call refers to one of them by name.
void buildNetwork(const QString &folder, int devices)
{
    auto store = NetworkStore::create(folder, QStringLiteral("Plant"));
    Transaction transaction(store->db());
    store->importTemplate(QStringLiteral("Brontell RZTKEVFT"),
                          readXifFile(QStringLiteral(VSD_XIF_DIR "/RZTKEVFT.XIF")), QString());
    store->importTemplate(QStringLiteral("Brontell FTX"),
                          readXifFile(QStringLiteral(VSD_XIF_DIR "/FTX.XIF")), QString());
    // Even numbers become RZTKEVFT drives and odd ones FTX drives, so both templates are in use
    // from two devices up.
    for (int i = 0; i < devices; ++i)
        store->addDevice(subsystemOf(i), deviceName(i),
                         i % 2 ? QStringLiteral("Brontell FTX")
                               : QStringLiteral("Brontell RZTKEVFT"));
    transaction.commit();
}

// Builds a network of `devices` devices and measures one round of each side; false
// when the resolution failed or the goal was missed.
bool measure(QTextStream &out, int devices, int rounds)
{
    // The folder and the database in it last for this call only, so each size starts from an empty
    // folder.
    QTemporaryDir dir;
    QElapsedTimer buildTimer;
    buildTimer.start();
    buildNetwork(dir.path(), devices);
    out << "network of " << devices << " devices built in " << buildTimer.elapsed() << " ms\n";

    // A device from the middle of the network: 10000 devices give 5001, which is Area50/Drive5001,
    // an FTX.
    const int target = devices / 2 + 1;
    const QString subsystem = subsystemOf(target);
    const QString device = deviceName(target);
    const QString path = NetworkStore::fileFor(dir.path(), QStringLiteral("Plant"));

    QString resolved;
    // The server is created, opened and destroyed inside the round, so no round can reuse objects
    // that an earlier one loaded. Keeping it outside would leave the opening out of the figure.
    const auto objectServerRound = [&] {
        SimServerOptions options;
        options.networksFolder = dir.path();
        auto server = createSimulatedObjectServer(options);
        server->Open();
        auto network = server->Networks()->Item(QStringLiteral("Plant"));
        network->Open();
        auto system = network->Systems()->Item(1);
        system->Open();
        auto block = system->Subsystems()
                         ->Item(subsystem)
                         ->AppDevices()
                         ->Item(device)
                         ->Interface()
                         ->FendixObjects()
                         ->Item(QStringLiteral("VSD"));
        // Kept outside the lambda so that the check after the timing can see that the block was
        // really reached.
        resolved = block->name();
    };

    // Zero stands for no row found, as SQLite numbers its rows from 1 unless told otherwise.
    qint64 bareId = 0;
    // Converted once, outside the timed round. Both arrays must outlive the statement, because
    // SQLITE_STATIC tells SQLite to use the bytes where they are and not to copy them.
    const QByteArray subsystemUtf8 = subsystem.toUtf8();
    const QByteArray deviceUtf8 = device.toUtf8();
    const auto bareRound = [&] {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt *stmt = nullptr;
        // Blocks are stored per template and not per device, so the query goes from the subsystem
        // to its device and then matches the blocks on the template_id of that device. system_id =
        // 1 corresponds to Systems()->Item(1) on the other side.
        sqlite3_prepare_v2(db,
                           "SELECT b.id FROM subsystems s JOIN devices d ON d.subsystem_id = s.id "
                           "JOIN blocks b ON b.template_id = d.template_id "
                           "WHERE s.system_id = 1 AND s.parent_id = 0 AND s.name = ?1 "
                           "AND d.name = ?2 AND b.name = 'VSD'",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, subsystemUtf8.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, deviceUtf8.constData(), -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            bareId = sqlite3_column_int64(stmt, 0);
        // The statement has to go before the connection: sqlite3_close refuses with SQLITE_BUSY
        // while one is still open, and every round would then leave a connection behind.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    };

    // Both sides in alternating blocks, so a burst of load on the machine falls on both.
    std::vector<double> ours;
    std::vector<double> bare;
    constexpr int kBlock = 10;
    for (int done = 0; done < rounds; done += kBlock) {
        // The last block takes what is left: 25 rounds run as 10, 10 and 5. Each block adds one
        // median to its side, so the final figures are medians of block medians.
        const int block = std::min(kBlock, rounds - done);
        ours.push_back(bench::medianMicros(block, objectServerRound));
        bare.push_back(bench::medianMicros(block, bareRound));
    }

    // A lookup that finds nothing may be quicker than a real one, so no figure is reported unless
    // both sides reached the block.
    if (resolved != QStringLiteral("VSD") || bareId == 0) {
        out << "resolution failed\n";
        return false;
    }
    const double objectServer = bench::median(ours);
    const double bareMedian = bench::median(bare);
    out << "open and resolve " << subsystem << "/" << device
        << "/VSD through the object server: " << QString::number(objectServer, 'f', 1)
        << " us (median of " << rounds << ")\n";
    out << "bare SQLite open and query of the same row: " << QString::number(bareMedian, 'f', 1)
        << " us\n";
    // reportFigure is not given this stream, so the buffered lines are written out before it runs.
    out.flush();
    // The goal is a ratio of 1.5: with a bare median of 200 us, the object server has 300 us.
    return bench::reportFigure(
        QStringLiteral("network open and resolve, %L1 devices (vs bare SQLite)").arg(devices),
        objectServer, bareMedian, QStringLiteral("us"), {1.5});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // "1000,10000" gives two runs; without an argument there is one, of 10000 devices.
    const QStringList sizes = (args.size() > 1 ? args[1] : QStringLiteral("10000")).split(u',');
    const int rounds = args.size() > 2 ? args[2].toInt() : 200;
    QTextStream out(stdout);
    bool allMet = true;
    for (const QString &size : sizes) {
        const int devices = size.toInt();
        // toInt gives 0 for text that is no number, so a stray word or an empty entry between
        // commas ends here too. Sizes earlier in the list have been measured by then.
        if (devices < 1 || rounds < 1) {
            out << "usage: bench_netsim [devices[,devices...]] [rounds]\n";
            return 2;
        }
        // measure stands on the left of && so that it still runs after an earlier size missed its
        // goal.
        allMet = measure(out, devices, rounds) && allMet;
    }
    return allMet ? 0 : 1;
}
