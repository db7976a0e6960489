/*
 * Checks how decimal texts become four hexadecimal byte groups and come back, how a value is
 * picked out of an answer line, and how the command lines read. Tables of UTF-16 literals feed the
 * parameterized tests, one test per row, while plain loops cover texts that must fail or must
 * round-trip. The write command embeds the same byte notation, so a change to that notation shows
 * up there too.
 */
#include "PresetCodec.h"

#include "PlatformError.h"

#include <gtest/gtest.h>

namespace {

// One row serves both directions: the byte notation is the expected text in one table and the
// input in the other.
struct BytesCase
{
    const char16_t *input;
    const char16_t *expected;
};

// Leading-number reading, rounding half to even, two's complement and byte cutting.
const BytesCase kValueToBytes[] = {
    {u"500", u"0 0 1 F4"},
    {u"0", u"0 0 0 0"},
    {u"66052", u"0 1 02 04"},
    {u"-1", u"FF FF FF FF"},
    {u"12.7", u"0 0 0 D"},
    {u"12.5", u"0 0 0 C"},
    {u"13.5", u"0 0 0 E"},
    {u"12.50001", u"0 0 0 D"},
    {u"-2.5", u"FF FF FF FE"},
    {u"-0.5", u"0 0 0 0"},
    {u".6", u"0 0 0 1"},
    {u"+255", u"0 0 0 FF"},
    {u"  1 2\t3\n4 rpm", u"0 0 4 D2"},
    {u"1,5", u"0 0 0 1"},
    {u"1e3", u"0 0 0 1"},
    {u"abc", u"0 0 0 0"},
    {u"", u"0 0 0 0"},
    {u"?", u"0 0 0 0"},
    {u"-", u"0 0 0 0"},
    {u"&HFF", u"0 0 0 FF"},
    {u"&h1f4", u"0 0 1 F4"},
    {u"&O17", u"0 0 0 F"},
    {u"&O19", u"0 0 0 1"},
    {u"&H7FFFFFFF", u"7F FF FF FF"},
    {u"&O17777777777", u"7F FF FF FF"},
    {u"&H8000", u"0 0 80 00"},
    {u"&X12", u"0 0 0 0"},
    {u"2147483647", u"7F FF FF FF"},
    {u"-2147483648", u"80 00 00 00"},
    {u"2147483646.5", u"7F FF FF FE"},
    {u"-2147483648.5", u"80 00 00 00"},
    {u"0000000000000000000000001", u"0 0 0 1"},
};

class ValueToBytesTable : public ::testing::TestWithParam<BytesCase>
{
};

TEST_P(ValueToBytesTable, Converts)
{
    const BytesCase c = GetParam();
    // A zero byte ahead of the number is a single 0, the first nonzero byte has no leading zero,
    // and later bytes have two digits: 66052 is 10204 hexadecimal and reads 0 1 02 04. Halves go
    // to the even neighbour, so 12.5 gives C and 13.5 gives E.
    EXPECT_EQ(ValueToBytes(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.input).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueToBytesTable, ::testing::ValuesIn(kValueToBytes));

TEST(ValueToBytes, OutsideThe32BitRangeIsAnOverflow)
{
    // The limit applies after rounding: 2147483647.5 rounds to the even 2147483648 and overflows,
    // while 2147483646.5 in the table rounds down and fits. Hexadecimal texts get the same limit,
    // so &HFFFFFFFF does not wrap to -1.
    for (const char16_t *text : {u"2147483648", u"2147483647.5", u"-2147483649", u"-2147483648.6",
                                 u"99999999999999999999999", u"&H100000000", u"&O77777777777",
                                 u"&HFFFFFFFF", u"&H80000000", u"&O20000000000"}) {
        try {
            ValueToBytes(QString::fromUtf16(text));
            ADD_FAILURE() << "no overflow for " << QString::fromUtf16(text).toStdString();
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.number(), PresetCodec::kOverflow);
            EXPECT_TRUE(error.description().startsWith(u"Overflow"));
        }
    }
}

TEST(ValueToBytes, TextsWithoutANumberAreToldFromZero)
{
    // Each of these converts to 0 like "0" does; only the check tells them apart.
    for (const char16_t *text :
         {u"", u"abc", u"?", u"?500", u"-", u".", u"+.", u"&H", u"&HG1", u"&O9", u"&X12", u" \t "})
        EXPECT_FALSE(HasLeadingNumber(QString::fromUtf16(text)))
            << QString::fromUtf16(text).toStdString();
    for (const char16_t *text :
         {u"0", u"-0", u".5", u"-.5", u" 1 2", u"12abc", u"&Hf", u"&o7", u"+3"})
        EXPECT_TRUE(HasLeadingNumber(QString::fromUtf16(text)))
            << QString::fromUtf16(text).toStdString();
}

const BytesCase kBytesToValue[] = {
    {u"0 0 1 F4", u"500"},
    {u"0 0 1 4", u"20"},
    {u"0 1 02 04", u"66052"},
    {u"0 0 0 0", u"0"},
    {u"0 0 0 d", u"13"},
    // Values from 8000 hexadecimal on: 32-bit two's complement, as they are written.
    {u"0 0 80 00", u"32768"},
    {u"0 0 FF FF", u"65535"},
    {u"7F FF FF FF", u"2147483647"},
    {u"80 00 00 00", u"-2147483648"},
    {u"FF FF FF FF", u"-1"},
    {u"FF FF FF FE", u"-2"},
    // Leading zeros do not count towards the 32 bits.
    {u"00 00 00 0001F4", u"500"},
};

class BytesToValueTable : public ::testing::TestWithParam<BytesCase>
{
};

TEST_P(BytesToValueTable, Converts)
{
    const BytesCase c = GetParam();
    // The groups are joined as digits, not weighed as bytes: 0 0 1 4 becomes 0014 hexadecimal,
    // which is 20, where separate bytes would give 260.
    EXPECT_EQ(BytesToValue(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.input).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, BytesToValueTable, ::testing::ValuesIn(kBytesToValue));

TEST(BytesToValue, EveryWrittenValueReadsBack)
{
    // Texts are compared, so the samples use the plain decimal form that BytesToValue returns.
    // 32767, 32768 and 65535 guard against a sign change at 16 bits.
    for (const char16_t *text : {u"0", u"1", u"500", u"32767", u"32768", u"65535", u"66052",
                                 u"2147483647", u"-1", u"-32768", u"-2147483648"}) {
        const QString value = QString::fromUtf16(text);
        EXPECT_EQ(BytesToValue(ValueToBytes(value)), value);
    }
}

TEST(BytesToValue, TextsThatCannotBeCutOrReadFail)
{
    // A readable text has four groups of unsigned hexadecimal digits and at most 32 significant
    // bits: 1 00 00 0000 joins to nine digits starting with 1 and fails.
    for (const char16_t *text : {u"", u"#?66", u"0 0 1", u"0 0 1F4", u"0  0 1 F4 x", u"0 0 0 -1",
                                 u"0 0 0 G", u"   ", u"1 00 00 0000", u"0 0 0 +1"}) {
        try {
            BytesToValue(QString::fromUtf16(text));
            ADD_FAILURE() << "no failure for \"" << QString::fromUtf16(text).toStdString() << '"';
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.number(), PresetCodec::kBadValueBytes);
        }
    }
}

// An empty expected value and a null one differ: empty means that the answer holds nothing for
// this index, null that parsing must throw.
struct AnswerCase
{
    const char16_t *answer;
    const char16_t *index;
    const char16_t *value; // nullptr: the answer cannot be read
};

const AnswerCase kAnswers[] = {
    {u"LN_RECALL 102 <0 0 2 EE> 14 09:30:00:00", u"102", u"750"},
    {u"LN_RECALL 102 <0 0 1 4> 14 09:30:00:00", u"102", u"20"},
    {u"X 102 <0 0 1 F4>", u"102", u"500"},
    // Another index, also one that only looks the same as a number.
    {u"LN_RECALL 102 <0 0 2 EE> 14 09:30:00:00", u"0102", u""},
    {u"LN_RECALL 103 <0 0 2 EE> 14 09:30:00:00", u"102", u""},
    {u"LN_RECALL 0 <0 0 0 0> 0 0:0:0:0", u"102", u""},
    {u"", u"102", u""},
    {u"LN_RECALL", u"102", u""},
    {u"LN_RECALL 102 <#?66> 14 09:30:00:00", u"102", nullptr},
    {u"LN_RECALL 102 no value bytes", u"102", nullptr},
    {u"LN_RECALL 102 <0 0 1 F4", u"102", u"500"},
};

class ParsePresetResponseTable : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(ParsePresetResponseTable, TakesTheValueOfTheRightIndexOnly)
{
    const AnswerCase c = GetParam();
    const QString answer = QString::fromUtf16(c.answer);
    const QString index = QString::fromUtf16(c.index);
    // An empty literal is still a non-null pointer and takes this branch. Qt compares a null and
    // an empty QString as equal, so either result passes.
    if (c.value) {
        EXPECT_EQ(ParsePresetResponse(answer, index), QString::fromUtf16(c.value))
            << answer.toStdString();
    } else {
        EXPECT_THROW(ParsePresetResponse(answer, index), PlatformError) << answer.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParsePresetResponseTable, ::testing::ValuesIn(kAnswers));

TEST(PresetCommands, Texts)
{
    EXPECT_EQ(PresetReadCommand(QStringLiteral("102")),
              QStringLiteral("LN_RECALL 102 <0 0 0 0> 0 0:0:0:0"));
    // The value goes in as decimal text and comes out in byte notation, while the time is passed
    // through unchanged.
    EXPECT_EQ(PresetWriteCommand(QStringLiteral("102"), QStringLiteral("500"),
                                 QStringLiteral("14 09:30:00:00")),
              QStringLiteral("LN_LEARN_CURRENT 102 <0 0 1 F4> 14 09:30:00:00"));
    // Storing uses the command word of a write with the fixed index 971 and value 1; only the time
    // comes from the caller.
    EXPECT_EQ(PresetStoreCommand(QStringLiteral("3 23:59:59:00")),
              QStringLiteral("LN_LEARN_CURRENT 971 <0 0 0 1> 3 23:59:59:00"));
}

} // namespace
