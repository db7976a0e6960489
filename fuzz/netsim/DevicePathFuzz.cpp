#include "NetworkStore.h"
#include "PlatformError.h"
#include "SqliteDb.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

// The walk from a device up through its subsystems, on a damaged network whose
// subsystems' parents and devices' subsystems the input chooses: loops, self-parents,
// missing rows. The walk must end, and within the deepest nesting a network can have.
namespace {

constexpr int kRows = 8;

struct Network
{
    QTemporaryDir folder;
    std::shared_ptr<NetworkStore> store;
};

Network &network()
{
    static Network *net = [] {
        auto made = new Network;
        made->store = NetworkStore::create(made->folder.path(), QStringLiteral("Fuzz"));
        SqliteDb &db = made->store->db();
        // A damaged file keeps no promises: devices may name subsystems that are gone.
        db.exec("PRAGMA foreign_keys=OFF");
        const qint64 system = made->store->firstSystemId();
        Query(db, "INSERT INTO templates(id, system_id, name) VALUES(1, ?1, 'T')")
            .bind(1, system)
            .next();
        for (int row = 1; row <= kRows; ++row) {
            Query(db, "INSERT INTO subsystems(id, system_id, name) VALUES(?1, ?2, ?3)")
                .bind(1, row)
                .bind(2, system)
                .bind(3, QStringLiteral("S%1").arg(row))
                .next();
            Query(db, "INSERT INTO devices(id, subsystem_id, template_id, name) "
                      "VALUES(?1, ?1, 1, ?2)")
                .bind(1, row)
                .bind(2, QStringLiteral("D%1").arg(row))
                .next();
        }
        return made;
    }();
    return *net;
}

// A row number 0 (none) to 9 (missing) from a byte; a text seed's digits name it directly.
int rowOf(uint8_t byte)
{
    return (byte + 2) % 10;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Network &net = network();
    SqliteDb &db = net.store->db();
    // Every input starts from the same network: its changes are never committed.
    Transaction change(db);
    for (size_t i = 0; i < size && i < 2 * kRows; ++i) {
        const int row = int(i % kRows) + 1;
        if (i < kRows)
            Query(db, "UPDATE subsystems SET parent_id = ?1 WHERE id = ?2")
                .bind(1, rowOf(data[i]))
                .bind(2, row)
                .next();
        else
            Query(db, "UPDATE devices SET subsystem_id = ?1 WHERE id = ?2")
                .bind(1, rowOf(data[i]))
                .bind(2, row)
                .next();
    }
    for (qint64 device = 0; device <= kRows + 1; ++device) {
        try {
            const std::optional<QString> path = net.store->devicePath(device);
            if (path && path->count(u'/') > NetworkStore::kMaxSubsystemDepth + 1)
                std::abort();
            if (path.has_value() != (device >= 1 && device <= kRows))
                std::abort();
        } catch (const PlatformError &) {
        }
    }
    return 0;
}
