#pragma once

#include <functional>

class QObject;

// Ctrl+C (SIGINT) and a polite kill (SIGTERM) as an event: `interrupted` runs on the
// event loop of `context`'s thread, so a program can end what it does cleanly. Once
// per process.
void onInterrupt(QObject *context, std::function<void()> interrupted);
