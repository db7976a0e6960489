#include "TestSupport.h"

#include "ChartTime.h"
#include "DeviceStatus.h"
#include "PlatformError.h"
#include "StatusWord.h"
#include "TextHelpers.h"
#include "UiTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The walk of a status word as the token splitter does it, one token at a time.
quint16 decodedByNextToken(const QString &text)
{
    const QString separator(StatusWordSeparator(text));
    QString rest = text;
    quint16 bits = 0;
    for (int b = 0; b < 16; ++b) {
        if (NextToken(rest, separator, rest) != QStringLiteral("0"))
            bits |= quint16(1u << b);
    }
    return bits;
}

TEST(StatusWordTest, DecodesTokensWithEitherSeparator)
{
    const struct
    {
        const char *text;
        quint16 bits;
        QChar separator;
        // Exactly sixteen tokens.
        bool whole;
    } cases[] = {
        // The fourteenth token set: bit 13.
        {"0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0", 0x2000, u',', true},
        {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", 0x0000, u' ', true},
        {"0,0,0,1,0,0,0,1,0,0,0,0,0,0,0,0", 0x0088, u',', true},
        // Blanks after a comma belong to the rest, which is trimmed; before it they
        // belong to the token, which is then not exactly "0".
        {"0, 0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0", 0x0000, u',', true},
        {"0 ,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", 0x0001, u',', true},
        // Several blanks count as one separator.
        {"0   0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", 0x0000, u' ', true},
        // Fewer than sixteen tokens: the missing ones are empty, so set.
        {"0,0,0", 0xFFF8, u',', false},
        {"", 0xFFFF, u' ', false},
        // More than sixteen: the rest is ignored.
        {"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1", 0x0000, u',', false},
        {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 x", 0x8000, u' ', false},
        // Nothing but blanks after the only comma: the separator is the blank.
        {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0,  ", 0x8000, u' ', true},
        // Anything but "0" is set, "00" and "1" alike.
        {"00,1,x,0,0,0,0,0,0,0,0,0,0,0,0,0", 0x0007, u',', true},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(StatusWordSeparator(text), c.separator) << c.text;
        EXPECT_EQ(DecodeStatusWord(text), c.bits) << c.text;
        EXPECT_EQ(DecodeStatusWord(text), decodedByNextToken(text)) << c.text;
        EXPECT_EQ(IsWholeStatusWord(text), c.whole) << c.text;
    }
}

TEST(StatusWordTest, LowestSetBitAndRoutes)
{
    EXPECT_EQ(LowestSetBit(0), -1);
    EXPECT_EQ(LowestSetBit(0x0088), 3);
    EXPECT_EQ(LowestSetBit(0x8000), 15);

    const struct
    {
        qint32 tag;
        UpdateRoute::Kind kind;
        int list;
    } routes[] = {
        {600, UpdateRoute::Kind::StatusWord, 0}, {605, UpdateRoute::Kind::StatusWord, 5},
        {606, UpdateRoute::Kind::Speed, -1},     {650, UpdateRoute::Kind::Optional, -1},
        {599, UpdateRoute::Kind::None, -1},      {607, UpdateRoute::Kind::None, -1},
        {0, UpdateRoute::Kind::None, -1},        {-600, UpdateRoute::Kind::None, -1},
    };
    for (const auto &r : routes) {
        const UpdateRoute route = RouteUpdate(r.tag);
        EXPECT_EQ(route.kind, r.kind) << r.tag;
        EXPECT_EQ(route.list, r.list) << r.tag;
    }
}

TEST(StatusWordTest, ReadoutValuesRoundHalvesToEven)
{
    const struct
    {
        double value;
        qint32 rounded;
    } cases[] = {{47.5, 48}, {46.5, 46},  {-46.5, -46}, {-47.5, -48}, {0.5, 0},
                 {1.5, 2},   {2.4999, 2}, {2.5001, 3},  {-0.4, 0},    {2147483647.0, 2147483647}};
    for (const auto &c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
    EXPECT_FALSE(RoundHalfEven(2147483647.5).has_value());
    EXPECT_FALSE(RoundHalfEven(-2147483649.0).has_value());
    EXPECT_FALSE(RoundHalfEven(1e300).has_value());
    EXPECT_FALSE(RoundHalfEven(std::nan("")).has_value());

    EXPECT_EQ(ReadoutValue(QStringLiteral("47.5")), 47.5);
    EXPECT_EQ(ReadoutValue(QStringLiteral("-12")), -12.0);
    for (const char *bad : {"", "abc", "1,2,3", "nan", "inf", "1e999"})
        EXPECT_FALSE(ReadoutValue(QString::fromLatin1(bad)).has_value()) << bad;

    // The network's numbers have a decimal point whatever the user's locale; one with
    // the user's separator is taken too, and "." is never read as a thousands group.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ReadoutValue(QStringLiteral("47,5")), 47.5);
    EXPECT_EQ(ReadoutValue(QStringLiteral("47.5")), 47.5);
    EXPECT_EQ(ReadoutValue(QStringLiteral("1.234")), 1.234);
    QLocale::setDefault(before);
}

TEST(ChartTimeTest, SecondsAreTheAbsoluteSignedDifference)
{
    EXPECT_DOUBLE_EQ(ChartSeconds(1000, 3500), 2.5);
    EXPECT_DOUBLE_EQ(ChartSeconds(3500, 1000), 2.5);
    const qint32 max = std::numeric_limits<qint32>::max();
    const qint32 min = std::numeric_limits<qint32>::min();
    EXPECT_DOUBLE_EQ(ChartSeconds(-1500, 500), 2.0);
    EXPECT_DOUBLE_EQ(ChartSeconds(0, max), max / 1000.0);
    EXPECT_DOUBLE_EQ(ChartSeconds(-1, max - 1), max / 1000.0);
    // A difference beyond 32 bits (also across the tick's sign change) and one whose
    // absolute value does not fit overflow.
    for (const auto &[start, now] :
         {std::pair{min, max}, std::pair{max, min}, std::pair{max - 499, min + 500},
          std::pair{0, min}, std::pair{-1, max}}) {
        try {
            ChartSeconds(start, now);
            ADD_FAILURE() << start << " " << now;
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.number(), 6);
            EXPECT_EQ(error.description(), QStringLiteral("Overflow"));
        }
    }

    EXPECT_EQ(ChartSlotIndex(32767), 32767);
    EXPECT_THROW(ChartSlotIndex(32768), PlatformError);
}

TEST(DeviceStatusTest, StateTextsAndVerdicts)
{
    const struct
    {
        qint16 code;
        const char *text;
        bool online;
    } states[] = {{2, "Unconfigured", false},
                  {3, "App'less", false},
                  {4, "Cnfg Online", true},
                  {6, "Cnfg Offline", false},
                  {12, "Soft Offline", false},
                  {140, "Cnfg Bypass", false},
                  {5, "?", false},
                  {0, "?", false},
                  {-4, "?", false}};
    for (const auto &s : states) {
        EXPECT_EQ(DeviceStateText(s.code), QString::fromLatin1(s.text)) << s.code;
        EXPECT_EQ(IsOnlineState(s.code), s.online) << s.code;
    }

    EXPECT_EQ(TestVerdictText(0), QStringLiteral("The device passed all applicable tests."));
    EXPECT_TRUE(TestVerdictText(15).startsWith(QStringLiteral("The Tarvos Server was able")));
    // 16 has no text; 50 and -600 would name other texts (750 "Offnet", 100
    // "Version") and must fail the same way.
    for (qint16 code : {qint16(16), qint16(50), qint16(-600), qint16(32767)}) {
        try {
            TestVerdictText(code);
            ADD_FAILURE() << code;
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.description(),
                      QStringLiteral("Resource with identifier '%1' not found").arg(700 + code));
        }
    }
}

} // namespace
