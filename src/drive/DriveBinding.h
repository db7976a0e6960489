#pragma once

#include "DriveContext.h"

class QWidget;

// Binds the drive's network variables into the context's handles by the drive
// family, in the family's order, switching the Boolean option on for each bit word.
// Handles left from an earlier drive are let go first, so none of them can point at
// another drive. The first failure ends the binding: a message box titled
// "SetBrontellNvs" shows it, the handles bound before it stay, and the result is
// false. Reads, writes and logs nothing.
bool SetBrontellNvs(DriveContext &context, QWidget *parent = nullptr);

// The positions that the speed knob and the start/stop switch take from the drive.
struct DriveStartValues
{
    double knobPosition = 0.0;
    bool switchOn = false;
};

// Reads nviRefPcnt (a number with the user's decimal separator) and nviStartStop
// (off only for "ST_OFF" and "0,0 0") through the family rule. Throws PlatformError
// when a variable cannot be found or read, or the reference is not a number.
DriveStartValues ReadStartValues(const DriveContext &context);
