/*
 * Plays a drive on the network: it takes input texts, keeps parameters, runs the motor and reports
 * output texts. writeInput() decodes a text into members and evaluate() turns these, together with
 * alarms and adaptation, into the motor's target. scheduleStep() then starts a chain of clock
 * callbacks that moves the motor and refreshes the outputs until it is at rest and cool. Parameter
 * commands are answered after a delay through the answer variable. The epoch counter, raised by a
 * reset and by going on or offline, makes callbacks from before that moment lapse.
 */
#include "SimulatedDrive.h"

#include "Clock.h"
#include "PlatformError.h"
#include "StatusComposer.h"
#include "TextHelpers.h"

#include <cmath>
#include <limits>

namespace {

using enum DriveVariables::Var;

// Parameters with a meaning of their own.
constexpr int AdaptationParameter = DriveMemory::AdaptationParameter;
constexpr int StoreParameter = DriveMemory::StoreParameter;
constexpr int ReceiveTimeParameter = DriveMemory::ReceiveTimeParameter;

// Control-word bits.
constexpr quint16 CwNoDcBrake = 1u << 2;
// The bits named CwNo... work inverted: in a valid word a cleared bit gives the command, so a word
// with nothing but CwValid set coasts the motor.
constexpr quint16 CwNoCoast = 1u << 3;
constexpr quint16 CwNoQuickStop = 1u << 4;
constexpr quint16 CwNoFreeze = 1u << 5;
constexpr quint16 CwStart = 1u << 6;
constexpr quint16 CwReset = 1u << 7;
constexpr quint16 CwJog = 1u << 8;
// Without this bit the word neither starts, stops nor resets anything; the switches and the
// setpoint then act alone.
constexpr quint16 CwValid = 1u << 10;
constexpr quint16 CwReversing = 1u << 15;

constexpr double JogPercent = 10.0;
constexpr double MaxReference = 163.835; // range of the percent type
// The fast step is for a moving motor or a running adaptation, the slow one for a motor at rest
// that is still cooling.
constexpr int FastStepMs = 100;
constexpr int SlowStepMs = 1000;

constexpr quint16 bit(int n)
{
    return quint16(1u << n);
}

// A well-formed text for index 0, so a reader of the answer variable can parse it before any
// command was given.
const QString &initialParamText()
{
    static const QString text = QStringLiteral("LN_RECALL 0 <0 0 0 0> 0 0:0:0:0");
    return text;
}

} // namespace

SimulatedDrive::SimulatedDrive(Family family, QObject *parent)
    : QObject(parent)
    , m_family(family)
    , m_vars(family)
    , m_memory(family)
{
    resetInputs();
    m_vars.setText(ParamResp, initialParamText());
    m_lastReceived = Clock::current().tick();
    m_vars.markAllSent(m_lastReceived);
    evaluate();
}

SimulatedDrive::~SimulatedDrive() = default;

// ---- variables ----------------------------------------------------------------

bool SimulatedDrive::familyHasVariable(Family family, const QString &nvName)
{
    return DriveVariables::indexIn(family, nvName) >= 0;
}

QStringList SimulatedDrive::variableNames() const
{
    return m_vars.names();
}

bool SimulatedDrive::hasVariable(const QString &nvName) const
{
    return m_vars.indexOf(nvName) >= 0;
}

bool SimulatedDrive::isInput(const QString &nvName) const
{
    const int var = m_vars.indexOf(nvName);
    // This relies on the enum listing the inputs before FirstOutput.
    return var >= 0 && var < FirstOutput;
}

QString SimulatedDrive::value(const QString &nvName) const
{
    const int var = m_vars.indexOf(nvName);
    return var < 0 ? QString() : m_vars.text(var);
}

