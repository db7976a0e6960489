#include "Interrupts.h"

#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// Only a write is safe in a signal handler; the notifier reads it on the event loop.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void onInterrupt(QObject *context, std::function<void()> interrupted)
{
    if (g_signalPipe[0] >= 0 || ::pipe(g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [interrupted = std::move(interrupted)] {
                         char byte = 0;
                         [[maybe_unused]] const auto bytes = ::read(g_signalPipe[0], &byte, 1);
                         interrupted();
                     });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}
