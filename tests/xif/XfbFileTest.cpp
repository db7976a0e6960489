/*
 * Checks that an interface read from a XIF file comes back equal after XFB encoding and decoding,
 * and runs the converter as a separate process. The compare helpers go down from interface to
 * blocks, variables and properties and stop at the first difference. The converter is judged by
 * the files it leaves and its exit code: 0 for a conversion, 1 for a failed one, 2 for arguments
 * it refuses.
 */
#include "TestSupport.h"

#include "PlatformError.h"
#include "SimErrors.h"
#include "XfbFile.h"
#include "XifFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Order counts: the same properties in another sequence are a difference.
bool sameProperties(const QList<XifProperty> &a, const QList<XifProperty> &b)
{
    // Must come before the loop, which uses positions of a to index b.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].typeScope != b[i].typeScope ||
            a[i].typeIndex != b[i].typeIndex || a[i].defaultValue != b[i].defaultValue)
            return false;
    }
    return true;
}

// Includes the properties held by each variable, so one decoded onto the wrong variable is
// noticed.
bool sameVariables(const QList<XifVariable> &a, const QList<XifVariable> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].input != b[i].input || a[i].type != b[i].type ||
            a[i].defaultValue != b[i].defaultValue ||
            !sameProperties(a[i].properties, b[i].properties))
            return false;
    }
    return true;
}

// Device lists and block lists are compared apart, so an item that moved from a block to the
// device is a difference.
bool sameInterface(const XifInterface &a, const XifInterface &b)
{
    if (a.programId != b.programId || a.family != b.family || a.blocks.size() != b.blocks.size() ||
        !sameVariables(a.deviceVariables, b.deviceVariables) ||
        !sameProperties(a.deviceProperties, b.deviceProperties))
        return false;
    for (qsizetype i = 0; i < a.blocks.size(); ++i) {
        if (a.blocks[i].name != b.blocks[i].name ||
            !sameVariables(a.blocks[i].variables, b.blocks[i].variables) ||
            !sameProperties(a.blocks[i].properties, b.blocks[i].properties))
            return false;
    }
    return true;
}

} // namespace

TEST(XfbFile, EveryDriveModelSurvivesTheRoundTripAndDamageIsFound)
{
    const QDir source(QStringLiteral(VSD_XIF_DIR));
    for (const QString &name : source.entryList({QStringLiteral("*.XIF")}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        const XifInterface xif = readXifFile(source.filePath(name));
        const QByteArray data = encodeXfb(xif);
        EXPECT_TRUE(sameInterface(decodeXfb(data, name), xif));
        // Each text once: the XFB is smaller than the XIF.
        EXPECT_LT(data.size(), QFileInfo(source.filePath(name)).size());
        // Encoding the same interface again must give the same bytes.
        EXPECT_EQ(encodeXfb(xif), data);

        // Any flipped byte, and any cut, is refused with the import error.
        for (qsizetype at : {qsizetype(0), qsizetype(5), data.size() / 2, data.size() - 1}) {
            QByteArray damaged = data;
            // Flips a single bit, so the byte is sure to differ. Each round starts from a new
            // copy, so damage does not add up.
            damaged[at] = char(damaged[at] ^ 0x20);
            EXPECT_THROW(decodeXfb(damaged, name), PlatformError) << at;
        }
        EXPECT_THROW(decodeXfb(data.left(data.size() - 3), name), PlatformError);
    }
    try {
        decodeXfb(QByteArray("TXFB"), QStringLiteral("x.XFB"));
        // Reached only if nothing was thrown; without it the test would pass silently.
        ADD_FAILURE() << "a bare magic was taken";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.number(), SimError::ImportFailed);
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("x.XFB: ")));
    }
}

TEST(XfbFile, TheConverterWritesTheXfbAndRefusesWhatItCannotConvert)
{
    // Deleted with its contents at the end of the test, so the output files do not stay behind.
    QTemporaryDir dir;
    const QString converter = QStringLiteral(VSD_ZEPHRAN);
    const QString xif = QStringLiteral(VSD_XIF_DIR "/RZTKEVFT.XIF");
    const QString xfb = dir.filePath(QStringLiteral("RZTKEVFT.XFB"));
    auto run = [&](const QStringList &arguments) {
        QProcess process;
        process.start(converter, arguments);
        // EXPECT and not ASSERT, which returns without a value and so does not compile in a lambda
        // that returns the exit code.
        EXPECT_TRUE(process.waitForFinished(30000));
        return process.exitCode();
    };
    EXPECT_EQ(run({xif, xfb}), 0);
    QFile written(xfb);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sameInterface(decodeXfb(written.readAll(), xfb), readXifFile(xif)));

    const QString broken = dir.filePath(QStringLiteral("BROKEN.XIF"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The header and the program ID on line four are well formed, so reading fails only at the
    // unknown keyword on line five.
    file.write("a\nb\nc\n80:00:08:36:0A:04:06:02\nnonsense here\n");
    // Writes out the buffer before the converter reads the file.
    file.close();
    EXPECT_EQ(run({broken, dir.filePath(QStringLiteral("BROKEN.XFB"))}), 1);
    // A failed conversion leaves no output, not even a partial file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("BROKEN.XFB"))));
    EXPECT_EQ(run({xif}), 2);
    // Never over the XIF itself.
    EXPECT_EQ(run({broken, broken}), 2);
    // A folder as input is a failed conversion, not a wrong argument list.
    EXPECT_EQ(run({dir.path(), xfb}), 1);
    // A FIFO named like the XFB is left as it is, not replaced by a file.
    const QString fifo = dir.filePath(QStringLiteral("FIFO.XFB"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(run({xif, fifo}), 1);
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