// Sets the texts and the decoded members together, because the drive acts on the members while
// readers see the texts. It sends no signal and does not evaluate; the caller does that once the
// rest of its state is ready.
void SimulatedDrive::resetInputs()
{
    const QString off =
        m_family == Family::RZT ? QStringLiteral("ST_OFF") : DriveTexts::formatSwitch({0.0, 0});
    m_vars.setText(StartStop, off);
    m_vars.setText(ResetFault, off);
    m_vars.setText(RefPcnt, DriveTexts::formatNumber(0.0, 1));
    m_vars.setText(Controlword, DriveTexts::formatBitWord(0));
    m_vars.setText(ParamCmd, initialParamText());
    m_vars.setText(DrvSpeedStpt,
                   m_family == Family::QX ? DriveTexts::formatSwitch({0.0, 0}) : QString());
    m_startSwitch = false;
    m_resetSwitch = false;
    m_reference = 0.0;
    m_controlWord = 0;
    m_setpointOn = false;
    m_setpoint = 0.0;
}

// An unknown name, an output, an offline drive and an invalid text are reported as PlatformError
// with different codes, before any member changes. Accepted switches, numbers and bit words are
// stored in their standard spelling, so "1.1 1" reads back as "1,1 1" on a QX drive.
void SimulatedDrive::writeInput(const QString &nvName, const QString &text)
{
    const int var = m_vars.indexOf(nvName);
    if (var < 0)
        throw PlatformError(UnknownVariableError,
                            u"The drive has no network variable \"" + nvName + u"\"");
    if (var >= FirstOutput)
        throw PlatformError(NotAnInputError,
                            u"The network variable \"" + nvName + u"\" is an output");
    if (!m_online)
        throw PlatformError(UnreachableError,
                            QStringLiteral("The drive is offline: it takes no input."));
    const auto refuse = [&]() {
        return PlatformError(BadValueError, u"The value \"" + text +
                                                u"\" is not valid for the network variable \"" +
                                                nvName + u"\"");
    };

    // Decode first: a refused text changes nothing.
    switch (var) {
    case StartStop:
    case ResetFault: {
        bool on = false;
        if (m_family == Family::RZT) {
            const std::optional<bool> state = DriveTexts::parseStateText(text);
            if (!state)
                throw refuse();
            on = *state;
            m_vars.setText(var, on ? QStringLiteral("ST_ON") : QStringLiteral("ST_OFF"));
        } else {
            const std::optional<DriveTexts::SwitchValue> value = DriveTexts::parseSwitch(text);
            if (!value)
                throw refuse();
            // Only state 1 means on. The percentage is kept in the text but has no effect on the
            // start or reset switch.
            on = value->state == 1;
            m_vars.setText(var, DriveTexts::formatSwitch(*value));
        }
        if (var == StartStop) {
            m_startSwitch = on;
        } else {
            // Only the change from off to on resets, so writing "on" repeatedly does not clear a
            // later alarm.
            const bool rising = on && !m_resetSwitch;
            m_resetSwitch = on;
            if (rising)
                faultReset();
        }
        break;
    }
    case DrvSpeedStpt: {
        const std::optional<DriveTexts::SwitchValue> value = DriveTexts::parseSwitch(text);
        if (!value)
            throw refuse();
        m_vars.setText(var, DriveTexts::formatSwitch(*value));
        // The setpoint is kept with the state off too, but targetPercent() uses it only while
        // m_setpointOn is set.
        m_setpointOn = value->state == 1;
        m_setpoint = value->value;
        break;
    }
    case RefPcnt: {
        const std::optional<double> value = DriveTexts::parseNumber(text);
        if (!value || std::fabs(*value) > MaxReference)
            throw refuse();
        // 33.333 becomes 6667 / 200 = 33.335. The motor follows this value although the text shows
        // 33.3.
        m_reference = std::round(*value * 200.0) / 200.0; // the type's 0.005 % steps
        m_vars.setText(var, DriveTexts::formatNumber(m_reference, 1));
        break;
    }
    case Controlword: {
        const std::optional<quint16> bits = DriveTexts::parseBitWord(text);
        if (!bits)
            throw refuse();
        const quint16 old = m_controlWord;
        m_controlWord = *bits;
        m_vars.setText(var, DriveTexts::formatBitWord(*bits));
        // The reset acts when the valid and reset bits come to be set together, not while they
        // stay set. The new word is already in place, so if an alarm was latched, dropStart() also
        // removes a start bit sent in the same word.
        if ((*bits & CwValid) && (*bits & CwReset) && !((old & CwValid) && (old & CwReset)))
            faultReset();
        break;
    }
    case ParamCmd: {
        const std::optional<DriveTexts::PresetCommand> command =
            DriveTexts::parsePresetCommand(text);
        if (!command)
            throw refuse();
        // The command is kept as written apart from outer blanks. This case returns early because
        // handlePresetCommand() evaluates by itself where a parameter has changed.
        m_vars.setText(var, text.trimmed());
        noteInputReceived();
        handlePresetCommand(*command);
        return;
    }
    default:
        throw refuse();
    }
    noteInputReceived();
    evaluate();
}

