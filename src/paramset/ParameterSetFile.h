#pragma once

#include "Failure.h"
#include "ParameterList.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A drive's parameter values as a plain-text file: a header naming the drive, then
// one line per parameter with its number, its value and its name as a comment, then
// an end line with the count of parameter lines and a checksum of every line above
// it, so that a file cut short is told from a whole one.
//
//   format: 2
//   family: RZT
//   path: Demo/System/Drives/RZT1/Drive
//   program-id: 80:00:5E:01:00:0A:04:01
//   time: 2026-12-14 09:50:12 UTC
//   202  600  # Maximum frequency (0.1 Hz)
//   1500 ?    # Operating hours (h): no answer
//   end: 2 parameters, checksum 0f3c2a9b81d4e6a7
//
// "?" marks a parameter that could not be read. Lines starting with "#" and blank
// lines are comments. Files written before the end line was added have neither the
// format line nor the end line: they are read with a warning.
struct ParameterSetEntry
{
    int number = 0;
    // No value: the parameter could not be read when the file was written.
    std::optional<qint32> value;
    // Line of the file (from 1); 0 for a set that was not read from a file.
    int line = 0;
    // Why there is no value, written after the name.
    QString note;
};

struct ParameterSet
{
    QString family;
    QString path;
    QString programId;
    QString time;
    QList<ParameterSetEntry> entries;
    // What the reader should know about a file that was still taken.
    QStringList warnings;

    const ParameterSetEntry *find(int number) const;
};

// A file that cannot be taken as a whole: every message names its line.
class ParameterSetError : public Failure
{
public:
    explicit ParameterSetError(QStringList messages)
        : Failure(messages.join(QStringLiteral("; ")))
        , messages(std::move(messages))
    {
    }

    QStringList messages;
};

// Files larger than this are not parameter sets of a drive.
inline constexpr qint64 kMaxParameterSetBytes = 1 << 20;

// How the end line is checked.
enum class EndLineCheck {
    Required, // a file of this format must end in a matching end line
    Ignored,  // a file edited by hand, about to be written again with a new one
};

// Reads a parameter set and checks it against its family's list: every line must be
// a header line or a parameter of that family, once, with a whole 32-bit value or
// "?", and a value within its range when the parameter may be written; the end line
// must count the parameter lines and match the checksum of the lines above it.
// Throws ParameterSetError with one message per bad line ("line 7: ...").
ParameterSet ParseParameterSet(const QString &text, EndLineCheck check = EndLineCheck::Required);
// The same for a file, which must be a regular file (not a FIFO or a device); one
// that cannot be read or is too large is an error too.
ParameterSet ReadParameterSetFile(const QString &fileName,
                                  EndLineCheck check = EndLineCheck::Required);

// The file text of a set, the names taken from the family's list, with its end line.
QString FormatParameterSet(const ParameterSet &set);
