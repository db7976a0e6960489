/*
 * Simulates a frequency drive behind text-valued network variables. writeInput() decodes an input
 * into switches, reference, control word or parameter command, and evaluate() derives from that
 * state whether the motor may run and to which output it should ramp. Timed steps move the output
 * and the temperatures, and updateOutputs() turns the result into texts, announcing those that
 * changed. Time comes from Clock; a delayed callback carries the epoch or a serial number of its
 * start and does nothing when that has since moved on. Code that changes state the motor depends
 * on must therefore end in evaluate(), which does nothing while the drive is offline.
 */
#include "SimulatedDrive.h"

#include "Clock.h"
#include "ParameterList.h"
#include "PlatformError.h"
#include "TextHelpers.h"

#include <cmath>
#include <limits>

namespace {

// Variable numbers. The names are the same in both families except the first
// warning word; Warning2 and DigitlInput are RZT only, DrvSpeedStpt is QX only.
enum Var : int {
    // The numbers index the name table below and the text, send-time and number arrays of the
    // drive, so a new variable needs its place in each. Inputs stand before FirstOutput, and that
    // border alone tells inputs from outputs.
    StartStop,
    ResetFault,
    RefPcnt,
    Controlword,
    ParamCmd,
    DrvSpeedStpt,
    // Shares its number, 6, with ParamResp, so loops over the outputs start there without a gap.
    FirstOutput,
    ParamResp = FirstOutput,
    OutputPcnt,
    DrvStatus,
    Statusword,
    Alarmword,
    Warning1,
    Warning2,
    DigitlInput,
    OutputHz,
    DrvCurnt,
    DrvPwr,
    DrvEnrg,
    Voltage,
    DCVoltage,
    TempMtr,
    TempInvrtr,
    VarCount
};

// Must be called with a valid number, as the table is not range-checked. Only the first warning
// word depends on the family: nvoWarning on QX, nvoWarning1 on RZT.
const QString &variableName(SimulatedDrive::Family family, int var)
{
    static const QString names[VarCount] = {
        QStringLiteral("nviStartStop"), QStringLiteral("nviResetFault"),
        QStringLiteral("nviRefPcnt"),   QStringLiteral("nviControlword"),
        QStringLiteral("nviParamCmd"),  QStringLiteral("nviDrvSpeedStpt"),
        QStringLiteral("nvoParamResp"), QStringLiteral("nvoOutputPcnt"),
        QStringLiteral("nvoDrvStatus"), QStringLiteral("nvoStatusword"),
        QStringLiteral("nvoAlarmword"), QStringLiteral("nvoWarning1"),
        QStringLiteral("nvoWarning2"),  QStringLiteral("nvoDigitlInput"),
        QStringLiteral("nvoOutputHz"),  QStringLiteral("nvoDrvCurnt"),
        QStringLiteral("nvoDrvPwr"),    QStringLiteral("nvoDrvEnrg"),
        QStringLiteral("nvoVoltage"),   QStringLiteral("nvoDCVoltage"),
        QStringLiteral("nvoTempMtr"),   QStringLiteral("nvoTempInvrtr"),
    };
    static const QString qxWarning = QStringLiteral("nvoWarning");
    if (var == Warning1 && family == SimulatedDrive::Family::QX)
        return qxWarning;
    return names[var];
}

// The order in which variableNames() lists them: the drive window's variables, then
// the optional channels.
constexpr int rztOrder[] = {ParamCmd,   ParamResp, OutputPcnt,  DrvStatus,   Statusword, Alarmword,
                            Warning1,   Warning2,  DigitlInput, Controlword, RefPcnt,    StartStop,
                            ResetFault, OutputHz,  DrvCurnt,    DrvPwr,      DrvEnrg,    Voltage,
                            DCVoltage,  TempMtr,   TempInvrtr};
constexpr int qxOrder[] = {DrvSpeedStpt, DrvCurnt,   ParamCmd,   ParamResp, OutputPcnt,
                           DrvStatus,    Statusword, Alarmword,  Warning1,  Controlword,
                           RefPcnt,      StartStop,  ResetFault, OutputHz,  DrvPwr,
                           DrvEnrg,      Voltage,    DCVoltage,  TempMtr,   TempInvrtr};

// Parameters with a meaning of their own.
constexpr int AdaptationParameter = 107;
constexpr int StoreParameter = 971;
constexpr int ReceiveTimeParameter = 803;
constexpr int TimeoutFunctionParameter = 804;

// Control-word bits.
constexpr quint16 CwNoDcBrake = 1u << 2;
// The "No" bits work inverted: a cleared bit gives the command. A valid word with all of them 0
// therefore brakes, coasts, quick-stops and freezes at once.
constexpr quint16 CwNoCoast = 1u << 3;
constexpr quint16 CwNoQuickStop = 1u << 4;
constexpr quint16 CwNoFreeze = 1u << 5;
constexpr quint16 CwStart = 1u << 6;
constexpr quint16 CwReset = 1u << 7;
constexpr quint16 CwJog = 1u << 8;
// Without this bit the run, coast, quick-stop, freeze, jog and reversing bits have no effect, so
// the all-zero word after a reset does not stop a drive that is started by its switch.
constexpr quint16 CwValid = 1u << 10;
constexpr quint16 CwReversing = 1u << 15;

constexpr double JogPercent = 10.0;
constexpr double QuickStopFactor = 10.0; // the quick-stop ramp is this much steeper
// 32767 steps of 0.005 %, the largest value a signed 16-bit count of such steps can hold.
constexpr double MaxReference = 163.835; // range of the percent type
constexpr int FastStepMs = 100;
constexpr int SlowStepMs = 1000;
constexpr double AmbientMotor = 25.0;
constexpr double AmbientInverter = 30.0;
constexpr double MainsDcVolts = 540.0;

constexpr quint16 bit(int n)
{
    return quint16(1u << n);
}

const ParameterList &familyList(SimulatedDrive::Family family)
{
    return ParameterList::family(ParameterList::familyName(family == SimulatedDrive::Family::QX));
}

const QString &initialParamText()
{
    static const QString text = QStringLiteral("LN_RECALL 0 <0 0 0 0> 0 0:0:0:0");
    return text;
}

} // namespace

