#include "NestedLoop.h"
#include "Clock.h"
#include "TestSupport.h"
#include "TextHelpers.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Work asked for inside a pause runs neither in it nor in a later pause of the same
// method, only once the method has returned to the outermost loop; work whose context
// went meanwhile is dropped.
TEST(NestedLoopTest, WorkAskedInsideAPauseWaitsForTheOutermostLoop)
{
    VirtualClock clock;
    ScopedClock scoped(clock);
    QStringList order;
    auto context = std::make_unique<QObject>();
    clock.callAfter(10, nullptr, [&] {
        NestedLoop::whenUnwound(nullptr, [&] { order << QStringLiteral("work"); });
        NestedLoop::whenUnwound(context.get(), [&] { order << QStringLiteral("dropped"); });
        order << QStringLiteral("asked");
    });

    // A method with two pauses: the second one turns the event loop after the first has
    // returned, when the work is already queued.
    Pause(100);
    order << QStringLiteral("between pauses");
    Pause(100);
    order << QStringLiteral("method returns");
    context.reset();
    EXPECT_EQ(NestedLoop::depth(), 0);
    EXPECT_TRUE(NestedLoop::hasWaitingWork());

    clock.processEvents();
    EXPECT_EQ(order, (QStringList{QStringLiteral("asked"), QStringLiteral("between pauses"),
                                  QStringLiteral("method returns"), QStringLiteral("work")}));
    EXPECT_FALSE(NestedLoop::hasWaitingWork());

    // With nothing nested, work runs at once.
    NestedLoop::whenUnwound(nullptr, [&] { order << QStringLiteral("at once"); });
    EXPECT_EQ(order.last(), QStringLiteral("at once"));
}

} // namespace
