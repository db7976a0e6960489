/*
 * Checks the search for XIF files by program id and the steps that rest on it: reading the id from
 * one file, walking a folder tree for a wanted id, starting the converter for a missing XFB, and
 * importing a template. The search tests write small files into fresh folders and call free
 * functions. The conversion and import tests go through ImportWorld and then look at what its
 * converter, prompt and progress recorded. Within a test the steps build on each other, as files
 * and recorded calls stay from one step to the next, so their order matters.
 */
#include "ImportFixture.h"

#include "CRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The id line comes fourth, after three other lines, because that is where the reader looks for
// it.
QByteArray xifWithIdLine(const QByteArray &idLine)
{
    return "File: test\nheader\nheader\n" + idLine + "\n\nfamily RZT\n";
}

} // namespace

TEST(WalkDir, ProgramIdLines)
{
    ScriptedPrompt prompt;
    const QString dir = freshTestFolder(QStringLiteral("ids"));
    struct Case
    {
        const char *file;
        QByteArray content;
        QString id;
    };
    // The fourth line gives the id, or the next one if the fourth is blank. Separators are dropped
    // and anything after the eighth byte is ignored. Digits keep their letter case, so 0a stays
    // 0a. The text case decodes its bytes instead: 41 42 00 43 00 00 00 44 gives "AB C   D", with
    // a space for each zero byte, padded with eight more spaces to 16 characters.
    const Case cases[] = {
        {"colons.XIF", xifWithIdLine("80:00:08:36:0A:04:06:02 2 64 1"),
         QStringLiteral("800008360A040602")},
        {"blank4.XIF", "a\nb\nc\n   \n80 00 08 36 0A 04 06 02\n",
         QStringLiteral("800008360A040602")},
        {"dashes.XIF", xifWithIdLine("80-00-08-36-0A-04-06-02"),
         QStringLiteral("800008360A040602")},
        {"lower.xif", xifWithIdLine("80:00:08:36:0a:04:06:02"), QStringLiteral("800008360a040602")},
        {"text.XIF", xifWithIdLine("41:42:00:43:00:00:00:44"), QStringLiteral("AB C   D        ")},
        {"crlf.XIF", "a\r\nb\r\nc\r\n\r\n80.00.08.36.0A.04.06.02\r\n",
         QStringLiteral("800008360A040602")},
        {"noend.XIF", "a\nb\nc\n80 00 08 3C 0A 04 04 03", QStringLiteral("8000083C0A040403")},
        {"long.XIF", "a\nb\nc\n" + QByteArray(100000, '9') + "\n",
         QStringLiteral("9999999999999999")},
    };
    for (const Case &c : cases) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(c.file));
        writeTextFile(path, c.content);
        EXPECT_EQ(GetProgramIdFromXIF(path), c.id) << c.file;
    }
    EXPECT_TRUE(prompt.messages.isEmpty());

    // Only names ending in ".XIF" in some case are opened: a missing one shows nothing.
    EXPECT_EQ(GetProgramIdFromXIF(QDir(dir).filePath(QStringLiteral("missing.txt"))), QString());
    EXPECT_TRUE(prompt.messages.isEmpty());

    // Too few lines, a blank fourth line with nothing after it, a missing file and a
    // pipe each give "" and the box.
    writeTextFile(QDir(dir).filePath(QStringLiteral("three.XIF")), "a\nb\nc\n");
    writeTextFile(QDir(dir).filePath(QStringLiteral("blankend.XIF")), "a\nb\nc\n  \n");
    const QString pipe = QDir(dir).filePath(QStringLiteral("pipe.XIF"));
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here.
    // The call must therefore turn the pipe away without waiting, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const char *name : {"three.XIF", "blankend.XIF", "missing.XIF", "pipe.XIF"}) {
        // Cleared for each name, so that the count below shows exactly one box per failing file.
        prompt.messages.clear();
        EXPECT_EQ(GetProgramIdFromXIF(QDir(dir).filePath(QString::fromLatin1(name))), QString())
            << name;
        ASSERT_EQ(prompt.messages.size(), 1) << name;
        EXPECT_EQ(prompt.messages[0].title, QStringLiteral("GetProgramIdFromXIF"));
        EXPECT_EQ(prompt.messages[0].icon, Prompt::Icon::Critical);
        EXPECT_TRUE(prompt.messages[0].text.contains(QString::fromLatin1(name))) << name;
    }
}

