#pragma once

#include <QString>

// The texts of the preset protocol on nviParamCmd / nvoParamResp and the conversion
// between a parameter's value and its four value bytes. Plain functions, no widgets:
// the drive window and the command-line tools share them.
//
// Failures throw PlatformError with one of the numbers below.
namespace PresetCodec {
// The value does not fit the 32-bit signed range.
constexpr qint32 kOverflow = 6;
// The value bytes of an answer cannot be cut or read as one hexadecimal number.
constexpr qint32 kBadValueBytes = 13;
} // namespace PresetCodec

// "LN_RECALL <index> <0 0 0 0> 0 0:0:0:0"
QString PresetReadCommand(const QString &index);
// "LN_LEARN_CURRENT <index> <bytes> <stamp>"; throws on overflow of the value.
QString PresetWriteCommand(const QString &index, const QString &value, const QString &stamp);
// The store into non-volatile memory: parameter 971, value 1.
QString PresetStoreCommand(const QString &stamp);

// Four value bytes of the leading number of `value`: "500" gives "0 0 1 F4",
// "-1" "FF FF FF FF". Decimal numbers may carry a sign and a decimal point and are
// rounded half to even; "&H" and "&O" introduce hexadecimal and octal numbers; blanks,
// tabs and line feeds inside the number are skipped; a text without a leading number
// gives 0. Throws PlatformError (kOverflow) outside the 32-bit signed range, also for
// "&H" and "&O" numbers ("&HFFFFFFFF" overflows; it is not read as -1).
QString ValueToBytes(const QString &value);

// True when `value` begins with a number as ValueToBytes reads it (blanks, tabs and
// line feeds skipped): a sign and digits with an optional decimal point, or "&H"/"&O"
// with at least one digit of the base. "", "abc", "-" and "&H" hold none, and would go
// out as 0.
bool HasLeadingNumber(const QString &value);

// The value of a value-bytes text as decimal text. The text is cut at its first three
// blanks and the four parts are joined and read as one hexadecimal number, so every
// byte after the first needs two digits ("0 0 1 F4" gives 500, "0 0 1 4" gives 20).
// The number is read as 32 bits in two's complement, the form the writer produces:
// "FF FF FF FF" gives -1 and "0 0 80 00" 32768. Throws PlatformError (kBadValueBytes)
// when a blank is missing, a digit is not hexadecimal or the number needs more than
// 32 bits.
QString BytesToValue(const QString &bytes);

// The value in an answer of the drive: "" when the answer's index field is not
// exactly `index` (an answer to another request); the decimal value otherwise.
// Throws PlatformError when the answer holds no value bytes that can be read.
QString ParsePresetResponse(const QString &answer, const QString &index);