// ---- parameters -----------------------------------------------------------------

void SimulatedDrive::handlePresetCommand(const DriveTexts::PresetCommand &command)
{
    // A recall changes nothing, so its value bytes are ignored and no evaluation follows.
    if (command.mode == DriveTexts::PresetCommand::Recall) {
        // A number the drive does not have is answered, as refused, with nothing.
        answerLater(command.index, !m_memory.has(command.index));
        return;
    }

    // IgnoreStore swallows only the store command and Ignore only the other writes. Neither gives
    // an answer, so the writer notices it only by reading back.
    if (command.index == StoreParameter ? m_writeFault == WriteFault::IgnoreStore
                                        : m_writeFault == WriteFault::Ignore)
        return;
    qint32 value = command.value;
    // Clamping comes before the refusal test, so a value out of range is accepted at the limit. A
    // number the drive does not have and a read-only parameter are still refused.
    if (m_writeFault == WriteFault::Clamp)
        value = m_memory.clamped(command.index, value);
    if (refusesWrite(command.index, value)) {
        // The working value stays; the answer tells whoever reads the variable.
        answerLater(command.index, true);
        return;
    }

    // An accepted write is not answered; a program that wants confirmation sends a recall.
    switch (command.index) {
    case StoreParameter:
        // An action, not a value: 1 copies the working values to the non-volatile
        // copy; the parameter itself always reads 0.
        if (value == 1) {
            // The copy is made before the signal, so a receiver that reads nonVolatileParameters()
            // gets the new values.
            m_memory.store();
            Q_EMIT nonVolatileChanged();
        }
        return;
    case AdaptationParameter:
        m_memory.set(command.index, value);
        if (m_ama != Ama::Running) {
            // Arming moves nothing yet: evaluate() begins the adaptation when a start is requested
            // at standstill. Writing 0 takes back an armed adaptation but leaves a finished one
            // waiting for its fault reset.
            if (value == 1 || value == 2)
                m_ama = Ama::Armed;
            else if (m_ama == Ama::Armed)
                m_ama = Ama::Idle;
        }
        break;
    default:
        m_memory.set(command.index, value);
        break;
    }
    if (command.index == ReceiveTimeParameter) {
        // A new receive time counts from the last input, not after the old one ran out.
        ++m_receiveSerial;
        m_receiveCheckPending = false;
        scheduleReceiveCheck();
    }
    evaluate();
}

bool SimulatedDrive::refusesWrite(int index, qint32 value) const
{
    // A running adaptation ends by a stop, not by a write.
    if (index == AdaptationParameter && m_ama == Ama::Running)
        return true;
    return m_memory.refuses(index, value);
}

void SimulatedDrive::answerLater(int index, bool refused)
{
    // The epoch is captured now and compared when the delay is over, so an answer outstanding at a
    // reset or an offline period is dropped. The parameter's value is read only when the answer is
    // built, so a write during the delay shows in it.
    const quint32 epoch = m_epoch;
    Clock::current().callAfter(m_answerDelayMs, this, [this, epoch, index, refused]() {
        if (epoch == m_epoch && m_online)
            answer(index, refused);
    });
}