SimulatedDrive::SimulatedDrive(Family family, QObject *parent)
    : QObject(parent)
    , m_family(family)
{
    // The header sizes the per-variable arrays with its own constant; this stops the build when
    // the enumeration and that constant drift apart.
    static_assert(int(VarCount) == VariableCount);
    const QMap<int, qint32> defaults = defaultParameters(family);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_nonVolatile.insert(it.key(), it.value());
    m_parameters = m_nonVolatile;
    // No real value scales to this number, so the first setNumber() for each variable writes its
    // text, even for 0.
    m_scaled.fill(std::numeric_limits<qint64>::min());
    resetInputs();
    m_texts[ParamResp] = initialParamText();
    m_lastReceived = Clock::current().tick();
    m_lastSent.fill(m_lastReceived);
    evaluate();
}

SimulatedDrive::~SimulatedDrive() = default;

// The list's defaults go in first and the ten rows below overwrite theirs, so the motor data here
// win over the list.
QMap<int, qint32> SimulatedDrive::defaultParameters(Family family)
{
    // Nominal values of a 7.5 kW (RZT) or 5.5 kW (QX) four-pole motor on 400 V, a
    // 0..50 Hz range, 3 s ramps and no receive timeout.
    QMap<int, qint32> values;
    // Every parameter of the family's list, so a backup of a simulated drive is whole.
    for (const DriveParameter &listed : familyList(family).parameters())
        values.insert(listed.number, listed.defaultValue);
    // Rows in the units the motor model reads: 0 power in 0.01 kW, 1 volts, 2 nominal Hz, 3
    // current in 0.01 A, 5 and 6 lowest and highest frequency in 0.1 Hz, 7 and 8 ramp up and down
    // in seconds, 9 the receive time in seconds. So 750 is 7.5 kW, 1500 is 15 A and 500 is 50 Hz.
    const qint32 rzt[10] = {750, 400, 50, 1500, 1460, 0, 500, 3, 3, 0};
    const qint32 qx[10] = {550, 400, 50, 1100, 1450, 0, 500, 3, 3, 0};
    for (int row = 0; row < 10; ++row)
        values.insert(rowParameter(family, row), family == Family::RZT ? rzt[row] : qx[row]);
    values.insert(AdaptationParameter, 0);
    return values;
}

// Maps a row common to both families to the family's own parameter number: row 6, the highest
// frequency, is 202 on RZT and 303 on QX. A row outside 0 to 9 gives -1.
int SimulatedDrive::rowParameter(Family family, int row)
{
    static constexpr int rzt[10] = {102, 103, 104, 105, 106, 201, 202, 206, 207, 803};
    static constexpr int qx[10] = {120, 122, 123, 124, 125, 302, 303, 341, 342, 803};
    if (row < 0 || row > 9)
        return -1;
    return family == Family::RZT ? rzt[row] : qx[row];
}

// ---- variables ----------------------------------------------------------------

namespace {

bool belongsTo(SimulatedDrive::Family family, int var)
{
    if (var < 0 || var >= VarCount)
        return false;
    if (family == SimulatedDrive::Family::RZT)
        return var != DrvSpeedStpt;
    return var != Warning2 && var != DigitlInput;
}

// Returns -1 for an unknown name and also for one that only the other family has, so callers need
// a single test for both.
int indexIn(SimulatedDrive::Family family, const QString &nvName)
{
    for (int var = 0; var < VarCount; ++var) {
        if (belongsTo(family, var) && variableName(family, var) == nvName)
            return var;
    }
    return -1;
}

} // namespace

bool SimulatedDrive::belongs(int var) const
{
    return belongsTo(m_family, var);
}

int SimulatedDrive::indexOf(const QString &nvName) const
{
    return indexIn(m_family, nvName);
}

bool SimulatedDrive::familyHasVariable(Family family, const QString &nvName)
{
    return indexIn(family, nvName) >= 0;
}

QStringList SimulatedDrive::variableNames() const
{
    QStringList names;
    if (m_family == Family::RZT) {
        for (int var : rztOrder)
            names << variableName(m_family, var);
    } else {
        for (int var : qxOrder)
            names << variableName(m_family, var);
    }
    return names;
}

bool SimulatedDrive::hasVariable(const QString &nvName) const
{
    return indexOf(nvName) >= 0;
}

bool SimulatedDrive::isInput(const QString &nvName) const
{
    const int var = indexOf(nvName);
    return var >= 0 && var < FirstOutput;
}

QString SimulatedDrive::value(const QString &nvName) const
{
    const int var = indexOf(nvName);
    return var < 0 ? QString() : m_texts[var];
}

// Sets each input's text together with the state decoded from it; the two must agree, since
// value() shows the text while the motor follows the state. Nothing is announced and nothing
// evaluated here, which is left to the caller.
void SimulatedDrive::resetInputs()
{
    const QString off =
        m_family == Family::RZT ? QStringLiteral("ST_OFF") : DriveTexts::formatSwitch({0.0, 0});
    m_texts[StartStop] = off;
    m_texts[ResetFault] = off;
    m_texts[RefPcnt] = DriveTexts::formatNumber(0.0, 1);
    m_texts[Controlword] = DriveTexts::formatBitWord(0);
    m_texts[ParamCmd] = initialParamText();
    // RZT has no such variable; its slot stays empty and cannot be reached by name.
    m_texts[DrvSpeedStpt] = m_family == Family::QX ? DriveTexts::formatSwitch({0.0, 0}) : QString();
    m_startSwitch = false;
    m_resetSwitch = false;
    m_reference = 0.0;
    m_controlWord = 0;
    m_setpointOn = false;
    m_setpoint = 0.0;
}

