/*
 * Maps the variable numbers of each family to names and keeps the text, last send time and last
 * scaled reading per number. The static functions answer for a family without a drive, and the
 * member forms pass the drive's own family to them. The arrays are indexed by the number directly,
 * so a name goes through indexOf() first and a -1 must not be used as an index. A number output
 * passes through setNumber() to setOutput(), which decides whether the text has changed.
 */
#include "DriveVariables.h"

#include "DriveTexts.h"

#include <cmath>
#include <limits>

namespace {
// The order in which names() lists them: the drive window's variables, then the
// optional channels.
using V = DriveVariables;
// A variable added to the enum must be entered here too, or names() does not list it although
// indexIn() finds it.
constexpr int rztOrder[] = {
    V::ParamCmd,   V::ParamResp, V::OutputPcnt,  V::DrvStatus,   V::Statusword, V::Alarmword,
    V::Warning1,   V::Warning2,  V::DigitlInput, V::Controlword, V::RefPcnt,    V::StartStop,
    V::ResetFault, V::OutputHz,  V::DrvCurnt,    V::DrvPwr,      V::DrvEnrg,    V::Voltage,
    V::DCVoltage,  V::TempMtr,   V::TempInvrtr};
constexpr int qxOrder[] = {V::DrvSpeedStpt, V::DrvCurnt,    V::ParamCmd,   V::ParamResp,
                           V::OutputPcnt,   V::DrvStatus,   V::Statusword, V::Alarmword,
                           V::Warning1,     V::Controlword, V::RefPcnt,    V::StartStop,
                           V::ResetFault,   V::OutputHz,    V::DrvPwr,     V::DrvEnrg,
                           V::Voltage,      V::DCVoltage,   V::TempMtr,    V::TempInvrtr};
} // namespace

DriveVariables::DriveVariables(SimFamily family)
    : m_family(family)
{
    // No reading scales to this value, so the first setNumber() writes a text even for 0.
    m_scaled.fill(std::numeric_limits<qint64>::min());
}

const QString &DriveVariables::name(SimFamily family, int var)
{
    // The order must follow the Var enum, because the number is the index. A number outside
    // 0..Count-1 must be kept out by the caller.
    static const QString names[Count] = {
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
    if (var == Warning1 && family == SimFamily::QX)
        return qxWarning;
    return names[var];
}

bool DriveVariables::belongsTo(SimFamily family, int var)
{
    if (var < 0 || var >= Count)
        return false;
    if (family == SimFamily::RZT)
        return var != DrvSpeedStpt;
    return var != Warning2 && var != DigitlInput;
}

int DriveVariables::indexIn(SimFamily family, const QString &nvName)
{
    for (int var = 0; var < Count; ++var) {
        // The family test keeps a name the family lacks from being found: "nvoWarning2" gives -1
        // for QX.
        if (belongsTo(family, var) && name(family, var) == nvName)
            return var;
    }
    return -1;
}

QStringList DriveVariables::names() const
{
    QStringList listed;
    if (m_family == SimFamily::RZT) {
        for (int var : rztOrder)
            listed << name(var);
    } else {
        for (int var : qxOrder)
            listed << name(var);
    }
    return listed;
}

bool DriveVariables::setOutput(int var, const QString &text, quint32 now)
{
    if (m_texts[var] == text)
        return false;
    // The send time moves only with a changed text; a repeated answer is marked by markSent()
    // instead.
    m_texts[var] = text;
    m_lastSent[var] = now;
    return true;
}

bool DriveVariables::setNumber(int var, double value, int decimals, quint32 now)
{
    static constexpr double scales[] = {1.0, 10.0, 100.0, 1000.0};
    // With one decimal, 12.31 and 12.34 both scale to 123, so the second returns here without
    // formatting a text.
    const qint64 scaled = std::llround(value * scales[decimals]);
    if (scaled == m_scaled[var])
        return false;
    m_scaled[var] = scaled;
    return setOutput(var, DriveTexts::formatNumber(value, decimals), now);
}