void SimulatedDrive::answer(int index, bool refused)
{
    // The kind is copied first because the countdown may clear the fault that still applies to
    // this answer. With a count of 2, the second answer is still faulty and the third is normal. A
    // negative count is not counted down and lasts until the fault is replaced or cleared.
    AnswerFault::Kind kind = m_answerFault.kind;
    if (kind != AnswerFault::None && m_answerFault.count > 0 && --m_answerFault.count == 0)
        m_answerFault = AnswerFault{};

    QString text;
    switch (kind) {
    case AnswerFault::NoAnswer:
        return;
    case AnswerFault::WrongIndex: {
        // The wrap to 0 keeps the wrong index within 0..65535, so the answer is well formed and
        // only the number is wrong.
        const int other = index == 65535 ? 0 : index + 1;
        text = DriveTexts::presetAnswer(other, parameter(other), NowStamp());
        break;
    }
    case AnswerFault::Garbage:
        // The right index, but value bytes that cannot be cut apart.
        text = u"LN_RECALL " + QString::number(index) + u" <#?" + QString::number(index, 16) +
               u"> " + NowStamp();
        break;
    case AnswerFault::None:
        text = refused ? DriveTexts::presetRefusal(index, parameter(index), NowStamp())
                       : DriveTexts::presetAnswer(index, parameter(index), NowStamp());
        break;
    }
    // Every answer is an update, also when it repeats the last one.
    m_vars.setText(ParamResp, text);
    m_vars.markSent(ParamResp, Clock::current().tick());
    Q_EMIT valueChanged(m_vars.name(ParamResp), text);
}

QMap<int, qint32> SimulatedDrive::nonVolatileParameters() const
{
    return m_memory.nonVolatile();
}

// Loads the copy and makes it the working set, as at power-up. Unlike a store command it does not
// emit nonVolatileChanged().
void SimulatedDrive::restoreNonVolatile(const QMap<int, qint32> &stored)
{
    m_memory.load(stored);
    m_memory.recall();
    scheduleReceiveCheck();
    evaluate();
}

// Only the non-volatile copy goes back. The working values stay, so a running motor is not
// affected until the next reset.
void SimulatedDrive::takeBackStore(const QMap<int, qint32> &stored)
{
    m_memory.load(stored);
}

// ---- device -------------------------------------------------------------------

void SimulatedDrive::reset()
{
    // Raising the epoch makes the pending callbacks lapse, so the pending flags must be cleared
    // with it; otherwise scheduleStep() would wait for a step that never runs.
    ++m_epoch;
    m_stepPending = false;
    m_receiveCheckPending = false;
    resetInputs();
    // Working values that were not stored are lost here.
    m_memory.recall();
    // This clears the trip lock as well, which faultReset() keeps. Injected warnings, digital
    // inputs, answer and write faults, energy and temperatures outlast a reset.
    m_alarm = 0;
    m_rampingTrip = false;
    m_ama = Ama::Idle;
    m_receiveTimedOut = false;
    m_motor.halt();
    m_motor.quickStop = false;
    m_lastReceived = Clock::current().tick();
    if (m_online && m_vars.text(ParamResp) != initialParamText())
        setOutput(ParamResp, initialParamText());
    else
        m_vars.setText(ParamResp, initialParamText());
    scheduleReceiveCheck();
    evaluate();
}

void SimulatedDrive::setOnline(bool online)
{
    if (online == m_online)
        return;
    ++m_epoch;
    ++m_heartbeatSerial;
    // The pending step lapses with the epoch, and the next one counts from its own scheduling, so
    // the temperatures stand still while the drive is offline.
    m_stepPending = false;
    m_receiveCheckPending = false;
    if (!online) {
        // The application stops: no motor, no adaptation, nothing sent; back online,
        // the motor waits for a new start.
        dropStart();
        // The interrupted adaptation leaves its alarm behind, so the drive comes back tripped and
        // needs a fault reset before it runs.
        if (m_ama == Ama::Running)
            abortAdaptation();
        m_motor.halt();
        m_online = false;
        return;
    }
    m_online = true;
    // The time spent offline counts neither as silence on the inputs nor as time since the last
    // sending.
    m_lastReceived = Clock::current().tick();
    m_receiveTimedOut = false;
    m_vars.markAllSent(m_lastReceived);
    scheduleReceiveCheck();
    scheduleHeartbeat();
    evaluate();
}

