#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

#include "DriveMemory.h"
#include "DriveTexts.h"
#include "DriveVariables.h"
#include "MotorModel.h"

// A simulated variable speed drive of the RZT or QX family: the application behind
// one device of the simulated network. It takes the formatted texts written to its
// input variables, runs parameters, motor, adaptation and heartbeat on the current
// Clock, and reports every change of an output through valueChanged().
class SimulatedDrive : public QObject
{
    Q_OBJECT

public:
    using Family = SimFamily;

    // The six bit words, in the order of the drive window's status lists.
    enum class Word { DrvStatus, Statusword, Alarmword, Warning1, Warning2, DigitlInput };

    // How the drive answers on nvoParamResp.
    struct AnswerFault
    {
        enum Kind { None, NoAnswer, WrongIndex, Garbage };
        Kind kind = None;
        // How many answers are affected; negative: until cleared.
        int count = -1;
    };

    // How the drive takes parameter writes, for the read-back proof to catch.
    enum class WriteFault {
        None,
        Ignore,      // writes of parameters are dropped; the store still works
        Clamp,       // a written value is limited to the parameter's range in the list
        IgnoreStore, // values are taken, the store command (971) is dropped
    };

    // Numbers of the errors that writeInput() raises, the simulated object server's
    // own: no such item, a value the object cannot take, a call it does not offer.
    static constexpr qint32 UnknownVariableError = 4001;
    static constexpr qint32 BadValueError = 4006;
    static constexpr qint32 NotAnInputError = 4011;
    // The device takes no part in the network now (offline or not commissioned).
    static constexpr qint32 UnreachableError = 4007;

    // The shortest maximum send time a drive keeps: a heartbeat faster than this would
    // flood every monitoring client.
    static constexpr int MinMaxSendTimeMs = 100;

    // What the drive does when no input arrived for the maximum receive time (parameter
    // 803), by parameter 804.
    enum class TimeoutFunction { Off, Freeze, Stop, Jog, Maximum, StopAndTrip };
    // The alarm (and warning) bit of the communication time-out, "HPFB Timeout".
    static constexpr int TimeoutBit = 3;

    explicit SimulatedDrive(Family family, QObject *parent = nullptr);
    ~SimulatedDrive() override;

    Family family() const { return m_family; }

    // Variables of the family: those the drive window binds, then the optional ones.
    QStringList variableNames() const;
    bool hasVariable(const QString &nvName) const;
    // Whether every drive of the family has the variable, without running one.
    static bool familyHasVariable(Family family, const QString &nvName);
    bool isInput(const QString &nvName) const;
    // The current formatted text of an input or output; empty for an unknown name.
    QString value(const QString &nvName) const;
    // The plug-in writes an input. Throws PlatformError for an unknown variable, an
    // output, or a text the variable's type cannot take (nothing changes then).
    void writeInput(const QString &nvName, const QString &text);

    // Device reset: inputs back to their defaults, parameters from the non-volatile
    // copy, motor stopped, trip and adaptation cleared, outputs recomputed.
    void reset();
    // Offline the application does not run: the motor stops, nothing is answered or
    // sent, the outputs keep their last texts, and an input write is refused
    // (UnreachableError): what it asked would otherwise act later, unseen.
    void setOnline(bool online);
    bool isOnline() const { return m_online; }
    // A device that is not commissioned takes no part in the network: its variables
    // cannot be read either. The network checks this flag; the drive is offline then.
    void setCommissioned(bool commissioned) { m_commissioned = commissioned; }
    bool isCommissioned() const { return m_commissioned; }
    // Heartbeat: every output is resent when it has not been sent for this long
    // (milliseconds; 0 = off; values below MinMaxSendTimeMs are taken as that floor).
    void setMaxSendTime(int milliseconds);
    int maxSendTime() const { return m_maxSendTimeMs; }
    // Delay of an answer on nvoParamResp after its command.
    void setAnswerDelay(int milliseconds) { m_answerDelayMs = qMax(0, milliseconds); }
    int answerDelay() const { return m_answerDelayMs; }
    // How long a motor adaptation runs once started.
    void setAdaptationTime(int milliseconds) { m_amaTimeMs = qMax(0, milliseconds); }
    int adaptationTime() const { return m_amaTimeMs; }

    // Parameters: the working value (0 for one never written) and the non-volatile
    // copy, which the network database keeps between runs.
    qint32 parameter(int index) const { return m_memory.value(index); }
    QMap<int, qint32> nonVolatileParameters() const;
    // Loads a stored copy over the family's defaults, as at power-up: the working
    // values follow it.
    void restoreNonVolatile(const QMap<int, qint32> &stored);
    // A store that did not reach the non-volatile memory: its copy is `stored` again,
    // the working values stay as they are.
    void takeBackStore(const QMap<int, qint32> &stored);
    static QMap<int, qint32> defaultParameters(Family family)
    {
        return DriveMemory::defaults(family);
    }
    // The family's parameter numbers of the drive window's ten rows (0..9).
    static int rowParameter(Family family, int row)
    {
        return DriveMemory::rowParameter(family, row);
    }

