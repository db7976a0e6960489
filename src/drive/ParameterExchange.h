#pragma once

#include "PlatformObjects.h"

#include <QString>

#include <functional>
#include <optional>

class ActivityReport;
class QObject;

// The parameter exchange over the preset variables: a command written to
// nviParamCmd, answers read from nvoParamResp, every step logged. No widgets: the
// drive window and command-line tools both drive it. A read is one series of steps
// (ReadSteps) with waits between them: the window waits with Pause on the current
// clock (so other events run meanwhile), the tools schedule the steps on the clock and
// go on with other drives.
//
// The variables are fetched at each operation, so the exchange follows whatever drive
// its owner serves; an empty handle fails the operation like any platform error.
class ParameterExchange
{
public:
    using VariableSource = std::function<Ref<NetworkVariable>()>;
    using StampSource = std::function<QString()>;

    // What a read brings back.
    struct ReadResult
    {
        // The value's decimal text; "" when no matching answer came; "?" when the
        // exchange failed or the answer could not be read.
        QString value;
        // True when writing the command or reading the answer failed (not for an
        // answer that could not be read, which still counts as an answer).
        bool failed = false;
        // The last text read from nvoParamResp ("" when none was read), so a caller
        // can tell an answer to another request from no answer at all.
        QString answer;
    };

    static constexpr int kWaitMs = 100;
    static constexpr int kAnswerReads = 3;

    ParameterExchange(ActivityReport &log, VariableSource command, VariableSource response);

    // The time stamp of write commands; NowStamp() unless set.
    void setStampSource(StampSource stamp) { m_stamp = std::move(stamp); }

    // One read of parameter `index`, step by step: the command, then up to three looks
    // at the answer, 100 ms before each and after each that did not match. An answer
    // for another index is no answer.
    class ReadSteps
    {
    public:
        ReadSteps(ParameterExchange &exchange, QString index, QString label);
        // Takes the next step: the milliseconds to wait before the one after it, or
        // nothing when the read has ended and result() holds what it gave (and from
        // then on: an ended read takes no step).
        std::optional<int> next();
        const ReadResult &result() const { return m_result; }

    private:
        std::optional<int> step();

        ParameterExchange &m_exchange;
        QString m_index;
        QString m_label;
        // Looks at the answer taken so far; -1 before the command went out.
        int m_looks = -1;
        bool m_ended = false;
        ReadResult m_result;
    };

    // Reads parameter `index`, pausing between the steps; the request row reads
    // "<index> = <command>".
    QString ReadParameter(const QString &index);
    // The same with a request row "<label> = <command>".
    ReadResult read(const QString &index, const QString &label);
    // The same read without blocking: the command goes out now, the rest runs on the
    // clock, and `done` gets the result. When `context` is destroyed first, the read
    // ends where it is and `done` is not called; the exchange must outlive `context`.
    void readAsync(const QString &index, const QString &label, const QObject *context,
                   std::function<void(ReadResult)> done);

    // Writes `value` to parameter `index`; the request row is the command itself.
    bool WriteParameter(const QString &index, const QString &value);
    // The same with a request row "<label> = <command>".
    bool write(const QString &index, const QString &value, const QString &label);

    // What a proven write found.
    struct WriteResult
    {
        // The command went out.
        bool written = false;
        // And the parameter was read back holding the value sent.
        bool proven = false;
        // The read-back's value: "" when no answer came, "?" when it could not be read.
        QString held;
    };
    // Writes, then reads the parameter back with a recall (whether the drive answers the
    // write itself does not matter). A drive that holds another value, or gives no
    // value back, is logged as a failure with both values.
    WriteResult writeProven(const QString &index, const QString &value, const QString &label);

    // Stores the working parameters in the drive's non-volatile memory.
    bool StoreData();

    // Writes a ready command text to nviParamCmd with the request row `request`.
    bool send(const QString &request, const QString &command);

    // The value in `answer` for `index`: "" for an answer to another index, "?" with
    // an error row when the answer holds no readable value bytes.
    QString ParsePresetResponse(const QString &answer, const QString &index);

    // A text that starts with "?", the mark of a box with no value of the drive (also
    // when the operator typed after it). Never written: it would go out as 0.
    static bool isNoValue(const QString &value);
    // Neither "?" nor a text without a number (which would also go out as 0).
    static bool isWritable(const QString &value);
    // Why the family's parameter list (true: QX) advises against writing `value` to
    // parameter `index`: read-only, a command, or outside the range, which it names.
    // "" when the list sees nothing wrong or does not know the number: a drive may have
    // parameters the list lacks, and the read-back proves what it took.
    static QString writeWarning(bool qxDrive, const QString &index, const QString &value);

private:
    Ref<NetworkVariable> variable(const VariableSource &source, const char *name) const;
    bool writeLogged(const QString &request, const std::function<QString()> &command);

    ActivityReport &m_log;
    VariableSource m_command;
    VariableSource m_response;
    StampSource m_stamp;
};