void SimulatedDrive::setMaxSendTime(int milliseconds)
{
    // A time below the floor (kept from before the floor existed) is taken as the floor.
    m_maxSendTimeMs = milliseconds <= 0 ? 0 : qMax(milliseconds, MinMaxSendTimeMs);
    ++m_heartbeatSerial;
    scheduleHeartbeat();
}

void SimulatedDrive::dropStart()
{
    // A stop that needs a new start: the drive no longer holds the start command, so
    // the motor runs again only when a program writes a start (off to on), never on a
    // reference or a parameter write.
    const QString off =
        m_family == Family::RZT ? QStringLiteral("ST_OFF") : DriveTexts::formatSwitch({0.0, 0});
    m_startSwitch = false;
    m_vars.setText(StartStop, off);
    // The speed value stays and only the state goes off: "45,0 1" becomes "45,0 0".
    if (m_setpointOn) {
        m_setpointOn = false;
        m_vars.setText(DrvSpeedStpt, DriveTexts::formatSwitch({m_setpoint, 0}));
    }
    // The other bits keep their commands: 0x047C becomes 0x043C. These texts change without a
    // signal, and stopping the motor is left to the caller.
    if (m_controlWord & (CwStart | CwJog)) {
        m_controlWord &= quint16(~(CwStart | CwJog));
        m_vars.setText(Controlword, DriveTexts::formatBitWord(m_controlWord));
    }
}

// ---- faults -------------------------------------------------------------------

void SimulatedDrive::injectAnswerFault(AnswerFault fault)
{
    // A count of 0 means no fault, whatever the kind says.
    if (fault.count == 0)
        fault.kind = AnswerFault::None;
    m_answerFault = fault.kind == AnswerFault::None ? AnswerFault{} : fault;
}

void SimulatedDrive::clearFaults()
{
    m_answerFault = AnswerFault{};
    m_writeFault = WriteFault::None;
}

void SimulatedDrive::injectTrip(int alarmBit)
{
    if (alarmBit < 0 || alarmBit > 15)
        return;
    // The new bit joins the alarms already present, and any bit set here takes away the permission
    // to run.
    m_alarm |= bit(alarmBit);
    // An outside fault coasts the motor, also one on the time-out's bit.
    m_rampingTrip = false;
    dropStart();
    evaluate();
}

void SimulatedDrive::setWarning(int warningBit, bool on)
{
    if (warningBit < 0 || warningBit > 15)
        return;
    // m_warnings holds only what was set from outside. The drive's own warnings are added in
    // updateOutputs(), so clearing a bit here does not hide one that still applies.
    m_warnings =
        on ? quint16(m_warnings | bit(warningBit)) : quint16(m_warnings & ~bit(warningBit));
    evaluate();
}

void SimulatedDrive::setDigitalInput(int inputBit, bool on)
{
    if (inputBit < 0 || inputBit > 15)
        return;
    m_inputs = on ? quint16(m_inputs | bit(inputBit)) : quint16(m_inputs & ~bit(inputBit));
    evaluate();
}

void SimulatedDrive::faultReset()
{
    // The reset is an input: a communication time-out, the cause of its alarm, is over.
    noteInputReceived();
    // "Trip Lock" stays until the device is reset.
    const bool latched = (m_alarm & ~bit(1)) != 0 || m_ama == Ama::Done;
    // With bits 1 and 2 set, bit 1 remains, and runPermitted() still refuses a start. writeInput()
    // evaluates after this call.
    m_alarm &= bit(1);
    m_rampingTrip = false;
    if (m_ama == Ama::Done)
        m_ama = Ama::Idle;
    // A start given while tripped was not acted on, and is not acted on now.
    if (latched)
        dropStart();
}

