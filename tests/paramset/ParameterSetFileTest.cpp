/*
 * Tests the text form of a parameter set: written by FormatParameterSet, read back by
 * ParseParameterSet, and loaded from disk by ReadParameterSetFile. Faults come back as a
 * ParameterSetError whose messages name the line, and much of the checking is on those line
 * numbers and words. A written file ends with a line holding the parameter count and a checksum;
 * the tests damage such a file in different ways and expect each kind to be named. Files without a
 * format line and an end line are still read, with a warning.
 */
#include "ParameterSetFile.h"

#include "TestSupport.h"
#include "TextHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kHeader = QStringLiteral("family: RZT\npath: Demo/System/Drives/RZT1/VSD\n");

TEST(ParameterSetFile, AWrittenSetReadsBackWithItsHeaderValuesAndUnreadMarks)
{
    ParameterSet set;
    set.family = QStringLiteral("QX");
    set.path = QStringLiteral("Demo/System/Drives/QX1/VSD\nfamily: RZT"); // a hostile path
    set.programId = QStringLiteral("80:00:08");
    set.time = QStringLiteral("2026-12-14 09:50:00 UTC");
    // Each entry is number, value, line and note. The line is 0 here because it is only filled in
    // by reading. An entry without a value is written as "?" with its note after the name, so an
    // unread parameter stays visible in the file instead of disappearing.
    set.entries = {
        {303, 600, 0, {}}, {1500, std::nullopt, 0, QStringLiteral("no answer")}, {804, 4, 0, {}}};
    const QString text = FormatParameterSet(set);
    EXPECT_TRUE(text.contains(u"303\t600\t# Maximum frequency (0.1 Hz)\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"1500\t?\t# Operating hours (h): no answer\n"));

    const ParameterSet read = ParseParameterSet(text);
    EXPECT_EQ(read.family, QStringLiteral("QX")) << "the path stays on its own line";
    // The line break in the path was turned into a blank. Written as it was, it would have put a
    // second family line into the file, which the parser refuses.
    EXPECT_EQ(read.path, QStringLiteral("Demo/System/Drives/QX1/VSD family: RZT"));
    EXPECT_EQ(read.programId, set.programId);
    EXPECT_EQ(read.time, set.time);
    ASSERT_EQ(read.entries.size(), 3);
    EXPECT_EQ(read.find(303)->value, 600);
    EXPECT_FALSE(read.find(1500)->value.has_value());
    EXPECT_EQ(read.find(804)->line, 12);
    EXPECT_TRUE(read.warnings.isEmpty());
}

TEST(ParameterSetFile, BadLinesAreRefusedWithTheirLineNumbers)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {kHeader + QStringLiteral("202 500\n202 x600\n"),
         QStringLiteral("line 4: not \"<number> <value>")},
        {kHeader + QStringLiteral("\n\n202 500 600\n"), QStringLiteral("line 5: not")},
        {kHeader + QStringLiteral("302 500\n"),
         QStringLiteral("line 3: parameter 302 (Terminal 18")},
        {kHeader + QStringLiteral("4711 1\n"),
         QStringLiteral("line 3: 4711 is not a parameter of the RZT family")},
        {kHeader + QStringLiteral("202 500\n# c\n202 400\n"),
         QStringLiteral("line 5: parameter 202 is given again (first on line 3)")},
        {kHeader + QStringLiteral("202 99999\n"),
         QStringLiteral(
             "line 3: parameter 202 (Maximum frequency (0.1 Hz)): 99999 is outside 10..4000")},
        {kHeader + QStringLiteral("1500 9999999999\n"),
         QStringLiteral("line 3: the value of parameter 1500 does not fit")},
        {kHeader + QStringLiteral("colour: red\n"),
         QStringLiteral("line 3: unknown header \"colour\"")},
        {QStringLiteral("path: x\n202 500\n"), QStringLiteral("no \"family:\" line")},
        {QStringLiteral("\nfamily: ABC\n202 500\n"),
         QStringLiteral("line 2: unknown drive family \"ABC\"")},
        {kHeader + QStringLiteral("family: QX\n"), QStringLiteral("line 3: a second family line")},
    };
    for (const Case &c : cases) {
        try {
            ParseParameterSet(c.text);
            // Reached only when the parser did not throw. ADD_FAILURE does not end the test, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text.toStdString();
        } catch (const ParameterSetError &error) {
            // Must come before first(), which may not be called on an empty list.
            ASSERT_FALSE(error.messages.isEmpty());
            EXPECT_TRUE(error.messages.first().startsWith(c.expected))
                << error.messages.first().toStdString()
                << "\nexpected: " << c.expected.toStdString();
        }
    }
}

