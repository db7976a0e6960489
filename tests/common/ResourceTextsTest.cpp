/*
 * Pins the table of numbered texts: how the parser reads lines of id, tab and text, how a missing
 * id fails, and how a text that ends in a continuation mark is joined with the next id. Parser and
 * join cases run on small tables written in the tests; the others read the compiled-in table. One
 * parameterized test compares quoted texts character by character, and range tests cover the ids
 * that callers compute.
 */
#include "ResourceTexts.h"
#include "PlatformError.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ResourceTextsTest, MissingIdFailsWithAnError)
{
    // contains() asks without failing, while text() and the join both throw, so a caller cannot
    // take a missing text for an empty one.
    EXPECT_FALSE(ResourceTexts::contains(99));
    EXPECT_THROW(ResourceTexts::text(99), PlatformError);
    EXPECT_THROW(LoadJoinedResString(99), PlatformError);
}

TEST(ResourceTextsTest, ParserUnescapesAndReportsBadLines)
{
    QStringList errors;
    // The doubled backslashes are C++ escaping. The line for id 2 really holds a, two backslashes,
    // b, a backslash with t, and c; it must come out as a, one backslash, b, a tab and c. The
    // comment, the empty line and the CR LF line end must raise no complaint.
    const auto texts = ResourceTexts::parse(
        QStringLiteral("# comment\n\n1\tone\\ntwo\r\n2\ta\\\\b\\tc\nbad line\n3\t\n1\tagain\n"),
        &errors);
    // A repeated id is reported, yet its text replaces the earlier one: the last line wins.
    EXPECT_EQ(texts.value(1), QStringLiteral("again"));
    EXPECT_EQ(texts.value(2), QStringLiteral("a\\b\tc"));
    // An id with a tab and nothing behind it is a valid entry. contains() is needed to tell it
    // from a missing id, for which value() would give an empty string as well.
    EXPECT_TRUE(texts.contains(3));
    EXPECT_EQ(texts.value(3), QString());
    EXPECT_EQ(errors.size(), 2); // the bad line and the repeated id
}