    // Fault injection, for tests and training.
    void injectAnswerFault(AnswerFault fault);
    void injectAnswerFault(AnswerFault::Kind kind, int count = -1)
    {
        injectAnswerFault(AnswerFault{kind, count});
    }
    AnswerFault answerFault() const { return m_answerFault; }
    void injectWriteFault(WriteFault fault) { m_writeFault = fault; }
    WriteFault writeFault() const { return m_writeFault; }
    // Removes the answer and the write fault.
    void clearFaults();
    // Trips the drive with the alarm bit (0..15) set; the motor coasts and the start
    // command is dropped. A fault reset clears it, except bit 1 ("Trip Lock"), which
    // only a device reset clears; the motor then starts only on a new start.
    void injectTrip(int alarmBit = 8);
    // Sets or clears a bit of the first warning word (an outside condition).
    void setWarning(int bit, bool on);
    // Sets a terminal of the digital-input word (bit 3, terminal 27, is the safety
    // interlock; the drive runs only while it is closed).
    void setDigitalInput(int bit, bool on);

    // What the drive is doing, for tests and tools.
    quint16 word(Word which) const { return m_words[size_t(which)]; }
    double outputPercent() const { return m_motor.output; }
    bool isRunning() const { return m_motor.running; }
    bool isTripped() const { return m_alarm != 0; }
    bool isAdapting() const { return m_ama == Ama::Running; }
    // No input arrived for the maximum receive time (until the next input).
    bool isTimedOut() const { return m_receiveTimedOut; }
    TimeoutFunction timeoutFunction() const;

Q_SIGNALS:
    // An output changed, or was resent by the heartbeat, or a new answer arrived.
    void valueChanged(const QString &nvName, const QString &text);
    // The non-volatile copy changed (a store command).
    void nonVolatileChanged();

private:
    enum class Ama { Idle, Armed, Running, Done };

    void handlePresetCommand(const DriveTexts::PresetCommand &command);
    void answer(int index, bool refused = false);
    void answerLater(int index, bool refused);
    bool refusesWrite(int index, qint32 value) const;
    void dropStart();
    void advanceThermal(double seconds);
    void resetInputs();
    void faultReset();
    void startAdaptation();
    void abortAdaptation();
    void evaluate();
    void scheduleStep();
    void step(quint32 elapsedMs);
    void updateOutputs();
    void setOutput(int var, const QString &text);
    void setNumber(int var, double value, int decimals);
    void setWord(Word which, quint16 bits);
    void scheduleHeartbeat();
    void heartbeat(quint32 serial);
    void noteInputReceived();
    void scheduleReceiveCheck();
    void receiveTimedOut();
    double targetPercent() const;
    bool runRequested() const;
    bool runPermitted() const;
    bool coastStop() const;
    bool interlockClosed() const { return m_inputs & 0x0008; }
    qint32 rowValue(int row) const { return parameter(rowParameter(m_family, row)); }

    Family m_family;
    bool m_online = true;
    bool m_commissioned = true;
    int m_maxSendTimeMs = 0;
    int m_answerDelayMs = 50;
    int m_amaTimeMs = 8000;

    DriveVariables m_vars;
    MotorModel m_motor;

    DriveMemory m_memory;

    AnswerFault m_answerFault;
    WriteFault m_writeFault = WriteFault::None;
    // Bumped by a reset and by going offline: pending answers, steps, adaptation and
    // receive checks of the earlier run are dropped.
    quint32 m_epoch = 0;

    // Inputs, decoded.
    bool m_startSwitch = false;
    bool m_resetSwitch = false;
    double m_reference = 0.0;
    quint16 m_controlWord = 0;
    bool m_setpointOn = false;
    double m_setpoint = 0.0;

    // Drive state.
    quint16 m_alarm = 0;
    quint16 m_warnings = 0;
    quint16 m_inputs = 0x0008;
    Ama m_ama = Ama::Idle;
    bool m_receiveTimedOut = false;
    // The output held by the time-out function "freeze".
    double m_timeoutHold = 0.0;
    quint32 m_lastReceived = 0;
    bool m_receiveCheckPending = false;
    // Bumped when the receive time changes: a check of the earlier time is dropped.
    quint32 m_receiveSerial = 0;
    // The alarm comes from the receive time-out alone: it ramps the motor down.
    bool m_rampingTrip = false;
    bool m_stepPending = false;
    int m_stepPeriod = 0;
    quint32 m_stepSerial = 0;
    quint32 m_lastStep = 0;
    quint32 m_heartbeatSerial = 0;
    std::array<quint16, 6> m_words{};
};
