#include "ParameterSetFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString kHeader = QStringLiteral("family: RZT\npath: Demo/System/Drives/RZT1/VSD\n");

TEST(ParameterSetFile, AWrittenSetReadsBackWithItsHeaderValuesAndUnreadMarks)
{
    ParameterSet set;
    set.family = QStringLiteral("QX");
    set.path = QStringLiteral("Demo/System/Drives/QX1/VSD\nfamily: RZT"); // a hostile path
    set.programId = QStringLiteral("80:00:08");
    set.time = QStringLiteral("2026-12-14 09:50:00 UTC");
    set.entries = {
        {303, 600, 0, {}}, {1500, std::nullopt, 0, QStringLiteral("no answer")}, {804, 4, 0, {}}};
    const QString text = FormatParameterSet(set);
    EXPECT_TRUE(text.contains(u"303\t600\t# Maximum frequency (0.1 Hz)\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"1500\t?\t# Operating hours (h): no answer\n"));

    const ParameterSet read = ParseParameterSet(text);
    EXPECT_EQ(read.family, QStringLiteral("QX")) << "the path stays on its own line";
    EXPECT_EQ(read.path, QStringLiteral("Demo/System/Drives/QX1/VSD family: RZT"));
    EXPECT_EQ(read.programId, set.programId);
    EXPECT_EQ(read.time, set.time);
    ASSERT_EQ(read.entries.size(), 3);
    EXPECT_EQ(read.find(303)->value, 600);
    EXPECT_FALSE(read.find(1500)->value.has_value());
    EXPECT_EQ(read.find(804)->line, 10);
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
            ADD_FAILURE() << "accepted: " << c.text.toStdString();
        } catch (const ParameterSetError &error) {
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
    EXPECT_EQ(set.find(1500)->value, 123456789);
    EXPECT_EQ(set.find(1605)->value, -3);
    EXPECT_EQ(set.find(107)->value, 1) << "a command value is only a record";
}

} // namespace