TEST(ResourceTextsTest, TableFileIsWellFormed)
{
    // The data file compiled in must parse without a single complaint.
    QFile file(QStringLiteral(":/texts/resource-texts.txt"));
    // Fatal on purpose: an unopened file reads as empty, and an empty text could pass the error
    // check below without a single entry having been parsed.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList errors;
    ResourceTexts::parse(QString::fromUtf8(file.readAll()), &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// One expected text: the table id and the literal it must equal. The pointer refers to a string
// literal, which lives as long as the program, so the cases can be copied freely.
struct TextCase
{
    int id;
    const char16_t *text;
};

// googletest finds this function through the namespace of TextCase and uses it to show the
// parameter of a failed case; without it the struct would be printed as raw bytes.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << "id " << c.id;
}

// Carries no state and only ties TextCase to the test body below. Each instantiation feeds that
// same body, and its first argument becomes the prefix of the test name, so a failure shows which
// group of texts it belongs to.
class ExactTextTest : public ::testing::TestWithParam<TextCase>
{
};

// The operator reads these exactly as the drive maker wrote them: typos, double
// blanks, odd capitals and both kinds of apostrophe are part of the text.
TEST_P(ExactTextTest, TextIsExact)
{
    const TextCase &c = GetParam();
    // QString equality compares code units, with no case folding or normalization, so a single
    // wrong apostrophe or a lost blank is enough to fail.
    EXPECT_EQ(ResourceTexts::text(c.id), QString::fromUtf16(c.text)) << "id " << c.id;
}

// The "&" marks the access key of a caption and is stored with the text, so "&OK" and "OK" count
// as different.
INSTANTIATE_TEST_SUITE_P(
    Splash, ExactTextTest,
    ::testing::Values(TextCase{100, u"Version"}, TextCase{203, u"Aditional Information"},
                      TextCase{204, u"&OK"}, TextCase{205, u"Tarvos Version"},
                      TextCase{206, u"&Apply"}, TextCase{207, u"&Cancel"},
                      TextCase{209, u"Store parameter in the drive's non-volatile memory"}));

// 151 writes the model with a blank before its number and 152 without one. Both spellings are
// pinned, so neither may be adapted to the other.
INSTANTIATE_TEST_SUITE_P(Banners, ExactTextTest,
                         ::testing::Values(TextCase{150, u"Brontell RZT 5000 / RZT 6000"},
                                           TextCase{151, u"Brontell QX 100 / QX 300"},
                                           TextCase{152, u"Brontell QX300"}));

INSTANTIATE_TEST_SUITE_P(
    MonitorTab, ExactTextTest,
    ::testing::Values(TextCase{500, u"Variable Speed Motor Drive"}, TextCase{501, u"Speed (%)"},
                      TextCase{506, u"Real Time Chart"}, TextCase{509, u"Operational Status"},
                      TextCase{512, u"<< Details"}, TextCase{600, u"Speed"},
                      TextCase{604, u"Hours"}, TextCase{900, u"Operational Commands"}));

INSTANTIATE_TEST_SUITE_P(ParameterFrames, ExactTextTest,
                         ::testing::Values(TextCase{610, u"Write Parameter"},
                                           TextCase{611, u"Parameter Index"},
                                           TextCase{614, u"&Learn"}, TextCase{615, u"&Recall"},
                                           TextCase{616, u"Unable to Write Parameter"},
                                           TextCase{618, u"Please select the applicable options"}));

// The compiler joins neighbouring literals without adding anything, so the blank at the end of a
// piece is part of the text. Rewrapping these lines must keep each blank, the double ones
// included.
INSTANTIATE_TEST_SUITE_P(
    DeviceTest, ExactTextTest,
    ::testing::Values(
        TextCase{700, u"The device passed all applicable tests."},
        // "the the", double blanks after full stops.
        TextCase{701, u"The Tarvos Server was unable to communicate with the device using either "
                      u"Kestro ID or its subnet/node addressing.  The Network Service Device might "
                      u"not be attached to the network, the Network Service Device might be "
                      u"unconfigured, the target device might not be attached the the network, the "
                      u"target device may be powered off, or the target device may be faulty."},
        // Typographic apostrophes, and a double blank inside a sentence ("It  may").
        TextCase{713,
                 u"The Tarvos Server was able to communicate with the device using both Kestro "
                 u"ID addressing and subnet/node addressing.  However, the device has network "
                 u"management authentication enabled despite the fact that the device\u2019s "
                 u"AuthenticationEnabled property is set to FALSE.  The device may have enabled "
                 u"network management authentication itself, the device may have been "
                 u"reconfigured by another network management tool, or the device may be "
                 u"faulty.  It  may be possible to restore the device using the Commission "
                 u"method."},
        // Plain apostrophe here, and the misspelt property name.
        TextCase{715,
                 u"The Tarvos Server was able to communicate with the device using both Kestro "
                 u"ID addressing and subnet/node addressing.  The device has network management "
                 u"authentication enabled and the node's AuthentictionEnabled property is set "
                 u"to TRUE.  However, the device does not contain the current system "
                 u"authentication key.  The device may have changed its authentication key "
                 u"itself, the device may have been reconfigured by another network management "
                 u"tool, or the device may be faulty.  It may be possible to restore the device "
                 u"using the Commission method."}));

INSTANTIATE_TEST_SUITE_P(StatusBar, ExactTextTest,
                         ::testing::Values(TextCase{750, u"Offnet"},
                                           TextCase{800, u"Not Commissioned yet"},
                                           TextCase{801, u"Monitor Enabled"},
                                           TextCase{802, u"Monitor Disabled"}));

// Text 850 contains an empty line, that is two line feeds in a row. The table has one entry per
// line, so there they have to be written as escapes.
INSTANTIATE_TEST_SUITE_P(
    MotorAdaptation, ExactTextTest,
    ::testing::Values(
        TextCase{850, u"The Drive should be tuned to the motor. This is called Automatic Motor "
                      u"Adaption.\n\nPlease ensure that the motor is connected to the drive. If "
                      u"no motor is connected, this procedure must be skipped."},
        TextCase{851, u"Only one motor will be connected to the drive at the same time."},
        TextCase{852, u"There is a filter connected between the drive and the motor."},
        TextCase{4019, u"Automatic Motor Adaptation Skipped"},
        TextCase{4020, u"Once the AMA process is completed, the drive must be given a Reset "
                       u"Fault Command."}));

// 1003 and 1006 have the same words, but only 1003 has an access key; the two ids are not
// interchangeable.
INSTANTIATE_TEST_SUITE_P(
    Menus, ExactTextTest,
    ::testing::Values(TextCase{1000, u"&VSD"}, TextCase{1001, u"&General Configuration"},
                      TextCase{1003, u"&Test Device"}, TextCase{1004, u"E&xit"},
                      TextCase{1005, u"&Monitor"}, TextCase{1006, u"Test Device"},
                      TextCase{2001, u"Help &Context..."},
                      TextCase{2003, u"About &Tarvos Object server"}, TextCase{3000, u"&Device"},
                      TextCase{3002, u"O&nline"}, TextCase{3003, u"O&ffline"}));

INSTANTIATE_TEST_SUITE_P(Rows, ExactTextTest,
                         ::testing::Values(TextCase{4000, u"Motor Power (0.01 KW)"},
                                           TextCase{4005, u"Minimum Frequency (0.1 Hz)"},
                                           TextCase{4009, u"Maximum Receive Time (sec)"},
                                           TextCase{4010, u"Maximum Send Time (d h:m:s:ms)"},
                                           TextCase{4012, u"Motor Nominal Values"},
                                           TextCase{4015, u"Poll"}));

// 4109 and 4209 both give 803, so a parameter number alone does not tell which of the two ranges
// it came from.
INSTANTIATE_TEST_SUITE_P(ParameterNumbers, ExactTextTest,
                         ::testing::Values(TextCase{4100, u"102"}, TextCase{4107, u"206"},
                                           TextCase{4109, u"803"}, TextCase{4200, u"120"},
                                           TextCase{4201, u"122"}, TextCase{4207, u"341"},
                                           TextCase{4209, u"803"}));

// Variable names are compared as they stand: writing nvoDigitlInput out in full would make it a
// different name.
INSTANTIATE_TEST_SUITE_P(
    Variables, ExactTextTest,
    ::testing::Values(TextCase{5000, u"nvoDrvStatus"}, TextCase{5005, u"nvoDigitlInput"},
                      TextCase{5006, u"nvoOutputPcnt"}, TextCase{8000, u"Channel Off"},
                      TextCase{8001, u"nvoOutputHz"}, TextCase{8008, u"nvoTempInvrtr"}));

// An id splits into word and bit: 10204 is 10000 + 100 * 2 + 4, so word 2, bit 4. Bits without a
// meaning still have an entry, "n/a", as 10000 and 10515 show.
INSTANTIATE_TEST_SUITE_P(
    StatusBits, ExactTextTest,
    ::testing::Values(TextCase{10000, u"n/a"}, TextCase{10013, u"Running"},
                      TextCase{10108, u"Running at reference"}, TextCase{10204, u"RS-485 Timeout"},
                      TextCase{10301, u"Ctrl. Crd. Fault"}, TextCase{10315, u"Live Zero"},
                      TextCase{10412, u"OFF (HOA)"}, TextCase{10415, u"No Run Permission"},
                      TextCase{10507, u"Digital Input 16"}, TextCase{10515, u"n/a"}));

// The id is 10600 plus the bit, which text 10610 confirms by naming bit 10 itself.
INSTANTIATE_TEST_SUITE_P(ControlWordBits, ExactTextTest,
                         ::testing::Values(TextCase{10600, u"Preset Reference LSB = 1"},
                                           TextCase{10604, u"No \"Quick\" Stop"},
                                           TextCase{10609, u"n/a"},
                                           TextCase{10610, u"Control Word Valid (bit 10)"},
                                           TextCase{10615, u"Reversing"}));

// The window computes these ids (700 + result code, 10000 + 100 * word + bit,
// 4000/4100/4200 + row, 8000 + channel, 10600 + bit): a hole in a range shows up
// only when a drive happens to report that value.
TEST(ResourceTextsTest, ComputedIdRangesHaveNoHoles)
{
    // Both ends belong to the range. Each word of bits takes sixteen ids, for bits 0 to 15, so the
    // ids between two words, such as 10016 to 10099, are left out: no bit leads to them.
    const struct
    {
        int first;
        int last;
    } ranges[] = {{700, 715},     {4000, 4015},   {4100, 4109},   {4200, 4209},   {5000, 5006},
                  {8000, 8008},   {10000, 10015}, {10100, 10115}, {10200, 10215}, {10300, 10315},
                  {10400, 10415}, {10500, 10515}, {10600, 10615}};
    for (const auto &range : ranges) {
        // A missing id makes text() throw, which fails the test by itself. The emptiness check
        // adds the other kind of hole, an entry with nothing behind its tab.
        for (int id = range.first; id <= range.last; ++id)
            EXPECT_FALSE(ResourceTexts::text(id).isEmpty()) << "id " << id;
    }
}

// Parameter numbers are sent to the drive as the index field of a preset command
// and compared with the answer's index text, so they must be bare decimal numbers.
TEST(ResourceTextsTest, ParameterNumbersAreBareDecimals)
{
    for (int base : {4100, 4200}) {
        for (int row = 0; row < 10; ++row) {
            const QString text = ResourceTexts::text(base + row);
            bool ok = false;
            const int number = text.toInt(&ok);
            // Turning the number back into text catches what toInt() alone lets through: "0102"
            // converts to 102 but is not equal to "102", and would not match an answer that
            // carries the bare number.
            EXPECT_TRUE(ok && number > 0 && QString::number(number) == text)
                << "id " << base + row << ": \"" << text.toStdString() << '"';
        }
    }
}

TEST(ResourceTextsTest, TableSpansItsIdRangeInOrder)
{
    const QList<int> ids = ResourceTexts::ids();
    // first() and last() need a list with at least one element, so an empty one has to end the
    // test here.
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(ids.first(), 100);
    EXPECT_EQ(ids.last(), 10615);
    // The first and last id say nothing about those between them; is_sorted() checks each pair of
    // neighbours.
    EXPECT_TRUE(std::is_sorted(ids.cbegin(), ids.cend()));
}

// The legal notice is our own text, not a quoted one: it only has to be there.
TEST(ResourceTextsTest, LegalNoticeIsPresent)
{
    EXPECT_TRUE(ResourceTexts::text(208).contains(QStringLiteral("Brontell")));
}

TEST(ResourceTextsTest, MissingIdsFailEvenInsideTheRange)
{
    // 101 and 10516 lie between the lowest id, 100, and the highest, 10615, but have no entry. 0,
    // 10616 and 65535 lie outside, 10616 directly behind the end.
    for (int id : {0, 101, 10516, 10616, 65535}) {
        EXPECT_FALSE(ResourceTexts::contains(id)) << "id " << id;
        EXPECT_THROW(ResourceTexts::text(id), PlatformError) << "id " << id;
        EXPECT_THROW(LoadJoinedResString(id), PlatformError) << "id " << id;
    }
    // EXPECT_THROW does not look into the exception, so it is caught by hand to check that its
    // description names the id. FAIL() covers the case that nothing is thrown.
    try {
        ResourceTexts::text(101);
        FAIL() << "no error for id 101";
    } catch (const PlatformError &error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("101")));
    }
}