// ---- motor --------------------------------------------------------------------

bool SimulatedDrive::runRequested() const
{
    // In a valid word each of the three stop commands overrides every start source, including the
    // start switch and the speed setpoint.
    const bool wordValid = m_controlWord & CwValid;
    if (wordValid && (m_controlWord & (CwNoDcBrake | CwNoCoast | CwNoQuickStop)) !=
                         (CwNoDcBrake | CwNoCoast | CwNoQuickStop))
        return false;
    return m_startSwitch || m_setpointOn || (wordValid && (m_controlWord & (CwStart | CwJog)));
}

bool SimulatedDrive::runPermitted() const
{
    // A finished adaptation blocks the motor until a fault reset takes it back to idle, even with
    // no alarm present.
    return m_online && m_alarm == 0 && interlockClosed() && m_ama != Ama::Done;
}

bool SimulatedDrive::coastStop() const
{
    // A trip, an open interlock, a coast or DC-brake command stop the motor at once; a
    // communication time-out's trip ramps it down.
    const quint16 coasting = m_rampingTrip ? quint16(m_alarm & ~bit(TimeoutBit)) : m_alarm;
    if (coasting != 0 || !interlockClosed())
        return true;
    // A quick stop is not included: it withdraws the run request and ramps the motor down with the
    // steeper ramp.
    return (m_controlWord & CwValid) &&
           (m_controlWord & (CwNoDcBrake | CwNoCoast)) != (CwNoDcBrake | CwNoCoast);
}

double SimulatedDrive::targetPercent() const
{
    const bool wordValid = m_controlWord & CwValid;
    // Freezing makes the present output the target, so the motor holds its speed and ignores the
    // reference.
    if (wordValid && !(m_controlWord & CwNoFreeze))
        return m_motor.output;
    if (m_receiveTimedOut) {
        // The time-out speeds keep the present direction; a motor at standstill counts as forward.
        const double sign = m_motor.output < 0.0 ? -1.0 : 1.0;
        switch (timeoutFunction()) {
        case TimeoutFunction::Freeze:
            return m_timeoutHold;
        case TimeoutFunction::Jog:
            return sign * JogPercent;
        case TimeoutFunction::Maximum:
            return sign * 100.0;
        default:
            break;
        }
    }
    // A setpoint that is switched on takes precedence over the reference variable.
    double reference = m_setpointOn ? m_setpoint : m_reference;
    // A start bit in the same word wins over jog, and the normal reference then applies.
    if (wordValid && (m_controlWord & CwJog) && !(m_controlWord & CwStart))
        reference = JogPercent;
    if (wordValid && (m_controlWord & CwReversing))
        reference = -reference;
    const double maxHz = rowValue(6) / 10.0;
    // The minimum frequency as percent of the maximum: 5 Hz of 50 Hz gives 10. A maximum of 0
    // gives no minimum, which avoids the division by zero.
    const double minPercent =
        maxHz > 0.0 ? qBound(0.0, rowValue(5) / 10.0 / maxHz * 100.0, 100.0) : 0.0;
    // With a minimum of 10, a reference of -4 runs at -10 and a reference of 0 at 10. Anything
    // above 100 is held at 100.
    const double magnitude = qBound(minPercent, std::fabs(reference), 100.0);
    return reference < 0.0 ? -magnitude : magnitude;
}

void SimulatedDrive::startAdaptation()
{
    // The shaft does not turn during the adaptation: evaluate() keeps the motor inactive in this
    // state, while energise() shows half the rated current.
    m_ama = Ama::Running;
    const quint32 epoch = m_epoch;
    Clock::current().callAfter(m_amaTimeMs, this, [this, epoch]() {
        if (epoch != m_epoch || m_ama != Ama::Running)
            return;
        // Done: the motor data are measured; the drive waits for a fault reset.
        m_ama = Ama::Done;
        // The command goes back to rest in the working values, so a recall reads 0 once the
        // adaptation is done.
        m_memory.set(AdaptationParameter, 0);
        evaluate();
    });
}

