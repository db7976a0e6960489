#pragma once

#include <functional>

class QObject;

// Marks a wait that runs the event loop from inside a handler: a pause, a modal box,
// a host call that lets messages run, the converter wait. While one runs, the methods
// under it are still on the stack, so work that would pull their window away (ending
// the plug-in) waits until the last such wait has returned.
class NestedLoop
{
public:
    NestedLoop();
    ~NestedLoop();
    NestedLoop(const NestedLoop &) = delete;
    NestedLoop &operator=(const NestedLoop &) = delete;

    // How many marked waits are running now.
    static int depth();

    // Runs `work` at once when no marked wait is running; otherwise from the event loop
    // once the last one has returned and the stack under it has unwound. Dropped when
    // `context` is destroyed first.
    static void whenUnwound(const QObject *context, std::function<void()> work);
    // Whether work is waiting for the waits to return (the plug-in is ending).
    static bool hasWaitingWork();
};