TEST(ParameterSetFile, ReadOnlyValuesNeedNoRangeAndCrLfLinesRead)
{
    const ParameterSet set = ParseParameterSet(
        QStringLiteral("family: RZT\r\n1500 123456789 # hours\r\n1605 -3\r\n107 1\r\n"));
    // Nine digits are accepted for 1500, because a range matters only for values that could be
    // written to a drive.
    EXPECT_EQ(set.find(1500)->value, 123456789);
    EXPECT_EQ(set.find(1605)->value, -3);
    EXPECT_EQ(set.find(107)->value, 1) << "a command value is only a record";
}

// A written file of RZT1's first parameters, as a backup writes it.
QString writtenSet()
{
    ParameterSet set;
    set.family = QStringLiteral("RZT");
    set.path = QStringLiteral("Demo/System/Drives/RZT1/VSD");
    set.entries = {{104, 50, 0, {}}, {105, 1500, 0, {}}, {202, 500, 0, {}}};
    return FormatParameterSet(set);
}

// Gives the first fault of a text, or "(accepted)" when it was read, so a text that should have
// been refused shows up as a plain mismatch in the test's output.
QString firstMessage(const QString &text)
{
    try {
        ParseParameterSet(text);
    } catch (const ParameterSetError &error) {
        return error.messages.value(0);
    }
    return QStringLiteral("(accepted)");
}

