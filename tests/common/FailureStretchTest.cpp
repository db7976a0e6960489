/*
 * Runs steps through a FailureStretch, which turns a PlatformError into a false result or a
 * fallback value and remembers it, so that the next step still runs.
 */
#include "PlatformError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(FailureStretchTest, GoesOnAfterAFailedStepAndKeepsTheLastError)
{
    FailureStretch stretch;
    QStringList done;
    EXPECT_TRUE(stretch.run([&] { done << QStringLiteral("1"); }));
    EXPECT_FALSE(stretch.run([&] { throw PlatformError(5, QStringLiteral("first")); }));
    EXPECT_FALSE(stretch.run(
        [&] { throw PlatformError(7, QStringLiteral("second"), QStringLiteral("src")); }));
    EXPECT_TRUE(stretch.run([&] { done << QStringLiteral("4"); }));
    // Steps 1 and 4 both ran although 2 and 3 threw between them. The successful step 4 does not
    // clear the error, so the one from step 3 is still there to read.
    EXPECT_EQ(done, (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
    ASSERT_TRUE(stretch.hasError());
    EXPECT_EQ(stretch.lastErrorNumber(), 7);
    EXPECT_EQ(stretch.lastError()->description(), QStringLiteral("second"));
    EXPECT_EQ(stretch.lastError()->source(), QStringLiteral("src"));
    stretch.clearError();
    EXPECT_EQ(stretch.lastErrorNumber(), 0);
}

TEST(FailureStretchTest, ValueFallsBackOnFailure)
{
    FailureStretch stretch;
    EXPECT_EQ(stretch.value([] { return 3; }, -1), 3);
    EXPECT_FALSE(stretch.hasError());
    EXPECT_EQ(stretch.value([]() -> int { throw PlatformError(1, QStringLiteral("x")); }, -1), -1);
    EXPECT_TRUE(stretch.hasError());
}

TEST(FailureStretchTest, OtherExceptionsAreNotSwallowed)
{
    FailureStretch stretch;
    // A standard exception is no PlatformError and has to pass through, so a programming error is
    // not mistaken for a failed step.
    EXPECT_THROW(stretch.run([] { throw std::out_of_range("bug"); }), std::out_of_range);
}

} // namespace
