#pragma once

#include "DriveVariables.h"

#include <QHash>
#include <QMap>

class ParameterList;

// The parameters of a simulated drive: the working values and the non-volatile copy
// that a store command writes and a reset or power-up loads, with the rules by which
// the drive refuses a value.
class DriveMemory
{
public:
    static constexpr int AdaptationParameter = 107;
    static constexpr int StoreParameter = 971;
    // The maximum receive time in seconds (0 off) and what the drive does when it runs
    // out.
    static constexpr int ReceiveTimeParameter = 803;
    static constexpr int TimeoutFunctionParameter = 804;

    explicit DriveMemory(SimFamily family);

    // Every parameter of the family's list with its default, the drive window's ten
    // rows with a motor's name plate.
    static QMap<int, qint32> defaults(SimFamily family);
    // The family's parameter numbers of the drive window's ten rows (0..9); -1 else.
    static int rowParameter(SimFamily family, int row);

    qint32 value(int index) const { return m_working.value(index, 0); }
    bool has(int index) const { return m_working.contains(index); }
    void set(int index, qint32 value) { m_working.insert(index, value); }
    // A write the drive's list refuses: a number it does not have, a read-only value, a
    // command other than the two the drive carries out, or a value out of range.
    bool refuses(int index, qint32 value) const;
    // The value limited to the list's range (a drive that clamps instead of refusing).
    qint32 clamped(int index, qint32 value) const;

    QMap<int, qint32> nonVolatile() const;
    // The stored copy: the family's defaults with `stored` over them, except values the
    // drive would refuse (from a damaged or hand-edited database).
    void load(const QMap<int, qint32> &stored);
    // The working values become the stored copy; commands rest there.
    void store();
    // The working values come back from the stored copy.
    void recall() { m_working = m_nonVolatile; }

private:
    const ParameterList &list() const;

    SimFamily m_family;
    QHash<int, qint32> m_working;
    QHash<int, qint32> m_nonVolatile;
};
