#include "CommandRegistration.h"
#include "FullDisk.h"
#include "ImportFixture.h"
#include "PlatformError.h"
#include "StoreChecks.h"

#include <iostream>

// The register command on a disk that fills up: each slot whose changes cannot be
// stored says so on the status line with the reason, and leaves its template and
// application as they were; what fits is whole. Once there is room, registering again
// gives what a registration on an ample disk gives.
TEST(CommandRegistration, AFullDiskRefusesWholeSlotsAndSaysWhy)
{
    ImportWorld ample;
    RegisterCommands(ample.site(), ample.import);
    const QStringList whole =
        RegistrationEntries(NetworkStore::fileFor(ample.folder, QStringLiteral("Net")));
    ASSERT_EQ(whole.size(), 12);

    FullDisk disk(freshTestFolder(QStringLiteral("full-disk")));
    ImportWorld world(true, disk.folder());
    const QString file = NetworkStore::fileFor(disk.folder(), QStringLiteral("Net"));
    const QStringList before = RegistrationEntries(file);
    int refused = 0;
    for (const qint64 free : {0, 1024, 4096, 16384, 65536, 262144, 1048576}) {
        SCOPED_TRACE(free);
        world.progress.statuses.clear();
        disk.leaveFree(free);
        {
            const FullDisk::Limit limit(disk);
            // A run that registered nothing says so, with the disk's reason.
            try {
                RegisterCommands(world.site(), world.import);
            } catch (const PlatformError &error) {
                EXPECT_TRUE(error.description().contains(QStringLiteral("disk is full")) ||
                            error.description().contains(QStringLiteral("disk I/O error")))
                    << error.description().toStdString();
            }
        }
        disk.leaveFree(-1);
        EXPECT_EQ(SqliteIntegrity(file), QStringLiteral("ok"));
        for (const QString &entry : RegistrationEntries(file))
            EXPECT_TRUE(whole.contains(entry) || before.contains(entry)) << entry.toStdString();
        for (const QString &status : world.progress.statuses.filter(QStringLiteral("Error"))) {
            ++refused;
            if (refused == 1)
                std::cout << "first refusal: " << status.toStdString() << std::endl;
            EXPECT_TRUE(status.contains(QStringLiteral("disk is full")) ||
                        status.contains(QStringLiteral("disk I/O error")))
                << status.toStdString();
        }
    }
    std::cout << "full disk (" << disk.kind() << "): " << refused << " slots refused" << std::endl;
    EXPECT_GT(refused, 0);

    world.progress.statuses.clear();
    RegisterCommands(world.site(), world.import);
    EXPECT_TRUE(world.progress.statuses.filter(QStringLiteral("Error")).isEmpty())
        << world.progress.statuses.join(u'\n').toStdString();
    EXPECT_EQ(RegistrationEntries(file), whole);
}
