#pragma once

#include "ParameterList.h"

#include <QString>

#include <optional>

// What a typed value of a parameter comes to before anything is sent: the value, or
// why it is refused (the parameter's range named).
struct ValueCheck
{
    std::optional<qint32> value;
    QString refusal;
};

// Checks `text` typed for `parameter`: a whole number within the range of a parameter
// that may be written.
ValueCheck CheckValue(const DriveParameter &parameter, const QString &text);

// "10 to 4000 (0.1 Hz)", or "0 to 5" for a parameter without unit.
QString RangeText(const DriveParameter &parameter);