// Checks the name, the direction and the connection before the text, then decodes by variable. On
// success the text is stored in normal form, the receive timer is renewed and the drive evaluated.
// On failure it throws PlatformError with a code of its own for each cause.
void SimulatedDrive::writeInput(const QString &nvName, const QString &text)
{
    const int var = indexOf(nvName);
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
            m_texts[var] = on ? QStringLiteral("ST_ON") : QStringLiteral("ST_OFF");
        } else {
            const std::optional<DriveTexts::SwitchValue> value = DriveTexts::parseSwitch(text);
            if (!value)
                throw refuse();
            // Only state 1 means on; any other state the parser accepts counts as off.
            on = value->state == 1;
            m_texts[var] = DriveTexts::formatSwitch(*value);
        }
        if (var == StartStop) {
            m_startSwitch = on;
        } else {
            // Only the change from off to on resets. A client that repeats "on" resets once and
            // has to write "off" before it can reset again.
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
        m_texts[var] = DriveTexts::formatSwitch(*value);
        // The setpoint's value is kept even when its switch is off, but is used as the reference
        // only while the switch is on.
        m_setpointOn = value->state == 1;
        m_setpoint = value->value;
        break;
    }
    case RefPcnt: {
        const std::optional<double> value = DriveTexts::parseNumber(text);
        if (!value || std::fabs(*value) > MaxReference)
            throw refuse();
        // For example 33.333 times 200 is 6666.6, rounded to 6667, which gives 33.335.
        m_reference = std::round(*value * 200.0) / 200.0; // the type's 0.005 % steps
        m_texts[var] = DriveTexts::formatNumber(m_reference, 1);
        break;
    }
    case Controlword: {
        const std::optional<quint16> bits = DriveTexts::parseBitWord(text);
        if (!bits)
            throw refuse();
        const quint16 old = m_controlWord;
        m_controlWord = *bits;
        m_texts[var] = DriveTexts::formatBitWord(*bits);
        // Both bits must be set now and not both before. From 0x0000 to 0x0480 resets, a repeated
        // 0x0480 does not, and 0x0400 followed by 0x0480 resets again.
        if ((*bits & CwValid) && (*bits & CwReset) && !((old & CwValid) && (old & CwReset)))
            faultReset();
        break;
    }
    case ParamCmd: {
        const std::optional<DriveTexts::PresetCommand> command =
            DriveTexts::parsePresetCommand(text);
        if (!command)
            throw refuse();
        m_texts[var] = text.trimmed();
        // Noted before the command is carried out, so that a new receive time set by this very
        // command is counted from this input.
        noteInputReceived();
        handlePresetCommand(*command);
        return;
    }
    default:
        throw refuse();
    }
    // Comes before evaluate(), because the target depends on the time-out flag that this call
    // clears.
    noteInputReceived();
    evaluate();
}

// ---- parameters -----------------------------------------------------------------

void SimulatedDrive::handlePresetCommand(const DriveTexts::PresetCommand &command)
{
    // A recall changes no state, so it is answered without an evaluation. The answer reads the
    // parameter when it is sent, not now.
    if (command.mode == DriveTexts::PresetCommand::Recall) {
        // A number the drive does not have is answered, as refused, with nothing.
        answerLater(command.index, !m_parameters.contains(command.index));
        return;
    }

    // The store command has a fault of its own, so a test can let settings through and lose only
    // the store, or the other way round. An ignored write gets no answer at all.
    if (command.index == StoreParameter ? m_writeFault == WriteFault::IgnoreStore
                                        : m_writeFault == WriteFault::Ignore)
        return;
    // Clamping comes before the refusal test, so an out-of-range value is taken at the limit
    // without a word: with a range of 0 to 60, a written 75 becomes 60.
    qint32 value = command.value;
    if (m_writeFault == WriteFault::Clamp) {
        if (const DriveParameter *listed = familyList(m_family).find(command.index))
            value = qBound(listed->minimum, value, listed->maximum);
    }
    // Only a refusal is answered. An accepted write is silent, and a client that wants to be sure
    // has to recall the parameter.
    if (refusesWrite(command.index, value)) {
        // The working value stays; the answer tells whoever reads the variable.
        answerLater(command.index, true);
        return;
    }

    switch (command.index) {
    case StoreParameter:
        // An action, not a value: 1 copies the working values to the non-volatile
        // copy; the parameter itself always reads 0.
        if (value == 1) {
            // Commands are actions, not settings: the copy keeps them at rest.
            m_nonVolatile = m_parameters;
            m_nonVolatile.insert(AdaptationParameter, 0);
            // Tells the owner that the lasting copy changed; takeBackStore() lets it put an
            // earlier copy back.
            Q_EMIT nonVolatileChanged();
        }
        return;
    case AdaptationParameter:
        m_parameters.insert(command.index, value);
        // Values 1 and 2 only arm the adaptation. evaluate() starts it once a start command is
        // present and the motor stands still; writing 0 before that disarms it.
        if (m_ama != Ama::Running) {
            if (value == 1 || value == 2)
                m_ama = Ama::Armed;
            else if (m_ama == Ama::Armed)
                m_ama = Ama::Idle;
        }
        break;
    default:
        m_parameters.insert(command.index, value);
        break;
    }
    if (command.index == ReceiveTimeParameter) {
        // A new receive time counts from the last input, not after the old one ran out.
        ++m_receiveSerial;
        // The raised serial makes the pending check do nothing, so its flag must be cleared here,
        // or no new check would be scheduled.
        m_receiveCheckPending = false;
        scheduleReceiveCheck();
    }
    evaluate();
}

// Applies to presets, not recalls. The tests are made on the value after any clamping, and both
// limits of the range are allowed.
bool SimulatedDrive::refusesWrite(int index, qint32 value) const
{
    // As a drive answers: only the settings of its list, within their ranges, and the
    // two commands it carries out.
    const DriveParameter *listed = familyList(m_family).find(index);
    if (!listed)
        return true;
    if (listed->access == DriveParameter::Access::ReadOnly)
        return true;
    if (listed->access == DriveParameter::Access::Command && index != AdaptationParameter &&
        index != StoreParameter)
        return true;
    // A running adaptation ends by a stop, not by a write.
    if (index == AdaptationParameter && m_ama == Ama::Running)
        return true;
    return value < listed->minimum || value > listed->maximum;
}

