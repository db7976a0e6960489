#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a trace can record of a drive: an output variable under one name for both
// families, with its unit, or one of the six status words.
struct TraceChannel
{
    // The name on the command line and in the column's title ("speed").
    QString key;
    // "%", "A", ...; "word" for a status word.
    QString unit;
    QString rztVariable;
    // Empty when a QX drive has no such variable.
    QString qxVariable;
    // Status word 0..5 (as the drive window numbers them), -1 for a number.
    int word = -1;

    bool isWord() const { return word >= 0; }
    QString variable(bool qx) const { return qx ? qxVariable : rztVariable; }
    // "speed (%)": the column's title in a trace's header.
    QString column() const { return key + QStringLiteral(" (") + unit + u')'; }
};

// The channels, and the names of the status words' bits.
namespace TraceChannels {

const QList<TraceChannel> &all();
// What `record` takes when no --vars are given: speed, current and the status,
// alarm and warning words.
QStringList defaultKeys();
// A channel by its key or by either family's variable name; nullptr when none.
const TraceChannel *find(QStringView name);
// A channel by its column title; nullptr when none.
const TraceChannel *fromColumn(QStringView column);

// How an event names a status word: "Alarm word".
QString wordLabel(int word);
// The drive window's name of a bit, "bit N" where the window has none.
QString bitName(int word, int bit);

// A status bit as `--until-event` and `--bit` name it: its name ("Over Current", any
// word with a bit of that name), or a word and a bit ("alarm:Over Current",
// "alarm:8"), the word by its key, its label or a variable name; case does not matter.
struct BitSpec
{
    // -1: any word.
    int word = -1;
    // -1: any bit of that name.
    int bit = -1;
    QString name;
    bool matches(int word, int bit) const;
    // The set (word, bit) pairs as a person reads them.
    QString describe() const;
};
// Throws Refused with the reason when `text` names no bit.
BitSpec parseBitSpec(const QString &text);

} // namespace TraceChannels
