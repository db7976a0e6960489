/*
 * Checks the text conversions of DriveTexts with tables of texts and expected values. Where a
 * formatter has a matching parser, its output is parsed again, so the two directions are held to
 * the same form. Each kind of text also has a list of near misses that the parser must turn down.
 * The functions are called directly, without a drive or a clock, and the locale test puts the
 * default locale back when it is done.
 */
#include "TestSupport.h"

#include "DriveTexts.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using namespace DriveTexts;
using namespace Qt::StringLiterals;

TEST(DriveTextsTest, ValueBytesCutFromTheRightWithLeadingZeroBytes)
{
    // Leading zero bytes shrink to a single 0, the first byte that is not zero has no padding, and
    // the bytes after it keep two digits. 66052 is 0x00010204 and gives 0 1 02 04. Thanks to the
    // padding the digits also read correctly when joined: 0 0 1 00 becomes 00100, which is 256.
    const struct
    {
        qint32 value;
        const char16_t *bytes;
    } cases[] = {
        {500, u"0 0 1 F4"},   {0, u"0 0 0 0"},        {66052, u"0 1 02 04"},
        {-1, u"FF FF FF FF"}, {256, u"0 0 1 00"},     {0x01000000, u"1 00 00 00"},
        {1, u"0 0 0 1"},      {-256, u"FF FF FF 00"}, {0x7FFFFFFF, u"7F FF FF FF"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(valueBytes(c.value), QString::fromUtf16(c.bytes)) << c.value;
        // What the drive answers must come back as the same value when its bytes are
        // read as bytes.
        const auto command =
            parsePresetCommand(QString(u"LN_LEARN_CURRENT 1 <" + valueBytes(c.value) + u">"));
        ASSERT_TRUE(command) << c.value;
        EXPECT_EQ(command->value, c.value);
    }
}

TEST(DriveTextsTest, PresetCommandsOfThePlugInAreTaken)
{
    // The day and time may be left out, spaces around the whole text are ignored and the index may
    // have leading zeros. Each field in the brackets is a byte of its own, so <0 0 1 4> is 0x104;
    // joined digits would give 0x14.
    const struct
    {
        const char16_t *text;
        PresetCommand::Mode mode;
        int index;
        qint32 value;
    } cases[] = {
        {u"LN_RECALL 102 <0 0 0 0> 0 0:0:0:0", PresetCommand::Recall, 102, 0},
        {u"LN_LEARN_CURRENT 971 <0 0 0 1> 14 09:05:07:00", PresetCommand::LearnCurrent, 971, 1},
        {u"LN_LEARN_CURRENT 107 <0 0 0 2> 1 00:00:00:00", PresetCommand::LearnCurrent, 107, 2},
        {u"LN_LEARN_CURRENT 202 <0 0 1 F4> 31 23:59:59:00", PresetCommand::LearnCurrent, 202, 500},
        {u"LN_LEARN_CURRENT 5 <FF FF FF FF> 3 01:02:03:00", PresetCommand::LearnCurrent, 5, -1},
        {u"LN_RECALL 0102 <0 0 0 0> 0 0:0:0:0", PresetCommand::Recall, 102, 0},
        {u"LN_LEARN_CURRENT 3 <0 0 1 4>", PresetCommand::LearnCurrent, 3, 0x104},
        {u"  LN_RECALL 65535 <0 0 0 0>  ", PresetCommand::Recall, 65535, 0},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto command = parsePresetCommand(text);
        ASSERT_TRUE(command) << text.toStdString();
        EXPECT_EQ(command->mode, c.mode) << text.toStdString();
        EXPECT_EQ(command->index, c.index) << text.toStdString();
        EXPECT_EQ(command->value, c.value) << text.toStdString();
    }
}

TEST(DriveTextsTest, PresetTextsTheTypeCannotTakeAreRefused)
{
    // These sit just past the limits: three or five bytes, a byte of 100 hex, index 65536, day 32,
    // hour 24, a time of three fields. The keywords are case sensitive, and the spaces around the
    // brackets are required.
    const char16_t *cases[] = {
        u"",
        u"LN_RECALL",
        u"LN_RECALL 102",
        u"LN_RECALL 102 <0 0 0>",
        u"LN_RECALL 102 <0 0 0 0 0>",
        u"LN_RECALL 102 <0 0 0 100>",
        u"LN_RECALL 102 <0 0 0 G>",
        u"LN_RECALL 102 <0 0 0 0",
        u"LN_RECALL 102 0 0 0 0>",
        u"LN_RECALL 65536 <0 0 0 0>",
        u"LN_RECALL -1 <0 0 0 0>",
        u"LN_RECALL x <0 0 0 0>",
        u"ln_recall 102 <0 0 0 0>",
        u"LN_LEARN 102 <0 0 0 0>",
        u"LN_RECALL 102 <0 0 0 0> 32 0:0:0:0",
        u"LN_RECALL 102 <0 0 0 0> 0 24:0:0:0",
        u"LN_RECALL 102 <0 0 0 0> 0 0:0:0",
        u"LN_RECALL 102 <0 0 0 0> 0 0:0:0:0 extra",
        u"LN_RECALL 102 <0 0 0 0>0 0:0:0:0",
        u"LN_RECALL 102<0 0 0 0>",
        u"LN_RECALL 102 <0,0,0,0>",
    };
    for (const char16_t *c : cases)
        EXPECT_FALSE(parsePresetCommand(QString::fromUtf16(c)))
            << QString::fromUtf16(c).toStdString();
}

TEST(DriveTextsTest, BitWordsAreSixteenZeroOrOneFields)
{
    EXPECT_EQ(formatBitWord(0), u"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"_s);
    // Bit 0 is written first. 0x2001 has bits 0 and 13 set, so the first and the fourteenth field
    // are 1.
    EXPECT_EQ(formatBitWord(0x2001), u"1,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0"_s);
    EXPECT_EQ(parseBitWord(u"1,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0"), quint16(0x2001));
    EXPECT_EQ(parseBitWord(u" 1, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,1 "), quint16(0x8001));
    for (int bits : {0, 1, 0x8000, 0xFFFF, 0x1234})
        EXPECT_EQ(parseBitWord(formatBitWord(quint16(bits))), quint16(bits));

    // Fifteen and seventeen fields, a digit other than 0 and 1, an empty last field, spaces for
    // commas and a field of two digits.
    const char16_t *refused[] = {
        u"",
        u"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
        u"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
        u"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2",
        u"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,",
        u"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
        u"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,01",
    };
    for (const char16_t *c : refused)
        EXPECT_FALSE(parseBitWord(QString::fromUtf16(c))) << QString::fromUtf16(c).toStdString();
}

TEST(DriveTextsTest, SwitchAndStateTexts)
{
    EXPECT_EQ(parseStateText(u"ST_ON"), true);
    EXPECT_EQ(parseStateText(u"ST_OFF"), false);
    EXPECT_FALSE(parseStateText(u"st_on"));
    EXPECT_FALSE(parseStateText(u"1,1 1"));

    const auto on = parseSwitch(u"1,1 1");
    ASSERT_TRUE(on);
    EXPECT_DOUBLE_EQ(on->value, 1.1);
    EXPECT_EQ(on->state, 1);
    EXPECT_EQ(formatSwitch(*on), u"1,1 1"_s);
    EXPECT_EQ(formatSwitch(*parseSwitch(u"0,0 0")), u"0,0 0"_s);
    // A decimal point is accepted on input, but the text is written back with a comma.
    EXPECT_EQ(formatSwitch(*parseSwitch(u"100.0 1")), u"100,0 1"_s);
    // The state must be there and be 0 or 1, and the value must not be below 0 or above 100.
    for (const char16_t *c : {u"ST_ON", u"1,1", u"1,1 2", u"101 1", u"-1 0", u"a 1", u""})
        EXPECT_FALSE(parseSwitch(QString::fromUtf16(c))) << QString::fromUtf16(c).toStdString();
}

TEST(DriveTextsTest, NumbersTakeEitherDecimalSeparator)
{
    EXPECT_EQ(parseNumber(u"37.5"), 37.5);
    EXPECT_EQ(parseNumber(u"37,5"), 37.5);
    EXPECT_EQ(parseNumber(u" -2 "), -2.0);
    EXPECT_EQ(parseNumber(u"0.0"), 0.0);
    // Group separators, exponents and inner spaces are refused. 1,000.5 has two separators and so
    // is not taken as a thousand.
    for (const char16_t *c : {u"", u"-", u".", u"1.2.3", u"1,000.5", u"12a", u"1e3", u"1 2"})
        EXPECT_FALSE(parseNumber(QString::fromUtf16(c))) << QString::fromUtf16(c).toStdString();
}

TEST(DriveTextsTest, NumbersAreFormattedTheSameInEveryLocale)
{
    // A service in one locale and a client in another must read the same text.
    const QLocale before;
    for (const QLocale &locale : {QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        QLocale::setDefault(locale);
        EXPECT_EQ(formatNumber(1234.56, 1), u"1234.6"_s) << locale.name().toStdString();
        // The value rounds to zero at one decimal, and the minus sign must go with it.
        EXPECT_EQ(formatNumber(-0.04, 1), u"0.0"_s);
        EXPECT_EQ(formatNumber(2.5, 2), u"2.50"_s);
    }
    // The default locale belongs to the whole process, so later tests would otherwise run with the
    // last one set here.
    QLocale::setDefault(before);
}

} // namespace