// Delays the answer as a real device would. A reset or a change between offline and online raises
// the epoch, and an answer still under way from before it is dropped.
void SimulatedDrive::answerLater(int index, bool refused)
{
    const quint32 epoch = m_epoch;
    Clock::current().callAfter(m_answerDelayMs, this, [this, epoch, index, refused]() {
        if (epoch == m_epoch && m_online)
            answer(index, refused);
    });
}

void SimulatedDrive::answer(int index, bool refused)
{
    // Kept aside because the countdown may clear the fault while this answer must still show it.
    AnswerFault::Kind kind = m_answerFault.kind;
    // A positive count is the number of answers still to spoil: with 2, the first leaves 1 and the
    // second clears the fault. A negative count never reaches 0 and lasts until the fault is
    // replaced or cleared.
    if (kind != AnswerFault::None && m_answerFault.count > 0 && --m_answerFault.count == 0)
        m_answerFault = AnswerFault{};

    QString text;
    switch (kind) {
    case AnswerFault::NoAnswer:
        return;
    case AnswerFault::WrongIndex: {
        // Numbers go up to 65535, so the neighbour of the last one wraps to 0.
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
    m_texts[ParamResp] = text;
    // Written here and not through setOutput(), which drops a text equal to the last one. A client
    // that recalls the same parameter twice would then wait for its second answer in vain.
    m_lastSent[ParamResp] = Clock::current().tick();
    Q_EMIT valueChanged(variableName(m_family, ParamResp), text);
}

QMap<int, qint32> SimulatedDrive::nonVolatileParameters() const
{
    QMap<int, qint32> values;
    for (auto it = m_nonVolatile.cbegin(); it != m_nonVolatile.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

// Fills the lasting copy only. It starts from the defaults, so a parameter missing from the stored
// set still has a value.
void SimulatedDrive::loadNonVolatile(const QMap<int, qint32> &stored)
{
    m_nonVolatile.clear();
    const QMap<int, qint32> defaults = defaultParameters(m_family);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_nonVolatile.insert(it.key(), it.value());
    // A stored value the drive would refuse (a number it does not have, a command, a
    // value out of range, from a damaged or hand-edited database) is not taken: the
    // default stays, so nothing the drive holds is a value it refuses.
    const ParameterList &list = familyList(m_family);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const DriveParameter *listed = list.find(it.key());
        if (listed && listed->access != DriveParameter::Access::Command &&
            it.value() >= listed->minimum && it.value() <= listed->maximum)
            m_nonVolatile.insert(it.key(), it.value());
    }
}

// Brings back stored values and makes them the working ones at once, without the stop and the
// cleared inputs of reset().
void SimulatedDrive::restoreNonVolatile(const QMap<int, qint32> &stored)
{
    loadNonVolatile(stored);
    m_parameters = m_nonVolatile;
    scheduleReceiveCheck();
    evaluate();
}

// Undoes a store in the lasting copy alone. The working values stay, so the motor is not
// disturbed.
void SimulatedDrive::takeBackStore(const QMap<int, qint32> &stored)
{
    loadNonVolatile(stored);
}

// ---- device -------------------------------------------------------------------

void SimulatedDrive::reset()
{
    // Makes the answers, steps, receive checks and adaptation timers under way do nothing. They
    // return before they clear their pending flags, so the flags are cleared here; left set, they
    // would block new timers.
    ++m_epoch;
    m_stepPending = false;
    m_receiveCheckPending = false;
    resetInputs();
    // Settings that were written but never stored are lost here, as in a power cycle.
    // Temperatures, energy, warnings, digital inputs and injected faults stay.
    m_parameters = m_nonVolatile;
    m_alarm = 0;
    m_rampingTrip = false;
    m_ama = Ama::Idle;
    m_receiveTimedOut = false;
    m_output = 0.0;
    m_active = false;
    m_running = false;
    m_quickStop = false;
    m_lastReceived = Clock::current().tick();
    // Online, clients are told that the old answer is gone; offline, the text changes silently.
    if (m_online && m_texts[ParamResp] != initialParamText())
        setOutput(ParamResp, initialParamText());
    else
        m_texts[ParamResp] = initialParamText();
    scheduleReceiveCheck();
    evaluate();
}

void SimulatedDrive::setOnline(bool online)
{
    if (online == m_online)
        return;
    ++m_epoch;
    // Heartbeats have a serial of their own, because reset() raises the epoch without stopping
    // them.
    ++m_heartbeatSerial;
    m_stepPending = false;
    m_receiveCheckPending = false;
    if (!online) {
        // The application stops: no motor, no adaptation, nothing sent; back online,
        // the motor waits for a new start.
        dropStart();
        // An interrupted adaptation leaves its alarm, so the drive comes back tripped and needs a
        // fault reset before it runs.
        if (m_ama == Ama::Running)
            abortAdaptation();
        m_output = 0.0;
        m_active = false;
        m_running = false;
        m_online = false;
        return;
    }
    m_online = true;
    // Silence while offline does not count: the receive time starts anew, and so do the send times
    // below, which would otherwise make all outputs due at once.
    m_lastReceived = Clock::current().tick();
    m_receiveTimedOut = false;
    m_lastSent.fill(m_lastReceived);
    scheduleReceiveCheck();
    scheduleHeartbeat();
    evaluate();
}

void SimulatedDrive::setMaxSendTime(int milliseconds)
{
    // A time below the floor (kept from before the floor existed) is taken as the floor.
    m_maxSendTimeMs = milliseconds <= 0 ? 0 : qMax(milliseconds, MinMaxSendTimeMs);
    // Ends the running chain of heartbeats, so that the old interval does not go on beside the new
    // one.
    ++m_heartbeatSerial;
    scheduleHeartbeat();
}

// One timer serves all outputs and is set for the one due first. With a maximum send time of 60000
// ms and the oldest output sent 45000 ms ago, it fires in 15000 ms.
void SimulatedDrive::scheduleHeartbeat()
{
    if (m_maxSendTimeMs <= 0 || !m_online)
        return;
    // The next output due: the oldest send plus the maximum send time.
    const quint32 now = Clock::current().tick();
    quint32 wait = quint32(m_maxSendTimeMs);
    for (int var = FirstOutput; var < VarCount; ++var) {
        if (!belongs(var))
            continue;
        // Unsigned subtraction gives the right age even when the tick counter has wrapped past
        // zero in between.
        const quint32 since = now - m_lastSent[var];
        const quint32 left =
            since >= quint32(m_maxSendTimeMs) ? 0 : quint32(m_maxSendTimeMs) - since;
        wait = qMin(wait, left);
    }
    const quint32 serial = m_heartbeatSerial;
    Clock::current().callAfter(int(qMax<quint32>(wait, 1)), this,
                               [this, serial]() { heartbeat(serial); });
}

// Repeats the outputs that are due and sets the next timer. An output that changed lately was sent
// then and is passed over until its own time is up.
void SimulatedDrive::heartbeat(quint32 serial)
{
    if (serial != m_heartbeatSerial || !m_online || m_maxSendTimeMs <= 0)
        return;
    const quint32 now = Clock::current().tick();
    for (int var = FirstOutput; var < VarCount; ++var) {
        if (!belongs(var) || now - m_lastSent[var] < quint32(m_maxSendTimeMs))
            continue;
        m_lastSent[var] = now;
        Q_EMIT valueChanged(variableName(m_family, var), m_texts[var]);
    }
    scheduleHeartbeat();
}

// A number outside the known functions counts as Off, so that no invalid enumeration value reaches
// the switches.
SimulatedDrive::TimeoutFunction SimulatedDrive::timeoutFunction() const
{
    const qint32 value = parameter(TimeoutFunctionParameter);
    return value >= 0 && value <= int(TimeoutFunction::StopAndTrip) ? TimeoutFunction(value)
                                                                    : TimeoutFunction::Off;
}

void SimulatedDrive::receiveTimedOut()
{
    m_receiveTimedOut = true;
    // Kept for the Freeze function, which holds the output of this moment, even if a ramp was
    // under way to another target.
    m_timeoutHold = m_output;
    switch (timeoutFunction()) {
    case TimeoutFunction::Stop:
        dropStart();
        break;
    case TimeoutFunction::StopAndTrip:
        // Ramps down (the time-out alarm does not coast the motor) and stays tripped
        // until a fault reset.
        m_alarm |= bit(TimeoutBit);
        m_rampingTrip = true;
        dropStart();
        break;
    // Nothing to do here for these: targetPercent() looks at the time-out flag and chooses the
    // output for as long as it is set.
    case TimeoutFunction::Off:
    case TimeoutFunction::Freeze:
    case TimeoutFunction::Jog:
    case TimeoutFunction::Maximum:
        // They last while no input arrives; the next one gives the control back.
        break;
    }
    evaluate();
}

void SimulatedDrive::dropStart()
{
    // A stop that needs a new start: the drive no longer holds the start command, so
    // the motor runs again only when a program writes a start (off to on), never on a
    // reference or a parameter write.
    const QString off =
        m_family == Family::RZT ? QStringLiteral("ST_OFF") : DriveTexts::formatSwitch({0.0, 0});
    m_startSwitch = false;
    m_texts[StartStop] = off;
    // The setpoint keeps its value and loses only its on state, so the text still shows the last
    // speed asked for.
    if (m_setpointOn) {
        m_setpointOn = false;
        m_texts[DrvSpeedStpt] = DriveTexts::formatSwitch({m_setpoint, 0});
    }
    if (m_controlWord & (CwStart | CwJog)) {
        // Only the start and jog bits go; the valid, brake and reversing bits stay as the client
        // wrote them.
        m_controlWord &= quint16(~(CwStart | CwJog));
        m_texts[Controlword] = DriveTexts::formatBitWord(m_controlWord);
    }
}

void SimulatedDrive::noteInputReceived()
{
    // A timed-out drive recovers with the next input; its caller evaluates again.
    m_lastReceived = Clock::current().tick();
    m_receiveTimedOut = false;
    scheduleReceiveCheck();
}

// At most one check is pending, and inputs do not move it; when it fires it measures the silence
// and, if that is too short, waits for the rest. With a limit of 10 s and an input at 7 s, the
// check at 10 s finds 3 s of silence and comes back 7 s later.
void SimulatedDrive::scheduleReceiveCheck()
{
    const qint32 seconds = parameter(ReceiveTimeParameter);
    if (!m_online || seconds <= 0 || m_receiveCheckPending || m_receiveTimedOut)
        return;
    // The cap of about 12.4 days keeps the milliseconds within an int and well inside the range of
    // a 32-bit tick difference.
    const qint64 limitMs = qMin<qint64>(qint64(seconds) * 1000, 0x3fffffff);
    const quint32 since = Clock::current().tick() - m_lastReceived;
    const qint64 wait = qMax<qint64>(1, limitMs - qint64(since));
    m_receiveCheckPending = true;
    const quint32 epoch = m_epoch;
    const quint32 serial = m_receiveSerial;
    Clock::current().callAfter(int(wait), this, [this, epoch, serial]() {
        if (epoch != m_epoch || serial != m_receiveSerial)
            return;
        m_receiveCheckPending = false;
        // Read again, because restoreNonVolatile() can change the time without a new serial.
        const qint32 seconds = parameter(ReceiveTimeParameter);
        if (seconds <= 0 || !m_online)
            return;
        const quint32 since = Clock::current().tick() - m_lastReceived;
        if (qint64(since) >= qMin<qint64>(qint64(seconds) * 1000, 0x3fffffff)) {
            receiveTimedOut();
        } else {
            scheduleReceiveCheck();
        }
    });
}

// ---- faults -------------------------------------------------------------------

void SimulatedDrive::injectAnswerFault(AnswerFault fault)
{
    // A count of 0 means no fault. It is stored as an empty fault, so answer() has only the kind
    // to look at.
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
    m_alarm |= bit(alarmBit);
    // An outside fault coasts the motor, also one on the time-out's bit.
    m_rampingTrip = false;
    // The start command is dropped with the trip, so clearing the alarm later does not set the
    // motor going by itself.
    dropStart();
    evaluate();
}

// Warnings only show: they neither stop the motor nor drop its start. A bit outside 0 to 15 is
// ignored.
void SimulatedDrive::setWarning(int warningBit, bool on)
{
    if (warningBit < 0 || warningBit > 15)
        return;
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
    // Must follow the test above, which needs the old alarm. An alarm of 0x0006 becomes 0x0002:
    // the trip lock alone stays. Since dropStart() follows, a control word that carries reset and
    // start together only resets, and the start has to come in a later word.
    m_alarm &= bit(1);
    m_rampingTrip = false;
    if (m_ama == Ama::Done)
        m_ama = Ama::Idle;
    // A start given while tripped was not acted on, and is not acted on now.
    if (latched)
        dropStart();
}

// ---- motor --------------------------------------------------------------------

bool SimulatedDrive::isRunning() const
{
    return m_running;
}

// Any one start source is enough, but a valid control word can veto them all. 0x0440 (valid and
// start) does not run, because its brake, coast and quick-stop bits are 0; 0x045C sets them and
// does.
bool SimulatedDrive::runRequested() const
{
    const bool wordValid = m_controlWord & CwValid;
    if (wordValid && (m_controlWord & (CwNoDcBrake | CwNoCoast | CwNoQuickStop)) !=
                         (CwNoDcBrake | CwNoCoast | CwNoQuickStop))
        return false;
    return m_startSwitch || m_setpointOn || (wordValid && (m_controlWord & (CwStart | CwJog)));
}

// What has to hold besides a request. A finished adaptation blocks as well, until a fault reset
// takes it back to idle.
bool SimulatedDrive::runPermitted() const
{
    return m_online && m_alarm == 0 && interlockClosed() && m_ama != Ama::Done;
}

bool SimulatedDrive::coastStop() const
{
    // A trip, an open interlock, a coast or DC-brake command stop the motor at once; a
    // communication time-out's trip ramps it down.
    const quint16 coasting = m_rampingTrip ? quint16(m_alarm & ~bit(TimeoutBit)) : m_alarm;
    if (coasting != 0 || !interlockClosed())
        return true;
    // Quick stop is left out on purpose of this test: it withdraws the run request, and the motor
    // then comes down on a steeper ramp.
    return (m_controlWord & CwValid) &&
           (m_controlWord & (CwNoDcBrake | CwNoCoast)) != (CwNoDcBrake | CwNoCoast);
}

// Chooses the output by precedence: freeze, then the time-out function, then the reference with
// jog, direction and limits applied. evaluate() asks only while the motor is active.
double SimulatedDrive::targetPercent() const
{
    const bool wordValid = m_controlWord & CwValid;
    // The present output becomes the target, which stops a ramp where it is.
    if (wordValid && !(m_controlWord & CwNoFreeze))
        return m_output;
    if (m_receiveTimedOut) {
        // Keeps the direction of turning; standstill counts as forward.
        const double sign = m_output < 0.0 ? -1.0 : 1.0;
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
    double reference = m_setpointOn ? m_setpoint : m_reference;
    // Jog replaces the reference only without the start bit; when both are set, start wins.
    if (wordValid && (m_controlWord & CwJog) && !(m_controlWord & CwStart))
        reference = JogPercent;
    if (wordValid && (m_controlWord & CwReversing))
        reference = -reference;
    const double maxHz = rowValue(6) / 10.0;
    // The lowest frequency as a share of the highest: 5 Hz of 50 Hz is 10 %. The test for 0 avoids
    // a division by zero.
    const double minPercent =
        maxHz > 0.0 ? qBound(0.0, rowValue(5) / 10.0 / maxHz * 100.0, 100.0) : 0.0;
    // With a minimum of 10 %, a reference of 3 gives 10, -3 gives -10, 0 gives 10 and 130 gives
    // 100. The limits act on the size, and the sign comes back afterwards.
    const double magnitude = qBound(minPercent, std::fabs(reference), 100.0);
    return reference < 0.0 ? -magnitude : magnitude;
}

void SimulatedDrive::startAdaptation()
{
    m_ama = Ama::Running;
    const quint32 epoch = m_epoch;
    Clock::current().callAfter(m_amaTimeMs, this, [this, epoch]() {
        if (epoch != m_epoch || m_ama != Ama::Running)
            return;
        // Done: the motor data are measured; the drive waits for a fault reset.
        m_ama = Ama::Done;
        m_parameters.insert(AdaptationParameter, 0);
        evaluate();
    });
}

// Leaves the drive tripped with its start dropped. It does not evaluate: evaluate() itself calls
// it and goes on with the new state, and setOnline() is about to stop everything.
void SimulatedDrive::abortAdaptation()
{
    m_ama = Ama::Idle;
    m_parameters.insert(AdaptationParameter, 0);
    m_alarm |= bit(2); // "AMA Fault"
    m_rampingTrip = false;
    dropStart();
}

// The one place where inputs, alarms, adaptation and parameters become motor state. The order
// matters: the adaptation is settled first because aborting it raises an alarm, which the coast
// test, the active flag and the target after it must already see.
void SimulatedDrive::evaluate()
{
    if (!m_online)
        return;
    // Taken before an abort can drop the start. The value may then be out of date, but the abort's
    // alarm keeps runPermitted() false, so the motor still does not become active.
    const bool requested = runRequested();
    if (m_ama == Ama::Running && (!requested || !runPermitted() || coastStop()))
        abortAdaptation();
    // Starts from standstill only; an armed adaptation waits while the motor still turns.
    if (m_ama == Ama::Armed && requested && runPermitted() && !coastStop() && m_output == 0.0)
        startAdaptation();
    if (coastStop())
        m_output = 0.0;
    m_active = requested && runPermitted() && !coastStop() && m_ama != Ama::Running;
    m_quickStop = (m_controlWord & CwValid) && !(m_controlWord & CwNoQuickStop);
    m_target = m_active ? targetPercent() : 0.0;
    // A motor that is ramping down is no longer active but still running, until its output reaches
    // 0.
    m_running = m_active || m_output != 0.0;
    // Comes before updateOutputs(): it may add up the heat and energy of the time just past, and
    // that needs the old current and power, which updateOutputs() replaces.
    scheduleStep();
    updateOutputs();
}

void SimulatedDrive::scheduleStep()
{
    const bool moving = m_output != m_target || m_running || m_ama == Ama::Running;
    // Within 0.05 degrees of both ambient values the model counts as cold, so an idle drive stops
    // its timer altogether.
    const bool cooling = std::fabs(m_motorTemp - AmbientMotor) > 0.05 ||
                         std::fabs(m_inverterTemp - AmbientInverter) > 0.05;
    if (!moving && !cooling)
        return;
    const int period = moving ? FastStepMs : SlowStepMs;
    // A pending step that is as fast or faster will do. A slower one is overtaken by the new
    // serial below, which makes its callback do nothing.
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
    const quint32 serial = ++m_stepSerial;
    const quint32 epoch = m_epoch;
    Clock::current().callAfter(period, this, [this, serial, epoch]() {
        if (serial != m_stepSerial || epoch != m_epoch || !m_online)
            return;
        m_stepPending = false;
        const quint32 now = Clock::current().tick();
        // The time really passed and not the nominal period, so a late timer does not stretch the
        // ramp.
        const quint32 elapsed = now - m_lastStep;
        m_lastStep = now;
        step(elapsed);
    });
}

void SimulatedDrive::step(quint32 elapsedMs)
{
    const double seconds = elapsedMs / 1000.0;

    // Ramp towards the target: up with the ramp-up time, down with the ramp-down
    // time (both from 0 to maximum frequency), through 0 when the direction changes.
    if (m_output != m_target) {
        // Slowing means moving towards 0, in either direction of turning.
        const bool slowing =
            (m_output > 0.0 && m_target < m_output) || (m_output < 0.0 && m_target > m_output);
        // On a reversal the ramp first aims at 0. From 50 to -50 it comes down with the ramp-down
        // time, lands exactly on 0, and the next step goes on with the ramp-up time.
        const double limit = slowing && (m_target * m_output <= 0.0) ? 0.0 : m_target;
        const double rampSeconds = slowing ? rowValue(8) : rowValue(7);
        // A 3 s ramp moves 3.33 % in 100 ms. A ramp time of 0 gives a step so large that the limit
        // is reached at once.
        double stepSize = rampSeconds > 0.0 ? 100.0 / rampSeconds * seconds : 1e9;
        // At 33.3 % per 100 ms, a quick stop from full output takes about 0.3 s with a 3 s ramp.
        if (slowing && m_quickStop)
            stepSize *= QuickStopFactor;
        // Landing exactly on the limit rules out overshoot and lets other code compare output and
        // target for equality.
        if (std::fabs(limit - m_output) <= stepSize)
            m_output = limit;
        else
            m_output += limit > m_output ? stepSize : -stepSize;
    }
    m_running = m_active || m_output != 0.0;
    // Runs before updateOutputs(), so the elapsed time is charged with the current and power that
    // held during it.
    advanceThermal(seconds);
    updateOutputs();
    scheduleStep();
}

// At nominal current the motor heads for 85 degrees and the inverter for 55. The exponential form
// gives the same result for one long step as for many short ones under constant load; after 300 s
// a cold motor has gone 63 % of the way, to about 63 degrees.
void SimulatedDrive::advanceThermal(double seconds)
{
    // Energy and the two temperatures (first order towards their loaded values).
    m_energyKWh += m_power * seconds / 3600.0;
    const double nominalAmps = rowValue(3) / 100.0;
    const double load = nominalAmps > 0.0 ? m_current / nominalAmps : 0.0;
    const double motorGoal = AmbientMotor + 60.0 * load * load;
    const double inverterGoal = AmbientInverter + 25.0 * load;
    m_motorTemp += (motorGoal - m_motorTemp) * (1.0 - std::exp(-seconds / 300.0));
    m_inverterTemp += (inverterGoal - m_inverterTemp) * (1.0 - std::exp(-seconds / 60.0));
}

// ---- outputs ------------------------------------------------------------------

void SimulatedDrive::setOutput(int var, const QString &text)
{
    // An unchanged text is neither sent nor counted as sent, so its heartbeat still comes when
    // due.
    if (m_texts[var] == text)
        return;
    m_texts[var] = text;
    m_lastSent[var] = Clock::current().tick();
    if (m_online)
        Q_EMIT valueChanged(variableName(m_family, var), m_texts[var]);
}

void SimulatedDrive::setNumber(int var, double value, int decimals)
{
    static constexpr double scales[] = {1.0, 10.0, 100.0, 1000.0};
    // Compared at the shown precision: 49.96 and 50.04 both scale to 500 with one decimal, and the
    // small drift causes no update. The number of decimals must be 0 to 3.
    const qint64 scaled = std::llround(value * scales[decimals]);
    if (scaled == m_scaled[var])
        return;
    m_scaled[var] = scaled;
    setOutput(var, DriveTexts::formatNumber(value, decimals));
}

void SimulatedDrive::setWord(Word which, quint16 bits)
{
    // Listed in the order of the Word enumeration, whose value is used as the index.
    static constexpr int vars[6] = {DrvStatus, Statusword, Alarmword,
                                    Warning1,  Warning2,   DigitlInput};
    const size_t index = size_t(which);
    const int var = vars[index];
    // The empty text marks a word that was never written, so the first call goes through even when
    // the bits are 0.
    if (m_words[index] == bits && !m_texts[var].isEmpty())
        return;
    m_words[index] = bits;
    // Warning2 and the digital inputs are worked out for QX as well and dropped here.
    if (belongs(var))
        setOutput(var, DriveTexts::formatBitWord(bits));
}

// Derives all shown values from output, target and parameters, and lets setNumber() and setWord()
// decide what is new. It also sets the current and power that advanceThermal() uses for the time
// up to the next call.
void SimulatedDrive::updateOutputs()
{
    const double maxHz = rowValue(6) / 10.0;
    // Replaces a nominal frequency of 0 or less, by which the speed is divided.
    const double nominalHz = rowValue(2) > 0 ? rowValue(2) : 50.0;
    const double nominalAmps = rowValue(3) / 100.0;
    const double nominalVolts = rowValue(1);
    const double nominalKw = rowValue(0) / 100.0;
    const double hz = std::fabs(m_output) / 100.0 * qMax(0.0, maxHz);
    const double speed = qMin(hz / nominalHz, 1.5);
    const bool ramping = m_output != m_target;
    const bool speedingUp = ramping && std::fabs(m_target) > std::fabs(m_output);
    const bool slowingDown = ramping && !speedingUp;
    const bool adapting = m_ama == Ama::Running;

    double volts = 0.0;
    if (m_running) {
        // RZT defaults at a steady 100 %: 50 Hz, speed 1, 15 A times 0.9 is 13.5 A, 7.5 kW times
        // 0.8 is 6 kW, at 400 V. While speeding up at that speed the current would be 15 A.
        m_current = nominalAmps * (0.35 + 0.55 * speed + (speedingUp ? 0.15 : 0.0));
        m_power = nominalKw * 0.8 * speed * (speedingUp ? 1.2 : 1.0);
        volts = nominalVolts * qMin(speed, 1.0);
    } else if (adapting) {
        // The adaptation loads the motor without turning it, so it warms the motor but adds no
        // energy.
        m_current = nominalAmps * 0.5;
        m_power = 0.0;
        volts = nominalVolts * 0.1;
    } else {
        m_current = 0.0;
        m_power = 0.0;
    }

    setNumber(OutputPcnt, m_output, 1);
    setNumber(OutputHz, hz, 1);
    setNumber(DrvCurnt, m_current, 1);
    setNumber(DrvPwr, m_power, 2);
    setNumber(DrvEnrg, m_energyKWh, 1);
    setNumber(Voltage, volts, 1);
    // Braking feeds energy back, shown as a rise from 540 to 580 V while a running motor slows
    // down.
    setNumber(DCVoltage, MainsDcVolts + (slowingDown && m_running ? 40.0 : 0.0), 1);
    setNumber(TempMtr, m_motorTemp, 1);
    setNumber(TempInvrtr, m_inverterTemp, 1);

    const bool requested = runRequested();
    const bool atReference = m_running && m_active && !ramping;
    const double reference = m_setpointOn ? m_setpoint : m_reference;
    const bool referenceHigh = m_active && std::fabs(reference) > 100.0;
    // The reference and time-out warnings are added for display and not stored in m_warnings, so
    // they vanish when their cause does.
    const quint16 warnings =
        m_warnings | (referenceHigh ? bit(0) : 0) | (m_receiveTimedOut ? bit(3) : 0);
    const bool alarm = m_alarm != 0;
    const bool running = m_running;

    // QX has no second warning word: its adaptation shows in the words it has, as the
    // motor energised ("Running") while it runs and a warning until the fault reset
    // when it is done.
    const bool qx = m_family == Family::QX;
    const bool shownRunning = running || (qx && adapting);
    const bool shownWarning = warnings != 0 || (qx && m_ama == Ama::Done);

    quint16 drvStatus = 0;
    if (shownRunning)
        drvStatus |= bit(13);
    if (shownWarning)
        drvStatus |= bit(14);
    if (alarm)
        drvStatus |= bit(15);

    quint16 status = bit(0) | bit(9); // control ready, auto mode
    if (!alarm && m_ama != Ama::Done)
        status |= bit(1);
    if (interlockClosed())
        status |= bit(2);
    if (alarm)
        status |= bit(3);
    if (shownWarning)
        status |= bit(7);
    if (atReference)
        status |= bit(8);
    // In range means turning between the lowest and highest frequency, so the bit stays off while
    // a start ramp is still below the lowest one.
    if (running && hz >= rowValue(5) / 10.0 && hz <= maxHz)
        status |= bit(10);
    if (shownRunning)
        status |= bit(11);
    // This bit and the next two sum up groups of warning bits, so a client that reads only the
    // status word sees the kind of warning.
    if (warnings & (bit(10) | bit(11) | bit(12) | bit(13)))
        status |= bit(13);
    if (warnings & (bit(5) | bit(6)))
        status |= bit(14);
    if (warnings & (bit(7) | bit(8) | bit(9)))
        status |= bit(15);

    quint16 warning2 = 0;
    if (m_ama == Ama::Done)
        warning2 |= bit(4);
    if (adapting)
        warning2 |= bit(5);
    if (ramping && running)
        warning2 |= bit(7);
    if (m_output < 0.0 || (running && m_target < 0.0))
        warning2 |= bit(8);
    if (atReference)
        warning2 |= bit(9);
    if (running)
        warning2 |= bit(10);
    if (requested)
        warning2 |= bit(14);
    // Shows a start that is being held back, for example by an alarm or an open interlock.
    if (requested && !runPermitted())
        warning2 |= bit(15);

    setWord(Word::DrvStatus, drvStatus);
    setWord(Word::Statusword, status);
    setWord(Word::Alarmword, m_alarm);
    setWord(Word::Warning1, warnings);
    setWord(Word::Warning2, warning2);
    setWord(Word::DigitlInput, m_inputs);
}
