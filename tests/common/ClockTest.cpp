/*
 * Moves a VirtualClock by hand with advance() and checks which callbacks run and in what order,
 * then checks that ScopedClock swaps the current clock for the length of a scope.
 */
#include "Clock.h"
#include "TestSupport.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(VirtualClockTest, RunsCallbacksInDueOrderAndKeepsOrderForEqualTimes)
{
    VirtualClock clock;
    QStringList order;
    clock.callAfter(30, nullptr, [&] { order << QStringLiteral("c"); });
    clock.callAfter(10, nullptr, [&] { order << QStringLiteral("a"); });
    clock.callAfter(10, nullptr, [&] { order << QStringLiteral("b"); });
    // At tick 20 the two callbacks due at 10 have run in the order they were asked for; the one
    // due at 30 still waits.
    clock.advance(20);
    EXPECT_EQ(order, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    clock.advance(10);
    EXPECT_EQ(order.size(), 3);
    EXPECT_EQ(clock.tick(), 30u);
}

TEST(VirtualClockTest, CallbackScheduledFromCallbackRunsWhenDue)
{
    VirtualClock clock;
    int runs = 0;
    std::function<void()> again = [&] {
        if (++runs < 3)
            clock.callAfter(5, nullptr, again);
    };
    clock.callAfter(5, nullptr, again);
    // The runs must fall due at 5, 10 and 15 inside this single advance; the third asks for no
    // further one.
    clock.advance(100);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(clock.pendingCallbacks(), 0);
}

TEST(VirtualClockTest, DropsCallbackOfDestroyedContext)
{
    VirtualClock clock;
    bool ran = false;
    auto context = std::make_unique<QObject>();
    clock.callAfter(5, context.get(), [&] { ran = true; });
    context.reset();
    clock.advance(10);
    EXPECT_FALSE(ran);
}

TEST(VirtualClockTest, TickWrapsAt32Bits)
{
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
    VirtualClock clock(0xFFFFFFF0u);
    clock.advance(0x20);
    EXPECT_EQ(clock.tick(), 0x10u);
    EXPECT_EQ(clock.elapsed(), 0x20u);
}

TEST(ClockTest, ScopedClockInstallsAndRestores)
{
    Clock *system = &Clock::current();
    {
        VirtualClock clock;
        ScopedClock installed(clock);
        EXPECT_EQ(&Clock::current(), &clock);
    }
    EXPECT_EQ(&Clock::current(), system);
}

} // namespace
