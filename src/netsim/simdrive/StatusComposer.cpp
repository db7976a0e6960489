#include "StatusComposer.h"

namespace {
constexpr quint16 bit(int n)
{
    return quint16(1u << n);
}
} // namespace

std::array<quint16, 6> composeStatusWords(const DriveConditions &drive)
{
    const bool alarm = drive.alarm != 0;
    // QX has no second warning word: its adaptation shows in the words it has, as the
    // motor energised ("Running") while it runs and a warning until the fault reset
    // when it is done.
    const bool shownRunning = drive.running || (drive.qx && drive.adapting);
    const bool shownWarning = drive.warnings != 0 || (drive.qx && drive.adaptationDone);

    quint16 drvStatus = 0;
    if (shownRunning)
        drvStatus |= bit(13);
    if (shownWarning)
        drvStatus |= bit(14);
    if (alarm)
        drvStatus |= bit(15);

    quint16 status = bit(0) | bit(9); // control ready, auto mode
    if (!alarm && !drive.adaptationDone)
        status |= bit(1);
    if (drive.interlockClosed)
        status |= bit(2);
    if (alarm)
        status |= bit(3);
    if (shownWarning)
        status |= bit(7);
    if (drive.atReference)
        status |= bit(8);
    if (drive.running && drive.inFrequencyBand)
        status |= bit(10);
    if (shownRunning)
        status |= bit(11);
    if (drive.warnings & (bit(10) | bit(11) | bit(12) | bit(13)))
        status |= bit(13);
    if (drive.warnings & (bit(5) | bit(6)))
        status |= bit(14);
    if (drive.warnings & (bit(7) | bit(8) | bit(9)))
        status |= bit(15);

    quint16 warning2 = 0;
    if (drive.adaptationDone)
        warning2 |= bit(4);
    if (drive.adapting)
        warning2 |= bit(5);
    if (drive.ramping && drive.running)
        warning2 |= bit(7);
    if (drive.reversing)
        warning2 |= bit(8);
    if (drive.atReference)
        warning2 |= bit(9);
    if (drive.running)
        warning2 |= bit(10);
    if (drive.requested)
        warning2 |= bit(14);
    if (drive.requested && !drive.permitted)
        warning2 |= bit(15);

    return {drvStatus, status, drive.alarm, drive.warnings, warning2, drive.inputs};
}
