#pragma once

#include <QtGlobal>

#include <array>

// What the status words report, as the drive's state gives it.
struct DriveConditions
{
    bool qx = false; // QX has no second warning word
    bool running = false;
    bool adapting = false;
    bool adaptationDone = false;
    bool requested = false; // a start is given
    bool permitted = false; // the drive may run
    bool atReference = false;
    bool ramping = false;
    bool reversing = false;
    bool inFrequencyBand = false; // between the minimum and maximum frequency
    bool interlockClosed = false;
    quint16 alarm = 0;
    quint16 warnings = 0; // the first warning word, outside conditions included
    quint16 inputs = 0;
};

// The six bit words in the order of the drive window's status lists: drive status,
// status word, alarm word, first and second warning word, digital inputs.
std::array<quint16, 6> composeStatusWords(const DriveConditions &drive);