TEST(ParameterSetFile, AFileCutShortOrChangedIsRefusedByItsEndLine)
{
    const QString whole = writtenSet();
    ASSERT_TRUE(whole.contains(u"\nend: 3 parameters, checksum ")) << whole.toStdString();
    EXPECT_EQ(ParseParameterSet(whole).find(105)->value, 1500);
    // The checksum is taken without regard to line ends, so a file that passed through a system
    // with CR LF still matches.
    EXPECT_EQ(
        ParseParameterSet(QString(whole).replace(u'\n', QStringLiteral("\r\n"))).entries.size(), 3)
        << "line ends do not count";

    // "105\t15" is six characters, so the cut falls in the middle of 1500. What is left, "105 15",
    // is a well-formed line with a wrong value; without the end line nothing would show that it is
    // wrong.
    const qsizetype cut = whole.indexOf(u"105\t15") + 6;
    struct Case
    {
        const char *what;
        QString text;
        QString expected;
    };
    // Each copy is made from the whole text, since replace() and remove() change the string they
    // are called on. A changed value leaves the count at 3, so only the checksum catches it.
    // Taking out a line moves the end line from 13 to 12, and the count is reported rather than
    // the checksum because it says more about what happened.
    const Case cases[] = {
        {"cut after \"105\\t15\"", whole.left(cut), u"no end line: the file was cut short"_qs},
        {"cut before the end line", whole.left(whole.indexOf(u"end:")),
         u"no end line: the file was cut short"_qs},
        {"a value changed", QString(whole).replace(u"202\t500"_qs, u"202\t600"_qs),
         u"line 13: the checksum of the end line does not match"_qs},
        {"a line taken out", QString(whole).remove(u"104\t50\t# Motor frequency (Hz)\n"_qs),
         u"line 12: the end line counts 3 parameter lines, the file holds 2"_qs},
        {"text after the end line", whole + u"206 10\n"_qs,
         u"line 14: text after the end line (line 13)"_qs},
        {"a bad end line", whole.left(whole.indexOf(u"end:")) + u"end: three\n"_qs,
         u"line 13: not \"end: <count> parameters"_qs},
        {"another format", QString(whole).replace(u"format: 2"_qs, u"format: 3"_qs),
         u"line 4: unknown format \"3\""_qs},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(firstMessage(c.text).startsWith(c.expected))
            << c.what << ": " << firstMessage(c.text).toStdString();

    // A file from before end lines (no format line, no end line) is read, with a warning.
    const ParameterSet old = ParseParameterSet(u"family: RZT\n202 600\n"_qs);
    // Unlike the cut files above, this one has no format line, and so its missing end line is only
    // worth a warning.
    EXPECT_EQ(old.find(202)->value, 600);
    ASSERT_EQ(old.warnings.size(), 1);
    EXPECT_TRUE(old.warnings[0].startsWith(u"no end line: a file written before end lines"));
    // Sealing: read without the end line's check, written anew with a new one.
    const QString edited = QString(whole).replace(u"202\t500"_qs, u"202\t600"_qs);
    // Works from the inside out: the edited text is read with its stale checksum ignored, written
    // with a fresh end line, and read again with the full check, which must now pass.
    const ParameterSet sealed =
        ParseParameterSet(FormatParameterSet(ParseParameterSet(edited, EndLineCheck::Ignored)));
    EXPECT_EQ(sealed.find(202)->value, 600);
}

TEST(ParameterSetFile, RefusedLinesAreShownEscaped)
{
    // Holds control sequences that a terminal would act on, a null character, a mark that reverses
    // the direction of text, a tab and a backslash. The message quotes the refused line, so these
    // must appear as visible escapes and not reach the terminal as they are.
    const QString hostile =
        kHeader + u"202 \x1B[2J\x1B]0;owned\x07"_qs + QChar(0) + u"\u202E\t\\x\n"_qs;
    const QString message = firstMessage(hostile);
    EXPECT_EQ(message, u"line 3: not \"<number> <value> # <name>\": \"202 \\x1B[2J\\x1B]0;owned"
                       u"\\x07\\x00\\u{202E}\\t\\\\x\""_qs);
    // The last character takes two UTF-16 units; it has to be kept as one and not escaped as two
    // halves.
    EXPECT_EQ(EscapedText(u"G\u00FCnter \U0001F600"_qs), u"G\u00FCnter \U0001F600"_qs)
        << "printable text stays";
    // The limit counts the kept characters; the three dots are added on top of it.
    EXPECT_EQ(EscapedText(u"abcdef"_qs, 3), u"abc..."_qs);
}

TEST(ParameterSetFile, OnlyARegularFileIsRead)
{
    const QString folder = QDir(testStateDir()).filePath(QStringLiteral("regular"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = folder + QStringLiteral("/fifo");
    // A FIFO left by an earlier run would make mkfifo fail, since it does not replace an existing
    // name.
    QFile::remove(fifo);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case
    {
        QString file;
        QString expected;
    };
    // The kind of file has to be known before reading starts: opening a FIFO for reading normally
    // waits for a writer, and /dev/zero never comes to an end.
    const Case cases[] = {
        {fifo, u" is a FIFO: only a regular file is read"_qs},
        {QStringLiteral("/dev/zero"), u" is a character device: only a regular file is read"_qs},
        {folder, u" is a folder: only a regular file is read"_qs},
        {folder + QStringLiteral("/missing"), u"cannot read "_qs},
    };
    for (const Case &c : cases) {
        try {
            ReadParameterSetFile(c.file); // a FIFO without a writer must not hang here
            ADD_FAILURE() << "read: " << c.file.toStdString();
        } catch (const ParameterSetError &error) {
            EXPECT_TRUE(error.messages.value(0).contains(c.expected))
                << error.messages.value(0).toStdString();
        }
    }
    const QString link = folder + QStringLiteral("/link.txt");
    const QString target = folder + QStringLiteral("/set.txt");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(writtenSet().toUtf8());
    file.close();
    // QFile::link does not replace an existing link, so one from an earlier run is removed first.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(ReadParameterSetFile(link).entries.size(), 3) << "a link to a regular file is read";
}

} // namespace