void SimulatedDrive::abortAdaptation()
{
    // No evaluation is started here, because evaluate() itself calls this function.
    m_ama = Ama::Idle;
    m_memory.set(AdaptationParameter, 0);
    m_alarm |= bit(2); // "AMA Fault"
    m_rampingTrip = false;
    dropStart();
}

void SimulatedDrive::evaluate()
{
    if (!m_online)
        return;
    // This is read before a possible abort and so may be out of date below. The alarm that
    // abortAdaptation() sets still keeps the motor inactive.
    const bool requested = runRequested();
    if (m_ama == Ama::Running && (!requested || !runPermitted() || coastStop()))
        abortAdaptation();
    // Standstill is required, so an adaptation armed while the motor turns waits for an evaluation
    // that finds the output at 0.
    if (m_ama == Ama::Armed && requested && runPermitted() && !coastStop() && m_motor.output == 0.0)
        startAdaptation();
    // Only a coasting stop drops the output to 0 here. Any other stop sets the target to 0 and
    // leaves the movement to the ramp.
    if (coastStop())
        m_motor.output = 0.0;
    m_motor.active = requested && runPermitted() && !coastStop() && m_ama != Ama::Running;
    m_motor.quickStop = (m_controlWord & CwValid) && !(m_controlWord & CwNoQuickStop);
    // The active flag must be settled first: without it the target is 0, even if the control word
    // asks to freeze the output.
    m_motor.target = m_motor.active ? targetPercent() : 0.0;
    // A motor without a run command counts as running until its ramp has reached 0.
    m_motor.running = m_motor.active || m_motor.output != 0.0;
    scheduleStep();
    updateOutputs();
}

void SimulatedDrive::scheduleStep()
{
    const bool moving = m_motor.ramping() || m_motor.running || m_ama == Ama::Running;
    // The chain of steps ends here, at rest and near ambient, and the next evaluate() with
    // something to do starts it again.
    if (!moving && !m_motor.cooling())
        return;
    const int period = moving ? FastStepMs : SlowStepMs;
    // A pending step that comes as often or more often is enough. A pending 1000 ms step is
    // replaced when 100 ms is needed, but not the other way round.
    if (m_stepPending && m_stepPeriod <= period)
        return;
    const quint32 now = Clock::current().tick();
    if (m_stepPending) {
        // A slower step was pending (the motor cooling at rest): bring that up to now,
        // so the first step of the ramp counts only its own time.
        advanceThermal((now - m_lastStep) / 1000.0);
    }
    m_lastStep = now;
    m_stepPending = true;
    m_stepPeriod = period;
    // A replaced callback still fires; it finds a newer serial and returns, so two chains never
    // run side by side.
    const quint32 serial = ++m_stepSerial;
    const quint32 epoch = m_epoch;
    Clock::current().callAfter(period, this, [this, serial, epoch]() {
        if (serial != m_stepSerial || epoch != m_epoch || !m_online)
            return;
        m_stepPending = false;
        const quint32 now = Clock::current().tick();
        // The unsigned difference stays right when the tick counter wraps around.
        const quint32 elapsed = now - m_lastStep;
        m_lastStep = now;
        step(elapsed);
    });
}

void SimulatedDrive::step(quint32 elapsedMs)
{
    const double seconds = elapsedMs / 1000.0;
    m_motor.ramp(seconds, rowValue(7), rowValue(8));
    // Heat and energy are advanced before updateOutputs() computes the new current and power, so
    // the elapsed time is charged with the values that applied during it.
    advanceThermal(seconds);
    updateOutputs();
    scheduleStep();
}

void SimulatedDrive::advanceThermal(double seconds)
{
    // The rated current is held in hundredths of an ampere: 1500 is 15 A.
    m_motor.advanceThermal(seconds, rowValue(3) / 100.0);
}

// ---- outputs ------------------------------------------------------------------

void SimulatedDrive::setOutput(int var, const QString &text)
{
    // The text is set first, whatever the connection, and only the signal depends on being online.
    if (m_vars.setOutput(var, text, Clock::current().tick()) && m_online)
        Q_EMIT valueChanged(m_vars.name(var), text);
}