TEST(WalkDir, SearchIsDepthFirstFilesFirstAndSkipsHiddenEntries)
{
    ScriptedPrompt prompt;
    // The trailing slash lets names be appended directly, and the paths expected from the search
    // start with this same string.
    const QString top = freshTestFolder(QStringLiteral("tree")) + u'/';
    const QByteArray match = xifWithIdLine("80:00:08:36:0A:04:06:02");
    writeTextFile(top + QStringLiteral("top.XIF"), xifWithIdLine("80:00:08:36:0A:04:01:02"));
    writeTextFile(top + QStringLiteral("lower.XIF"), xifWithIdLine("80:00:08:36:0a:04:06:02"));
    // The hidden file, the file in a hidden folder and the .txt file all hold the wanted id, so
    // returning one of them would show as a wrong path.
    writeTextFile(top + QStringLiteral(".hidden.XIF"), match);
    writeTextFile(top + QStringLiteral(".hidden/in.XIF"), match);
    writeTextFile(top + QStringLiteral("match.txt"), match);
    writeTextFile(top + QStringLiteral("sub/a/deep.XIF"), match);

    // The caller's id is made upper case, so the lower-case file never matches.
    QString id = QStringLiteral("800008360a040602");
    EXPECT_EQ(FindXifByProgramId(top, id), top + QStringLiteral("sub/a/deep.XIF"));
    EXPECT_EQ(id, QStringLiteral("800008360A040602"));

    // A match at the top is found before the one in the subfolder.
    writeTextFile(top + QStringLiteral("near.xif"), match);
    EXPECT_EQ(FindXifByProgramId(top, id), top + QStringLiteral("near.xif"));

    // No file holds this id, so the whole tree is walked. The result is an empty path without a
    // box: finding nothing is not reported as an error.
    QString other = QStringLiteral("8000085114020407");
    EXPECT_EQ(FindXifByProgramId(top, other), QString());
    EXPECT_TRUE(prompt.messages.isEmpty());

    EXPECT_TRUE(IsDirectory(top + QStringLiteral("sub")));
    EXPECT_FALSE(IsDirectory(top + QStringLiteral("top.XIF")));
    EXPECT_FALSE(IsDirectory(top + QStringLiteral("nothing")));
}

TEST(WalkDir, FolderLinksAreFollowedButNeverInALoop)
{
    ScriptedPrompt prompt;
    const QString top = freshTestFolder(QStringLiteral("links")) + u'/';
    const QString outside = freshTestFolder(QStringLiteral("outside")) + u'/';
    writeTextFile(top + QStringLiteral("a/b/x.XIF"), xifWithIdLine("80:00:08:36:0A:04:01:02"));
    writeTextFile(outside + QStringLiteral("far.XIF"), xifWithIdLine("80:00:08:51:14:02:04:07"));
    // Links back to the top and to a parent, and one to a folder elsewhere.
    ASSERT_EQ(::symlink("../..", QFile::encodeName(top + QStringLiteral("a/b/up")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(top).constData(),
                        QFile::encodeName(top + QStringLiteral("a/again")).constData()),
              0);
    // This id is in no file, so the search cannot stop early. It has to finish the tree with both
    // links in it, where following them again and again would give a/b/up/a/b/up and so on.
    QString missing = QStringLiteral("8000083C0A040404");
    EXPECT_EQ(FindXifByProgramId(top, missing), QString());

    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(top + QStringLiteral("a/elsewhere")).constData()),
              0);
    QString far = QStringLiteral("8000085114020407");
    // The path found runs through the link's name, not through the real folder outside.
    EXPECT_EQ(FindXifByProgramId(top, far), top + QStringLiteral("a/elsewhere/far.XIF"));
}

