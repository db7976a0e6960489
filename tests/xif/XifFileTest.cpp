/*
 * Feeds the XIF parser short texts built in place, then the model files themselves, and compares
 * the resulting interface or error. The texts follow a fixed order: three header lines, the
 * program ID on line four or five, then declarations that attach to the device, block or variable
 * opened before them. Table tests add the input to the failure message and carry on, so one bad
 * row does not hide the next.
 */
#include "TestSupport.h"

#include "PlatformError.h"
#include "SimErrors.h"
#include "XifFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(XifFile, ProgramIdLine)
{
    struct Case
    {
        const char *line;
        // A QString because some expected IDs contain NUL characters, which would end a C string
        // early.
        QString id;
    };
    // Groups may be parted by colons, dashes, blanks or dots, and text after the eighth is
    // dropped. A line starting with 80 or 9F keeps its digits and their case, one starting with 41
    // becomes text: 41:42:00:43:00:00:00:44 gives A, B, a blank, C, three blanks and D, filled up
    // to 16 characters. A group that is no number gives NUL, unlike 00, which gives a blank.
    const Case cases[] = {
        {"80:00:08:36:0A:04:06:02", QStringLiteral("800008360A040602")},
        {"80-00-08-36-0A-04-06-02 2 64 1", QStringLiteral("800008360A040602")},
        {"80 00 08 36 0a 04 06 02", QStringLiteral("800008360a040602")},
        {"9F.00.00.00.00.00.00.01", QStringLiteral("9F00000000000001")},
        // Text form: one character per group, a blank for 00, then eight blanks.
        {"41:42:00:43:00:00:00:44", QStringLiteral("AB C   D        ")},
        {"41:zz:42:00:00:00:00:00",
         QStringLiteral("A") + QChar(u'\0') + QStringLiteral("B             ")},
        {"80:00:08", QStringLiteral("800008")},
        // A group that is no hexadecimal number counts as 0.
        {"", QString(8, QChar(u'\0')) + QString(8, u' ')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(programIdFromLine(QString::fromLatin1(c.line)), c.id) << c.line;
}

TEST(XifFile, ProgramIdLineIsLineFourOrFive)
{
    const XifInterface fourth =
        parseXif(QStringLiteral("h1\nh2\nh3\n80:00:08:36:0A:04:06:02\n"), QStringLiteral("f.xif"));
    EXPECT_EQ(fourth.programId, QStringLiteral("800008360A040602"));
    // Line four holds only blanks, so the ID is taken from line five. The carriage returns must
    // not get into it.
    const XifInterface fifth =
        parseXif(QStringLiteral("h1\r\nh2\r\nh3\r\n   \r\n80 00 08 36 0A 04 06 02\r\n"),
                 QStringLiteral("f.xif"));
    EXPECT_EQ(fifth.programId, QStringLiteral("800008360A040602"));
    // No fourth line here, and below a blank fourth without a fifth: both throw, and no empty ID
    // is returned.
    EXPECT_THROW(parseXif(QStringLiteral("h1\nh2\nh3"), QStringLiteral("f.xif")), PlatformError);
    EXPECT_THROW(parseXif(QStringLiteral("h1\nh2\nh3\n "), QStringLiteral("f.xif")), PlatformError);
}

TEST(XifFile, BodyDeclaresBlocksVariablesAndProperties)
{
    // A declaration goes to what was opened last: the first cp comes before any block and lands on
    // the device, minDelta on the variable nviA, blockCp on the block VSD. The device line closes
    // the block, so nvoB is a device variable again.
    const XifInterface xif = parseXif(QStringLiteral("h\nh\nh\n80:00:00:00:00:00:00:01\n"
                                                     "family QX\n"
                                                     "# comment\n"
                                                     "cp SCPTmaxSndT 0:49 = 0 0:0:1:0\n"
                                                     "block VSD\n"
                                                     "  nv nviA input SNVT_switch = 0,0 0\n"
                                                     "  nvcp minDelta 0:63 = 0.5\n"
                                                     "  cp blockCp 1:2\n"
                                                     "device\n"
                                                     "nv nvoB output SNVT_state\n"),
                                      QStringLiteral("f.xif"));
    EXPECT_EQ(xif.family, QStringLiteral("QX"));
    ASSERT_EQ(xif.deviceProperties.size(), 1);
    // The default is the whole rest of the line after the equals sign, with its blanks and colons.
    EXPECT_EQ(xif.deviceProperties[0].defaultValue, QStringLiteral("0 0:0:1:0"));
    EXPECT_EQ(xif.deviceProperties[0].typeIndex, 49);
    ASSERT_EQ(xif.blocks.size(), 1);
    ASSERT_EQ(xif.blocks[0].variables.size(), 1);
    EXPECT_EQ(xif.blocks[0].variables[0].defaultValue, QStringLiteral("0,0 0"));
    EXPECT_TRUE(xif.blocks[0].variables[0].input);
    ASSERT_EQ(xif.blocks[0].variables[0].properties.size(), 1);
    // One and not two: minDelta was declared with nvcp and is counted at its variable.
    EXPECT_EQ(xif.blocks[0].properties.size(), 1);
    ASSERT_EQ(xif.deviceVariables.size(), 1);
    EXPECT_FALSE(xif.deviceVariables[0].input);
}

TEST(XifFile, FaultsNameFileAndLine)
{
    struct Case
    {
        const char *body;
        // Only a part of the message, so the words around it can change without touching the
        // table.
        const char *reason;
    };
    // A second nviA is refused even with another direction. The property 0:99999 has the right
    // form but is refused for its index, with the same reason as a missing colon.
    const Case cases[] = {
        {"nv nviA sideways SNVT_x", "input|output"},
        {"nv nvi-A input SNVT_x", "input|output"},
        {"nv nviA input SNVT_x\nnv nviA output SNVT_x", "declared twice"},
        {"block B\nblock B", "declared twice"},
        {"cp c 0", "<scope>:<index>"},
        {"cp c 0:99999", "<scope>:<index>"},
        {"nvcp c 0:1", "without a variable"},
        {"family ABC", "family RZT|QX"},
        {"frobnicate", "unknown keyword"},
    };
    for (const Case &c : cases) {
        // The header is valid in each case, so a fault can only come from the body, which starts
        // on line five.
        const QString text = QStringLiteral("h\nh\nh\n80:00:00:00:00:00:00:01\n") +
                             QString::fromLatin1(c.body) + u'\n';
        // Caught by hand and not with EXPECT_THROW, because the number and the text of the error
        // are checked too.
        try {
            parseXif(text, QStringLiteral("model.xif"));
            ADD_FAILURE() << "accepted: " << c.body;
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.number(), SimError::ImportFailed);
            EXPECT_TRUE(error.description().startsWith(QStringLiteral("model.xif:")))
                << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(QString::fromLatin1(c.reason)))
                << error.description().toStdString();
        }
    }
}

TEST(XifFile, ShippedModelsCarryTheCommandTablesProgramIds)
{
    const QDir folder(QStringLiteral(VSD_XIF_DIR));
    struct Model
    {
        const char *file;
        const char *programId;
        const char *family;
    };
    // The IDs are written out here, so changing one in a model file fails this test until the
    // table is changed with it.
    const Model models[] = {
        {"RZTKEVFT.XIF", "800008360A040602", "RZT"},
        {"RZTKEV78.XIF", "800008360A040102", "RZT"},
        {"RZTKEV12.XIF", "800008360A040302", "RZT"},
        {"RZTKEVFT10-3.XIF", "8000083C0A040403", "RZT"},
        {"RZTKEVFT10-4.XIF", "8000083C0A040404", "RZT"},
        {"FTX.XIF", "8000085114020407", "QX"},
    };
    for (const Model &model : models) {
        const XifInterface xif = readXifFile(folder.filePath(QString::fromLatin1(model.file)));
        EXPECT_EQ(xif.programId, QString::fromLatin1(model.programId)) << model.file;
        EXPECT_EQ(xif.family, QString::fromLatin1(model.family)) << model.file;
    }
}
