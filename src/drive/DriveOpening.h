#pragma once

#include "DriveContext.h"

// Opening the drive context for a functional block: the block, its device, the drive
// model and the device's two option records. Each step after the block is taken
// stands alone: a step that fails is skipped and its field keeps what it held.
void OpenDriveObjects(DriveContext &context, const Ref<FendixObject> &block);

// The template index for a device's program id: the last slot of the command table
// whose program id is the same text, or `current` when none is.
qint16 MatchTemplateIndex(const QString &programId, qint16 current);

// Whether a template index is one of the QX family's.
bool IsQXTemplate(qint16 templateIndex);

// The names of the device's option records that every opened drive has.
inline const char16_t *const kDeviceRecordKeys[] = {u"SINGLE_MOTOR", u"USE_FILTER"};
