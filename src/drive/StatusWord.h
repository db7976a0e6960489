#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Decoding of what the monitored variables report: the six status words' texts, the
// update tags that route a report to its display, and the numbers of the read-outs.
// Plain functions, so the update path can be tested and measured without widgets.

// The update tags that the drive window gives the monitored variables.
namespace UpdateTag {
constexpr qint32 kDrvStatus = 600; // status list 0; lists 1..5 follow at 601..605
constexpr qint32 kLastStatusWord = 605;
constexpr qint32 kOutputPcnt = 606;
constexpr qint32 kOptional = 650;
constexpr qint32 kOff = 0;
} // namespace UpdateTag

// Where an update goes, by its tag.
struct UpdateRoute
{
    enum class Kind { None, StatusWord, Speed, Optional };
    Kind kind = Kind::None;
    int list = -1; // status list 0..5 for Kind::StatusWord
};
UpdateRoute RouteUpdate(qint32 tag);

// The separator of a status-word text: "," when anything but blanks follows the
// first comma, otherwise " ".
QChar StatusWordSeparator(QStringView valueText);

// The sixteen bits of a status-word text, bit b in bit b of the result. The text is
// walked as NextToken walks a list (the rest after each separator trimmed of blanks);
// a token that is exactly "0" is a clear bit, any other token, an empty one included,
// a set bit. Tokens after the sixteenth are ignored. Allocates nothing.
quint16 DecodeStatusWord(QStringView valueText);

// Whether the text holds a whole status word: sixteen tokens, separated as
// DecodeStatusWord separates them.
bool IsWholeStatusWord(QStringView valueText);

// Bits of the drive's status word nvoDrvStatus.
namespace DriveStatusBit {
constexpr int kRunning = 13; // set while the output modulates
} // namespace DriveStatusBit

// The lowest set bit (0..15), or -1 when none is set.
int LowestSetBit(quint16 bits);

// A read-out value: the formatted text as a number, in the user's locale or else
// with a decimal point; nothing when it is not a finite number.
std::optional<double> ReadoutValue(const QString &valueText);

// Rounds to a whole 32-bit number, halves to the even neighbour (47.5 gives 48, 46.5
// gives 46); nothing when the result does not fit in 32 bits.
std::optional<qint32> RoundHalfEven(double value);
