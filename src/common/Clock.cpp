/*
 * Supplies the time that waits and scheduled callbacks run on, real or virtual. Pause calls the
 * current clock's waitFor until enough ticks have passed: the system clock sleeps in an event loop
 * there, while the virtual one steps a millisecond and runs what falls due. The current clock is a
 * plain pointer without a lock, so it must outlive its installation.
 */
#include "Clock.h"

#include "NestedLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <limits>
#include <memory>

namespace {
Clock *g_current = nullptr;
} // namespace

Clock &Clock::current()
{
    if (g_current)
        return *g_current;
    static SystemClock systemClock;
    return systemClock;
}

void Clock::setCurrent(Clock *clock)
{
    g_current = clock;
}

SystemClock::SystemClock()
{
    m_timer.start();
}

quint32 SystemClock::tick() const
{
    // Monotonic milliseconds, cut to 32 bits as the platform's counter is.
    return quint32(quint64(m_timer.elapsed()));
}

void Clock::waitFor(quint32)
{
    pumpEvents();
}

void SystemClock::pumpEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void SystemClock::waitFor(quint32 milliseconds)
{
    if (!QCoreApplication::instance() || milliseconds == 0) {
        pumpEvents();
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Clamped, since a larger unsigned value would turn negative as an int; ending early is
    // allowed by waitFor's contract.
    timer.start(int(qMin<quint32>(milliseconds, quint32(std::numeric_limits<int>::max()))));
    loop.exec();
}

void SystemClock::callAfter(int milliseconds, const QObject *context,
                            std::function<void()> callback)
{
    QTimer::singleShot(qMax(0, milliseconds), context, std::move(callback));
}

struct VirtualClock::Entry
{
    QPointer<const QObject> context;
    // Tells a callback given no context, which still runs, from one whose context was destroyed;
    // the QPointer is null in both cases.
    bool hasContext = false;
    std::function<void()> callback;
};

VirtualClock::VirtualClock(quint32 startTick)
    : m_tick(startTick)
{
}

VirtualClock::~VirtualClock()
{
    for (auto &item : m_queue)
        delete item.second;
}

void VirtualClock::callAfter(int milliseconds, const QObject *context,
                             std::function<void()> callback)
{
    auto *entry =
        new Entry{QPointer<const QObject>(context), context != nullptr, std::move(callback)};
    m_queue.emplace(std::make_pair(m_elapsed + quint64(qMax(0, milliseconds)), m_sequence++),
                    entry);
}

void VirtualClock::processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void VirtualClock::runDue()
{
    while (!m_queue.empty() && m_queue.begin()->first.first <= m_elapsed) {
        // Owned here, so a callback that throws does not leak its entry.
        const std::unique_ptr<Entry> entry(m_queue.begin()->second);
        // Removed before the call, because a callback that pauses reenters this loop and would
        // otherwise run the same entry again.
        m_queue.erase(m_queue.begin());
        if (!entry->hasContext || entry->context)
            entry->callback();
        processEvents();
    }
}

void VirtualClock::advance(quint32 milliseconds)
{
    processEvents();
    runDue();
    // Fixed up front: time that a callback spends in a nested advance counts toward this end
    // instead of being added to it.
    const quint64 end = m_elapsed + milliseconds;
    while (m_elapsed < end) {
        quint64 next = end;
        if (!m_queue.empty())
            next = qMin(next, qMax(m_queue.begin()->first.first, m_elapsed + 1));
        // From elapsed 100, advance(50) with an entry due at 120 steps by 20, runs it, then steps
        // by 30 to 150.
        m_tick += quint32(next - m_elapsed);
        m_elapsed = next;
        runDue();
    }
}

void VirtualClock::pumpEvents()
{
    advance(1);
}

void Pause(qint16 milliseconds)
{
    if (milliseconds <= 0)
        return;
    Clock &clock = Clock::current();
    const quint32 start = clock.tick();
    // Raises the nesting depth, so work given to NestedLoop::whenUnwound is held until the waits
    // have returned.
    const NestedLoop waiting;
    // Unsigned subtraction gives the elapsed time modulo 2^32, so a wrap of the
    // counter does not end or stretch the wait.
    for (quint32 elapsed = 0; (elapsed = quint32(clock.tick() - start)) < quint32(milliseconds);)
        clock.waitFor(quint32(milliseconds) - elapsed);
}
