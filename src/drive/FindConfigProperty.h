#pragma once

#include "PlatformObjects.h"

#include <QString>

class Prompt;

// Finds one configuration property of a drive by a locator:
//   "C:<a>:<b>"          in the device interface's properties
//   "F:<n>/C:<a>:<b>"    in those of functional block number n of the interface
//   "N:<n>/C:<a>:<b>"    in those of variable number n of the block `block`
// A property matches when its two type numbers, written "<a>:<b>", give the same text.
//
// Each platform step that fails asks the operator (description, a blank and the
// number; Abort, Retry, Ignore): Retry runs the step again, Ignore goes on without
// what the step was to produce, Abort ends the lookup. Returns null when nothing
// matched or the lookup was aborted.
Ref<ConfigProperty> FindConfigProperty(const QString &locator, const Ref<AppDevice> &device,
                                       const Ref<FendixObject> &block, Prompt &prompt);
