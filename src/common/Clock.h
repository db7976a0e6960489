#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>
#include <map>

class QObject;

// The process's millisecond tick: 32 bits that wrap, like the system counter the
// plug-in was written against. Everything that waits or schedules goes through the
// current clock, so tests can swap in a virtual one and never wait in real time.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start, modulo 2^32.
    virtual quint32 tick() const = 0;

    // One turn of the waiting loop: runs pending events (and, on a virtual clock,
    // lets time move on so that what falls due runs).
    virtual void pumpEvents() = 0;

    // One turn of a wait that has `milliseconds` left: runs events as they come and
    // returns when that time is up, sleeping in between rather than spinning. The
    // caller checks the tick again (a turn may end early). By default one pumpEvents().
    virtual void waitFor(quint32 milliseconds);

    // Runs `callback` once after `milliseconds`, on the event loop. When `context`
    // is destroyed first, the callback is dropped.
    virtual void callAfter(int milliseconds, const QObject *context,
                           std::function<void()> callback) = 0;

    static Clock &current();
    // Installs `clock` as the current clock (nullptr restores the system clock).
    // The caller keeps ownership.
    static void setCurrent(Clock *clock);
};

// The real clock: QElapsedTimer for the tick, QTimer for scheduling.
class SystemClock final : public Clock
{
public:
    SystemClock();
    quint32 tick() const override;
    void pumpEvents() override;
    // An event loop that a precise timer ends: the thread sleeps until an event or
    // the timer comes.
    void waitFor(quint32 milliseconds) override;
    void callAfter(int milliseconds, const QObject *context,
                   std::function<void()> callback) override;

private:
    QElapsedTimer m_timer;
};

// A clock for tests. Time stands still until code pauses (each turn of the waiting
// loop moves it on by one millisecond) or the test advances it; callbacks that fall
// due run in order of their due time.
class VirtualClock final : public Clock
{
public:
    explicit VirtualClock(quint32 startTick = 0);
    ~VirtualClock() override;

    quint32 tick() const override { return m_tick; }
    void pumpEvents() override;
    void callAfter(int milliseconds, const QObject *context,
                   std::function<void()> callback) override;

    // Moves time on by `milliseconds`, running each callback as its time comes and
    // the Qt events it posts.
    void advance(quint32 milliseconds);
    // Runs the Qt events that are pending now, without moving time.
    void processEvents();
    // Milliseconds of virtual time that have passed since construction.
    quint64 elapsed() const { return m_elapsed; }
    int pendingCallbacks() const { return int(m_queue.size()); }

private:
    struct Entry;
    void runDue();

    quint32 m_tick;
    quint64 m_elapsed = 0;
    quint64 m_sequence = 0;
    // Keyed by (absolute due time, sequence) so equal times keep their order.
    std::map<std::pair<quint64, quint64>, Entry *> m_queue;
};

// Installs a clock for the lifetime of a scope.
class ScopedClock
{
public:
    explicit ScopedClock(Clock &clock) { Clock::setCurrent(&clock); }
    ~ScopedClock() { Clock::setCurrent(nullptr); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

// Waits `milliseconds` on the current clock while processing pending events, so
// window events, notifications and host calls run meanwhile. The thread sleeps
// between events instead of polling. 0 or less returns at once.
void Pause(qint16 milliseconds);
