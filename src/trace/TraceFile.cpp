/*
 * Writes and reads the CSV of a trace, and turns status-bit changes into event texts and back.
 * TraceWriter gathers one drive's values of one moment in m_cells, endLine() makes a line of them
 * in m_buffer, and flush() hands that buffer to the file; open() has to come first, and an error
 * stays in m_error. TraceReader checks the header in its constructor and takes the channel order
 * from it; next() then checks and converts one line per call, and rewind() allows another pass.
 * Both sides rely on one layout: three fixed columns, the channels, the event.
 */
#include "TraceFile.h"

#include "TextHelpers.h"

#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace {

// Past this much the buffer goes to the file without waiting for a flush.
constexpr qsizetype kBufferBytes = 64 * 1024;
// A line longer than this is no trace line (a trace's longest is a few hundred bytes).
constexpr qint64 kMaxLine = 64 * 1024;

QStringList fixedColumns()
{
    return {QString::fromLatin1(TraceFile::kTimeColumn),
            QString::fromLatin1(TraceFile::kClockColumn),
            QString::fromLatin1(TraceFile::kDriveColumn)};
}

// A path in a message: what does not print is shown escaped.
QString shown(const QString &path)
{
    return EscapedText(path, 300);
}

// Splits a CSV line (without its end) into fields; false when a quote is left open
// or a quoted field is followed by anything but a separator.
bool splitCsv(QStringView line, QStringList &fields)
{
    fields.clear();
    qsizetype at = 0;
    const qsizetype size = line.size();
    while (true) {
        QString field;
        // A quote opens a quoted field only as its first character; further on in an unquoted
        // field it is kept as plain text.
        if (at < size && line[at] == u'"') {
            ++at;
            while (true) {
                if (at >= size)
                    return false;
                if (line[at] == u'"') {
                    // A doubled quote stands for one quote and does not end the field: "a ""b"""
                    // reads as a "b".
                    if (at + 1 < size && line[at + 1] == u'"') {
                        field += u'"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
            if (at < size && line[at] != u',')
                return false;
        } else {
            // At the end of the line this finds no comma and yields an empty field, so "a," gives
            // two fields and an empty line gives one.
            const qsizetype comma = line.indexOf(u',', at);
            const qsizetype end = comma < 0 ? size : comma;
            field = line.sliced(at, end - at).toString();
            at = end;
        }
        fields.append(field);
        if (at >= size)
            return true;
        ++at; // the separator
    }
}

} // namespace

namespace TraceFile {

QString header(const QList<const TraceChannel *> &channels)
{
    // The names are joined without quoting, so a channel's column name must hold no comma or
    // quote, or the reader would split it differently.
    QStringList columns = fixedColumns();
    for (const TraceChannel *channel : channels)
        columns.append(channel->column());
    columns.append(QString::fromLatin1(kEventColumn));
    return columns.join(u',');
}

QByteArray field(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    // A line end inside a field would cut the line: a trace's lines are whole.
    for (char &c : utf8) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    if (!utf8.contains(',') && !utf8.contains('"'))
        return utf8;
    // Inner quotes are doubled before the outer ones are added: a "b", c becomes "a ""b"", c",
    // which splitCsv() undoes.
    QByteArray quoted = utf8;
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

} // namespace TraceFile

// ---- writing --------------------------------------------------------------------

TraceWriter::TraceWriter(const QList<const TraceChannel *> &channels, const QDateTime &startUtc)
    : m_channels(channels)
    , m_start(startUtc.toUTC())
    , m_cells(channels.size())
{
}

// Nothing is flushed here: what is still in m_buffer or m_cells is dropped, so the last call
// before this has to be flush().
TraceWriter::~TraceWriter() = default;

bool TraceWriter::open(const QString &path)
{
    bool opened = false;
    if (path == QStringLiteral("-")) {
        // The descriptor itself, not stdio's buffer: lines go out as they are flushed,
        // and a failed write is seen.
        opened = m_file.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    } else {
        if (QFileInfo(path).isDir()) {
            m_error = QStringLiteral("%1 is a folder").arg(shown(path));
            return false;
        }
        m_file.setFileName(path);
        opened = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    if (!opened) {
        m_error = QStringLiteral("cannot write %1: %2").arg(shown(path), m_file.errorString());
        return false;
    }
    // The header goes out at once, so a target that takes no data is noticed here and not after
    // some recording.
    m_buffer = TraceFile::header(m_channels).toUtf8() + '\n';
    return flush();
}

// Appends the first two fields with their commas. With a start at 12:00:00.900, ms = 1250 gives
// "1.250," and a clock time ending in "12:00:02.150Z,". ms counts from the start and must not be
// negative, since the remainders are written as digits.
void TraceWriter::appendTime(qint64 ms)
{
    // Seconds with three decimals, and the clock time, whose text up to the second
    // is made once a second.
    char digits[32];
    const int length =
        std::snprintf(digits, sizeof digits, "%lld.%03d", (long long)(ms / 1000), int(ms % 1000));
    m_buffer.append(digits, length);
    m_buffer.append(',');
    const qint64 absolute = m_start.toMSecsSinceEpoch() + ms;
    const qint64 second = absolute / 1000;
    if (second != m_clockSecond) {
        m_clockSecond = second;
        m_clockPrefix = QDateTime::fromMSecsSinceEpoch(second * 1000, QTimeZone::utc())
                            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss."))
                            .toLatin1();
    }
    m_buffer.append(m_clockPrefix);
    const int milliseconds = int(absolute % 1000);
    // The three digits are made by hand, 42 giving 0, 4, 2. The array has no terminating zero, so
    // it is appended by its size.
    const char fraction[] = {char('0' + milliseconds / 100), char('0' + milliseconds / 10 % 10),
                             char('0' + milliseconds % 10), 'Z', ','};
    m_buffer.append(fraction, sizeof fraction);
}

void TraceWriter::startLine(qint64 ms, const QByteArray &drive)
{
    m_open = true;
    m_lineMs = ms;
    m_lineDrive = drive;
}

// Writes the cells in header order, an empty one as a bare comma. With three channels and only the
// second filled, the part from the drive on is "D1,,50,," where the last comma opens the empty
// event field. The cells are cleared for the next line.
void TraceWriter::endLine()
{
    if (!m_open)
        return;
    // Cleared before the line is built, because flush() below calls endLine() again, which must
    // then return at once.
    m_open = false;
    appendTime(m_lineMs);
    m_buffer.append(m_lineDrive);
    for (QByteArray &cell : m_cells) {
        m_buffer.append(',');
        m_buffer.append(cell);
        cell.clear();
    }
    m_buffer.append(",\n");
    if (m_buffer.size() >= kBufferBytes)
        flush();
}

// `column` must be a valid index of the channels. `text` goes into the line without quoting, so it
// must hold no comma, quote or line end. A second value for a filled cell at the same moment
// starts a new line instead of replacing the first.
void TraceWriter::value(qint64 ms, const QByteArray &drive, int column, const QByteArray &text)
{
    // Values of one drive at one moment share a line, each cell once.
    if (m_open && (ms != m_lineMs || drive != m_lineDrive || !m_cells[column].isEmpty()))
        endLine();
    if (!m_open)
        startLine(ms, drive);
    m_cells[column] = text;
}

void TraceWriter::event(qint64 ms, const QByteArray &drive, const QString &text)
{
    // Values taken before the event are written before it, which keeps the file in the order of
    // the calls.
    endLine();
    appendTime(ms);
    m_buffer.append(drive);
    // One comma per channel and one more for the event column keep the number of fields the same
    // as on a line of values.
    for (qsizetype i = 0; i < m_cells.size(); ++i)
        m_buffer.append(',');
    m_buffer.append(',');
    m_buffer.append(TraceFile::field(text));
    m_buffer.append('\n');
    if (m_buffer.size() >= kBufferBytes)
        flush();
}

bool TraceWriter::flush()
{
    // The open line is completed first, so values of the same moment that come after a flush start
    // a line of their own.
    endLine();
    // After an error the buffer is thrown away on each flush, so it cannot grow while a recording
    // goes on, and nothing is added behind a line that was cut.
    if (failed() || !m_file.isOpen()) {
        m_buffer.clear();
        return !failed();
    }
    if (m_buffer.isEmpty())
        return true;
    // Zeroed so that a value left by an earlier call is not reported as the reason. It is copied
    // right after the write, before other calls can change it.
    errno = 0;
    const qint64 written = m_file.write(m_buffer);
    const int reason = errno;
    if (written > 0)
        m_written += written;
    // Taking fewer bytes than offered counts as a failure too; the bytes that did go out are
    // already in m_written.
    if (written != m_buffer.size()) {
        // A file opened from a descriptor has no name, which is the case for "-".
        const QString path =
            m_file.fileName().isEmpty() ? QStringLiteral("the standard output") : m_file.fileName();
        m_error = QStringLiteral("cannot write %1: %2")
                      .arg(shown(path), reason ? QString::fromLocal8Bit(std::strerror(reason))
                                               : m_file.errorString());
        m_buffer.clear();
        return false;
    }
    m_buffer.clear();
    return true;
}

// ---- reading --------------------------------------------------------------------

TraceReader::TraceReader(const QString &path)
    : m_path(path)
    , m_file(path)
{
    if (QFileInfo(path).isDir())
        throw TraceFileError{QStringLiteral("%1 is a folder, not a trace").arg(shown(path))};
    if (!m_file.open(QIODevice::ReadOnly))
        throw TraceFileError{
            QStringLiteral("cannot read %1: %2").arg(shown(path), m_file.errorString())};
    // The picture reads a trace twice, and neither command could tell a pipe's end.
    if (m_file.isSequential())
        throw TraceFileError{
            QStringLiteral("%1 is no file but a stream (a pipe?): give the trace's file")
                .arg(shown(path))};
    QByteArray first = m_file.readLine(kMaxLine);
    // A spreadsheet that saved the file may have put a byte-order mark before it and
    // carriage returns at the line ends.
    if (first.startsWith("\xEF\xBB\xBF"))
        first.remove(0, 3);
    // Takes out just the carriage return and leaves the line feed, which the next check needs.
    if (first.endsWith("\r\n"))
        first.remove(first.size() - 2, 1);
    const QString notTrace = QStringLiteral("%1 is no trace of vsd-trace: its first line is not "
                                            "the header \"time (s),UTC,drive,...,event\"")
                                 .arg(shown(path));
    // This also refuses an empty file and a header of kMaxLine bytes or more, since neither ends
    // in a line feed here.
    if (!first.endsWith('\n'))
        throw TraceFileError{notTrace};
    QStringList columns;
    if (!splitCsv(QString::fromUtf8(first.chopped(1)), columns) || columns.size() < 4 ||
        columns.mid(0, 3) != fixedColumns() ||
        columns.last() != QString::fromLatin1(TraceFile::kEventColumn))
        throw TraceFileError{notTrace};
    // What lies between the three fixed columns and the event: of six columns, the two from index
    // 3. Their order becomes the order of TraceRecord::values.
    for (const QString &column : columns.mid(3, columns.size() - 4)) {
        const TraceChannel *channel = TraceChannels::fromColumn(column);
        if (!channel || m_channels.contains(channel))
            throw TraceFileError{
                QStringLiteral("%1 is no trace of vsd-trace: its header names the column "
                               "\"%2\", which is no channel of a trace, or twice")
                    .arg(shown(path), EscapedText(column, 64))};
        m_channels.append(channel);
    }
    m_dataStart = m_file.pos();
    m_line = 1;
}

void TraceReader::rewind()
{
    m_file.seek(m_dataStart);
    m_line = 1;
    m_truncated = false;
}

void TraceReader::fail(const QString &why) const
{
    throw TraceFileError{QStringLiteral("%1, line %2: %3")
                             .arg(shown(m_path))
                             .arg(m_line)
                             .arg(EscapedText(why, 300))};
}

bool TraceReader::next(TraceRecord &record)
{
    static thread_local QStringList fields;
    while (true) {
        // readLine() keeps one byte for a terminating zero, so at most kMaxLine + 1 bytes of a
        // line arrive. That one byte over the limit is what tells a line that is too long from a
        // last line that was cut.
        m_lineBuffer.resize(kMaxLine + 2);
        const qint64 length = m_file.readLine(m_lineBuffer.data(), kMaxLine + 2);
        if (length <= 0)
            return false;
        const QByteArrayView line(m_lineBuffer.constData(), length);
        ++m_line;
        if (!line.endsWith('\n')) {
            if (line.size() > kMaxLine)
                fail(QStringLiteral("the line is longer than any trace line"));
            // The writer stopped in the middle of this line.
            m_truncated = true;
            return false;
        }
        const QByteArrayView text = line.endsWith("\r\n") ? line.chopped(2) : line.chopped(1);
        if (text.isEmpty())
            continue;
        if (!splitCsv(QString::fromUtf8(text), fields))
            fail(QStringLiteral("a quoted field is not closed"));
        if (fields.size() != m_channels.size() + 4)
            fail(QStringLiteral("%1 fields, not %2").arg(fields.size()).arg(m_channels.size() + 4));
        const QString &time = fields[0];
        bool ok = false;
        const double seconds = time.toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e12)
            fail(QStringLiteral("the time \"%1\" is no number of seconds").arg(time.left(32)));
        // Rounded because a decimal fraction is rarely exact in binary: 1.005 times 1000 comes out
        // just below 1005, and cutting it off would give 1004.
        record.ms = qint64(std::llround(seconds * 1000.0));
        record.clock = fields[1];
        record.drive = fields[2];
        record.values.resize(m_channels.size());
        for (qsizetype i = 0; i < m_channels.size(); ++i) {
            const QString &cell = fields[3 + i];
            if (cell.isEmpty()) {
                record.values[i] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            const double value = cell.toDouble(&ok);
            if (!ok || !std::isfinite(value))
                fail(QStringLiteral("the %1 \"%2\" is no number")
                         .arg(m_channels[i]->key, cell.left(32)));
            // A status word must be a whole number from 0 to 65535, so that callers can convert it
            // to 16 bits without loss.
            if (m_channels[i]->isWord() &&
                (value < 0 || value > 0xFFFF || value != std::floor(value)))
                fail(QStringLiteral("the %1 \"%2\" is no 16-bit word")
                         .arg(m_channels[i]->key, cell.left(32)));
            record.values[i] = value;
        }
        record.event = fields.last();
        // Only an event of the whole recording (its end) has no drive.
        if (record.drive.isEmpty() && record.event.isEmpty())
            fail(QStringLiteral("no drive is named"));
        return true;
    }
}

// ---- events -----------------------------------------------------------------------

QString traceEventText(int word, int bit, bool set, bool atStart)
{
    // parseTraceEvent() takes these texts apart again by their endings, so the two have to change
    // together. atStart wins over `set`.
    return TraceChannels::wordLabel(word) + QStringLiteral(": ") +
           TraceChannels::bitName(word, bit) +
           (atStart ? QStringLiteral(" set at the start")
            : set   ? QStringLiteral(" set")
                    : QStringLiteral(" cleared"));
}

// The outputs are written only on success. `atStart` may be null, the other three may not.
bool parseTraceEvent(const QString &text, int *word, int *bit, bool *set, bool *atStart)
{
    // The first ": " ends the label, so no word label may contain one.
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    if (colon < 0)
        return false;
    const QString label = text.left(colon);
    int w = 0;
    while (w < 6 && TraceChannels::wordLabel(w) != label)
        ++w;
    if (w == 6)
        return false;
    QString rest = text.mid(colon + 2);
    bool on = false;
    bool first = false;
    if (rest.endsWith(QStringLiteral(" set at the start"))) {
        on = first = true;
        // The numbers chopped here and below are the lengths of the endings, with their leading
        // blank: 17, 4 and 8.
        rest.chop(17);
    } else if (rest.endsWith(QStringLiteral(" set"))) {
        on = true;
        rest.chop(4);
    } else if (rest.endsWith(QStringLiteral(" cleared"))) {
        rest.chop(8);
    } else {
        return false;
    }
    // The name is looked up within the word found above, and the lowest bit that bears it wins.
    for (int b = 0; b < 16; ++b) {
        if (TraceChannels::bitName(w, b) == rest) {
            *word = w;
            *bit = b;
            *set = on;
            if (atStart)
                *atStart = first;
            return true;
        }
    }
    return false;
}
