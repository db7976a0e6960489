/*
 * Checks the token splitter against a table of cases, the time stamp against fixed dates and a
 * pattern, and Pause on a VirtualClock. ScopedClock makes that clock the current one, so the
 * length of a wait can be read back exactly from elapsed().
 */
#include "TextHelpers.h"
#include "Clock.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// One call of NextToken: the text and separator to pass in, then the token and the rest that must
// come out.
struct TokenCase
{
    const char16_t *text;
    const char16_t *separator;
    const char16_t *token;
    const char16_t *rest;
};

class NextTokenTest : public ::testing::TestWithParam<TokenCase>
{
};

TEST_P(NextTokenTest, SplitsAtFirstSeparator)
{
    const TokenCase &c = GetParam();
    // Old content in the output shows whether the call really clears it when nothing follows the
    // token, as for "c".
    QString rest = QStringLiteral("stale");
    const QString token =
        NextToken(QString::fromUtf16(c.text), QString::fromUtf16(c.separator), rest);
    EXPECT_EQ(token, QString::fromUtf16(c.token));
    EXPECT_EQ(rest, QString::fromUtf16(c.rest));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextTokenTest,
    ::testing::Values(TokenCase{u"a/b/c", u"/", u"a", u"b/c"}, TokenCase{u"c", u"/", u"c", u""},
                      TokenCase{u"", u"/", u"", u""}, TokenCase{u"/b", u"/", u"", u"b"},
                      // Blanks after a blank separator collapse into it.
                      TokenCase{u"12  34", u" ", u"12", u"34"},
                      // The token keeps its trailing blank; the rest is trimmed.
                      TokenCase{u"Sys / Dev", u"/", u"Sys ", u"Dev"},
                      TokenCase{u"a/  b  ", u"/", u"a", u"b"},
                      // Exact comparison: no case folding of the separator.
                      TokenCase{u"aXbxc", u"x", u"aXb", u"c"},
                      // Only blanks are trimmed, not tabs.
                      TokenCase{u"a,\tb ", u",", u"a", u"\tb"}));

TEST(NextTokenTest, RestMayAliasText)
{
    QString list = QStringLiteral("1, 2, 3");
    QStringList tokens;
    // The same string is input and output: "1, 2, 3" becomes "2, 3", then "3", then empty, which
    // ends the loop. Overwriting the rest before the token has been taken from the text would
    // break this.
    while (!list.isEmpty())
        tokens << NextToken(list, QStringLiteral(","), list);
    EXPECT_EQ(tokens, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

TEST(NowStampTest, FormatsDayWithoutLeadingZeroAndZeroMilliseconds)
{
    EXPECT_EQ(NowStamp(QDateTime(QDate(2026, 1, 5), QTime(9, 7, 3))),
              QStringLiteral("5 09:07:03:00"));
    // The 999 milliseconds are dropped, not rounded: rounding up would carry 23:59:59 into the
    // next day.
    EXPECT_EQ(NowStamp(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999))),
              QStringLiteral("31 23:59:59:00"));
    EXPECT_EQ(NowStamp(QDateTime(QDate(2026, 3, 1), QTime(0, 0, 0))),
              QStringLiteral("1 00:00:00:00"));
}

TEST(NowStampTest, CurrentStampHasTheShape)
{
    const QString stamp = NowStamp();
    // The value depends on the moment of the call, so only its form can be checked.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[1-9][0-9]? [0-2][0-9]:[0-5][0-9]:[0-5][0-9]:00$"))
            .match(stamp)
            .hasMatch())
        << stamp.toStdString();
}

class PauseTest : public ::testing::TestWithParam<quint32>
{
};

// The counter passes 2^31 (sign change) or wraps to 0 in the middle of the wait.
TEST_P(PauseTest, EndsAfterTheRequestedTimeAcrossTheCounterWrap)
{
    VirtualClock clock(GetParam());
    ScopedClock installed(clock);
    Pause(100);
    EXPECT_EQ(clock.elapsed(), 100u);
}

// A start 40 below a limit crosses it with the 41st tick of the 100: 0x7FFFFFFF to 0x80000000, or
// 0xFFFFFFFF to 0. The last start wraps with its first tick.
INSTANTIATE_TEST_SUITE_P(StartTicks, PauseTest,
                         ::testing::Values(0u, 0x7FFFFFFFu - 40u, 0xFFFFFFFFu - 40u, 0xFFFFFFFFu));

TEST(PauseTest, ZeroOrNegativeReturnsAtOnce)
{
    VirtualClock clock;
    ScopedClock installed(clock);
    Pause(0);
    Pause(-5);
    EXPECT_EQ(clock.elapsed(), 0u);
}

TEST(PauseTest, RunsEventsAndDueCallbacksWhileWaiting)
{
    VirtualClock clock;
    ScopedClock installed(clock);
    bool posted = false;
    bool due = false;
    bool late = false;
    // A zero timer needs Qt's event loop and not the virtual clock, so it shows that Pause
    // processes events. The callback at 60 falls inside the wait, the one at 500 behind it.
    QTimer::singleShot(0, [&] { posted = true; });
    clock.callAfter(60, nullptr, [&] { due = true; });
    clock.callAfter(500, nullptr, [&] { late = true; });
    Pause(100);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(due);
    EXPECT_FALSE(late);
}

} // namespace