// A text that ends in "_" continues with the next id: one whose next id is missing
// would make every caption built from it fail. Every id must join cleanly, and a text
// without the mark joins to itself, line breaks included.
TEST(ResourceTextsTest, EveryTextJoinsWithoutDanglingContinuation)
{
    for (int id : ResourceTexts::ids())
        EXPECT_NO_THROW(LoadJoinedResString(id)) << "id " << id;
    // 850 has line breaks but no mark at its end, so the join must hand it back unchanged.
    EXPECT_EQ(LoadJoinedResString(850), ResourceTexts::text(850));
    EXPECT_EQ(LoadJoinedResString(3000), QStringLiteral("&Device"));
}

// The continuation mark must reach the joiner untouched: the parser keeps the
// trailing "_" and the blank before it, which becomes the blank between the parts.
TEST(ResourceTextsTest, ParserKeepsContinuationMark)
{
    QStringList errors;
    const auto texts = ResourceTexts::parse(
        QStringLiteral("5\tThe drive must be stopped _\n6\tbefore the adaptation.\n"), &errors);
    EXPECT_TRUE(errors.isEmpty());
    // Parsing does not join: 5 and 6 stay separate entries, and putting them together is left to
    // LoadJoinedResString.
    EXPECT_EQ(texts.value(5), QStringLiteral("The drive must be stopped _"));
    EXPECT_EQ(texts.value(6), QStringLiteral("before the adaptation."));
}

TEST(ResourceTextsTest, JoinFollowsContinuationsAndFailsOnAMissingPart)
{
    // 5, 6 and 7 form a chain of three parts. Each "_" at an end is dropped and the text of the
    // next id appended, so the blank before the mark is what separates "stopped" from "before".
    const auto texts = ResourceTexts::parse(QStringLiteral(
        "5\tThe drive must be stopped _\n6\tbefore the _\n7\tadaptation.\n8\tends_\n20\tx_y\n"));
    EXPECT_EQ(LoadJoinedResString(5, texts),
              QStringLiteral("The drive must be stopped before the adaptation."));
    // Starting at 7 gives that part alone: the join only goes forward and does not look for texts
    // that lead to the id.
    EXPECT_EQ(LoadJoinedResString(7, texts), QStringLiteral("adaptation."));
    // A "_" inside the text is no continuation.
    EXPECT_EQ(LoadJoinedResString(20, texts), QStringLiteral("x_y"));
    // The continuation of 8 names id 9, which has no text: the whole call fails.
    EXPECT_THROW(LoadJoinedResString(8, texts), PlatformError);
}

} // namespace