TEST(WalkDir, ConversionStartsTheConverterOnlyWhenTheXfbIsMissing)
{
    ImportWorld world;
    // The converter's program path is built from this setting: "/opt/w" becomes
    // "/opt/w/bin/ZEPHRAN".
    CRegistry().MachineSetting(QStringLiteral("SOFTWARE\\Welvane"), QStringLiteral("Welvane Path"),
                               QStringLiteral("/opt/w"));
    const QString xif = world.importFolder + QStringLiteral("/FTX.XIF");
    const QString xfb = world.importFolder + QStringLiteral("/FTX.XFB");

    EXPECT_TRUE(world.import.ConvertXifToXfb(world.site(), QStringLiteral("8000085114020407")));
    ASSERT_EQ(world.converter.starts.size(), 1);
    EXPECT_EQ(world.converter.starts[0].program, QStringLiteral("/opt/w/bin/ZEPHRAN"));
    // The source file comes first, then the file to be written.
    EXPECT_EQ(world.converter.starts[0].arguments, QStringList({xif, xfb}));
    EXPECT_EQ(world.converter.waits, 1);
    EXPECT_EQ(world.import.sImportFolder, world.importFolder);

    // The XFB is there now: nothing is started or waited for.
    EXPECT_TRUE(world.import.ConvertXifToXfb(world.site(), QStringLiteral("8000085114020407")));
    EXPECT_EQ(world.converter.starts.size(), 1);
    EXPECT_EQ(world.converter.waits, 1);

    // A converter that cannot start: the box, and still true.
    QFile::remove(xfb);
    world.converter.canStart = false;
    EXPECT_TRUE(world.import.ConvertXifToXfb(world.site(), QStringLiteral("8000085114020407")));
    ASSERT_EQ(world.prompt.messages.size(), 1);
    EXPECT_EQ(world.prompt.messages[0].title, QStringLiteral("Cannot Export Database"));
    EXPECT_EQ(world.prompt.messages[0].icon, Prompt::Icon::Critical);
    EXPECT_EQ(world.prompt.messages[0].text,
              QStringLiteral("The file ") + world.importFolder +
                  QStringLiteral("/FTX.XFB cannot be found.  Please copy it into the same "
                                 "directory as the XIF file."));
    // The count is a running total, so still 1 means that a failed start is not waited for.
    EXPECT_EQ(world.converter.waits, 1);
}

TEST(WalkDir, ImportAsksForAFileWhenNoneIsFoundAndChecksItsProgramId)
{
    ImportWorld world(false);
    // With nothing found, this folder is the one handed to the file dialog.
    world.import.sImportFolder = QStringLiteral("/shared/copy");
    const auto tmpl = world.templates()->Add(QStringLiteral("New"), 1);

    // Nothing found, and the user cancels.
    EXPECT_FALSE(world.import.ImportTemplateXif(world.site(), 5, tmpl));
    EXPECT_EQ(world.progress.dialogFolders, QStringList{QStringLiteral("/shared/copy")});

    // A chosen file of another model: false, nothing shown, nothing imported.
    world.progress.answers = {QStringLiteral(VSD_XIF_DIR "/RZTKEVFT.XIF")};
    EXPECT_FALSE(world.import.ImportTemplateXif(world.site(), 5, tmpl));
    EXPECT_TRUE(world.prompt.messages.isEmpty());
    // The template still has no program id, so the mismatch was noticed before anything was
    // imported into it.
    EXPECT_EQ(tmpl->programId(), QString());

    // The right one is imported; without a template the import fails.
    world.progress.answers = {QStringLiteral(VSD_XIF_DIR "/FTX.XIF")};
    EXPECT_FALSE(world.import.ImportTemplateXif(world.site(), 5, nullptr));
    // The answer is given anew because this is a second import with its own dialog.
    world.progress.answers = {QStringLiteral(VSD_XIF_DIR "/FTX.XIF")};
    EXPECT_TRUE(world.import.ImportTemplateXif(world.site(), 5, tmpl));
    EXPECT_EQ(tmpl->programId(), QStringLiteral("8000085114020407"));
}
