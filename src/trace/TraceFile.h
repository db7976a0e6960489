#pragma once

#include "Failure.h"
#include "TraceChannels.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>

// The trace file: CSV as spreadsheets and pandas read it. The first line names the
// columns, with their units: "time (s),UTC,drive,speed (%),...,event". Each later line
// is one moment of one drive: the values that it reported then (other cells empty),
// or one event (a status bit set or cleared) in the last column; the last line tells
// when and why the recording ended (no drive, "Recording ended: ..."). Lines are written
// whole, so a file whose writer was killed reads up to its last whole line.
namespace TraceFile {

inline constexpr char kTimeColumn[] = "time (s)";
inline constexpr char kClockColumn[] = "UTC";
inline constexpr char kDriveColumn[] = "drive";
inline constexpr char kEventColumn[] = "event";

QString header(const QList<const TraceChannel *> &channels);

// A field as CSV writes it: quoted when it holds a separator or a quote, line ends
// made blanks.
QByteArray field(const QString &text);

} // namespace TraceFile

// Writes a trace as it is recorded. Lines collect in a buffer that goes to the file
// when it fills and on flush(); a moment's values of one drive share a line.
class TraceWriter
{
public:
    TraceWriter(const QList<const TraceChannel *> &channels, const QDateTime &startUtc);
    ~TraceWriter();

    // Opens `path` ("-" for the standard output) and writes the header; false with
    // error() when it cannot. An existing file is written over: whether it may be is
    // the caller's to decide, before anything else is done.
    bool open(const QString &path);
    // The value of channel `column` (its index in the header's channels); `drive` is
    // the drive's field as TraceFile::field() gives it.
    void value(qint64 ms, const QByteArray &drive, int column, const QByteArray &text);
    void event(qint64 ms, const QByteArray &drive, const QString &text);
    // Writes what is buffered; false with error() when the file took less.
    bool flush();
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    qint64 bytesWritten() const { return m_written; }

private:
    void endLine();
    void startLine(qint64 ms, const QByteArray &drive);
    void appendTime(qint64 ms);

    QList<const TraceChannel *> m_channels;
    QDateTime m_start;
    QFile m_file;
    QByteArray m_buffer;
    QString m_error;
    qint64 m_written = 0;
    // The line being filled: its moment, drive and cells.
    bool m_open = false;
    qint64 m_lineMs = 0;
    QByteArray m_lineDrive;
    QList<QByteArray> m_cells;
    // The clock text of the last whole second written, "2026-12-14T21:50:01.".
    qint64 m_clockSecond = -1;
    QByteArray m_clockPrefix;
};

// A line of a trace, as read.
struct TraceRecord
{
    qint64 ms = 0;
    QString clock;
    QString drive;
    // One per channel of the header; NaN where the line has no value.
    QList<double> values;
    QString event;
};

// A file that cannot be read or is no trace.
class TraceFileError : public Failure
{
public:
    using Failure::Failure;
};

// Reads a trace line by line, so that hours of it need no more memory than a line.
class TraceReader
{
public:
    // Throws TraceFileError when the file cannot be read or is no trace.
    explicit TraceReader(const QString &path);

    const QList<const TraceChannel *> &channels() const { return m_channels; }
    // The next whole line; false at the end. A last line without its end (the writer
    // was stopped while writing it) is left out and told by truncated(). Throws
    // TraceFileError for a line that is no trace line.
    bool next(TraceRecord &record);
    bool truncated() const { return m_truncated; }
    QString path() const { return m_path; }
    qint64 lineNumber() const { return m_line; }
    // Goes back to the first line after the header.
    void rewind();

private:
    [[noreturn]] void fail(const QString &why) const;

    QString m_path;
    QFile m_file;
    // Lines are read into this one buffer.
    QByteArray m_lineBuffer;
    qint64 m_dataStart = 0;
    qint64 m_line = 0;
    bool m_truncated = false;
    QList<const TraceChannel *> m_channels;
};

// The event text of a changed status bit: "Alarm word: Over Current set"; of an
// alarm or warning bit found set in the first value: "... set at the start".
QString traceEventText(int word, int bit, bool set, bool atStart = false);
// The parts of such a text; false when it is no bit event.
bool parseTraceEvent(const QString &text, int *word, int *bit, bool *set, bool *atStart = nullptr);
