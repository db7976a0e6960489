#pragma once

#include <QString>
#include <QStringList>

#include <array>

enum class SimFamily { RZT, QX };

// The network variables of a simulated drive: their numbers and names in each family,
// and the texts they hold. For the number outputs the last value is also kept in units
// of its last decimal, so an unchanged reading formats nothing.
class DriveVariables
{
public:
    // Variable numbers. The names are the same in both families except the first
    // warning word; Warning2 and DigitlInput are RZT only, DrvSpeedStpt is QX only.
    enum Var : int {
        StartStop,
        ResetFault,
        RefPcnt,
        Controlword,
        ParamCmd,
        DrvSpeedStpt,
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
        Count
    };

    explicit DriveVariables(SimFamily family);

    static const QString &name(SimFamily family, int var);
    const QString &name(int var) const { return name(m_family, var); }
    // The variable's number in the family, -1 for a name it does not have.
    static int indexIn(SimFamily family, const QString &nvName);
    int indexOf(const QString &nvName) const { return indexIn(m_family, nvName); }
    static bool belongsTo(SimFamily family, int var);
    bool belongs(int var) const { return belongsTo(m_family, var); }
    // The drive window's variables, then the optional ones.
    QStringList names() const;

    const QString &text(int var) const { return m_texts[var]; }
    // Sets a text without counting it as sent (inputs, and outputs while offline).
    void setText(int var, const QString &text) { m_texts[var] = text; }
    // Sets an output's text; false when it had it already.
    bool setOutput(int var, const QString &text, quint32 now);
    // Sets a number output with `decimals` (0..3); false when it shows the same.
    bool setNumber(int var, double value, int decimals, quint32 now);
    quint32 lastSent(int var) const { return m_lastSent[var]; }
    void markSent(int var, quint32 now) { m_lastSent[var] = now; }
    void markAllSent(quint32 now) { m_lastSent.fill(now); }

private:
    SimFamily m_family;
    std::array<QString, Count> m_texts;
    std::array<quint32, Count> m_lastSent{};
    std::array<qint64, Count> m_scaled;
};