void SimulatedDrive::setNumber(int var, double value, int decimals)
{
    if (m_vars.setNumber(var, value, decimals, Clock::current().tick()) && m_online)
        Q_EMIT valueChanged(m_vars.name(var), m_vars.text(var));
}

void SimulatedDrive::setWord(Word which, quint16 bits)
{
    // The order must match both the Word enum and the array from composeStatusWords(), since one
    // index serves all three.
    static constexpr int vars[6] = {DrvStatus, Statusword, Alarmword,
                                    Warning1,  Warning2,   DigitlInput};
    const size_t index = size_t(which);
    const int var = vars[index];
    // The test for an empty text lets the first word through even if it equals the initial bits;
    // otherwise the variable would stay without a text.
    if (m_words[index] == bits && !m_vars.text(var).isEmpty())
        return;
    m_words[index] = bits;
    // QX has no second warning word and no digital input word, so these are remembered but not
    // shown.
    if (m_vars.belongs(var))
        setOutput(var, DriveTexts::formatBitWord(bits));
}

void SimulatedDrive::updateOutputs()
{
    MotorModel::Ratings ratings;
    ratings.kilowatts = rowValue(0) / 100.0;
    ratings.volts = rowValue(1);
    // A nominal frequency of 0 would be a division by zero in energise().
    ratings.hertz = rowValue(2) > 0 ? rowValue(2) : 50.0;
    ratings.amps = rowValue(3) / 100.0;
    ratings.maxHertz = rowValue(6) / 10.0;
    const bool adapting = m_ama == Ama::Running;
    // This call also sets the motor's current and power, so it must come before they are shown
    // below.
    const MotorModel::Electrical shown = m_motor.energise(ratings, adapting);

    setNumber(OutputPcnt, m_motor.output, 1);
    setNumber(OutputHz, shown.hertz, 1);
    setNumber(DrvCurnt, m_motor.current, 1);
    setNumber(DrvPwr, m_motor.power, 2);
    setNumber(DrvEnrg, m_motor.energyKWh, 1);
    setNumber(Voltage, shown.volts, 1);
    setNumber(DCVoltage, shown.dcVolts, 1);
    setNumber(TempMtr, m_motor.motorTemp, 1);
    setNumber(TempInvrtr, m_motor.inverterTemp, 1);

    const bool running = m_motor.running;
    const double reference = m_setpointOn ? m_setpoint : m_reference;
    // targetPercent() limits the speed to 100, so a reference of 120 runs at 100 and is reported
    // by warning bit 0.
    const bool referenceHigh = m_motor.active && std::fabs(reference) > 100.0;
    DriveConditions drive;
    drive.qx = m_family == Family::QX;
    drive.running = running;
    drive.adapting = adapting;
    drive.adaptationDone = m_ama == Ama::Done;
    drive.requested = runRequested();
    drive.permitted = runPermitted();
    drive.atReference = running && m_motor.active && !m_motor.ramping();
    drive.ramping = m_motor.ramping();
    // The second condition covers the start in reverse, when the output is still 0 but the target
    // is already negative.
    drive.reversing = m_motor.output < 0.0 || (running && m_motor.target < 0.0);
    drive.inFrequencyBand = shown.hertz >= rowValue(5) / 10.0 && shown.hertz <= ratings.maxHertz;
    drive.interlockClosed = interlockClosed();
    drive.alarm = m_alarm;
    // The drive's own warnings are combined afresh on each update and are not stored, so they
    // vanish with their cause.
    drive.warnings = m_warnings | (referenceHigh ? bit(0) : 0) | (m_receiveTimedOut ? bit(3) : 0);
    drive.inputs = m_inputs;
    const std::array<quint16, 6> words = composeStatusWords(drive);
    // All six words are passed on; setWord() drops the unchanged ones and those the family does
    // not have.
    for (size_t which = 0; which < words.size(); ++which)
        setWord(Word(which), words[which]);
}
