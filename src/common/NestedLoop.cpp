#include "NestedLoop.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

namespace {

struct WaitingWork
{
    QPointer<const QObject> context;
    bool hadContext = false;
    std::function<void()> work;
};

int g_depth = 0;
bool g_flushQueued = false;
std::vector<WaitingWork> g_waiting;

void runWaiting();

// The waits have all returned, but the method that ran the last one is still on the
// stack: run the work on a later turn of the event loop.
void queueFlush()
{
    if (g_flushQueued || g_waiting.empty() || !QCoreApplication::instance())
        return;
    g_flushQueued = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), runWaiting, Qt::QueuedConnection);
}

void runWaiting()
{
    g_flushQueued = false;
    // Picked up by a wait that started meanwhile: that wait's return queues it again.
    if (g_depth > 0)
        return;
    std::vector<WaitingWork> due;
    due.swap(g_waiting);
    for (WaitingWork &entry : due) {
        if (entry.hadContext && !entry.context)
            continue;
        entry.work();
    }
}

} // namespace

NestedLoop::NestedLoop()
{
    ++g_depth;
}

NestedLoop::~NestedLoop()
{
    if (--g_depth == 0)
        queueFlush();
}

int NestedLoop::depth()
{
    return g_depth;
}

void NestedLoop::whenUnwound(const QObject *context, std::function<void()> work)
{
    if (!work)
        return;
    if (g_depth == 0) {
        work();
        return;
    }
    g_waiting.push_back({context, context != nullptr, std::move(work)});
}

bool NestedLoop::hasWaitingWork()
{
    return !g_waiting.empty();
}
