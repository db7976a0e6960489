#include "DriveMemory.h"

#include "ParameterList.h"

DriveMemory::DriveMemory(SimFamily family)
    : m_family(family)
{
    load({});
    recall();
}

const ParameterList &DriveMemory::list() const
{
    return ParameterList::family(ParameterList::familyName(m_family == SimFamily::QX));
}

QMap<int, qint32> DriveMemory::defaults(SimFamily family)
{
    // Nominal values of a 7.5 kW (RZT) or 5.5 kW (QX) four-pole motor on 400 V, a
    // 0..50 Hz range, 3 s ramps and no receive timeout.
    QMap<int, qint32> values;
    // Every parameter of the family's list, so a backup of a simulated drive is whole.
    const ParameterList &list =
        ParameterList::family(ParameterList::familyName(family == SimFamily::QX));
    for (const DriveParameter &listed : list.parameters())
        values.insert(listed.number, listed.defaultValue);
    const qint32 rzt[10] = {750, 400, 50, 1500, 1460, 0, 500, 3, 3, 0};
    const qint32 qx[10] = {550, 400, 50, 1100, 1450, 0, 500, 3, 3, 0};
    for (int row = 0; row < 10; ++row)
        values.insert(rowParameter(family, row), family == SimFamily::RZT ? rzt[row] : qx[row]);
    values.insert(AdaptationParameter, 0);
    return values;
}

int DriveMemory::rowParameter(SimFamily family, int row)
{
    static constexpr int rzt[10] = {102, 103, 104, 105, 106, 201, 202, 206, 207, 803};
    static constexpr int qx[10] = {120, 122, 123, 124, 125, 302, 303, 341, 342, 803};
    if (row < 0 || row > 9)
        return -1;
    return family == SimFamily::RZT ? rzt[row] : qx[row];
}

bool DriveMemory::refuses(int index, qint32 value) const
{
    // As a drive answers: only the settings of its list, within their ranges, and the
    // two commands it carries out.
    const DriveParameter *listed = list().find(index);
    if (!listed)
        return true;
    if (listed->access == DriveParameter::Access::ReadOnly)
        return true;
    if (listed->access == DriveParameter::Access::Command && index != AdaptationParameter &&
        index != StoreParameter)
        return true;
    return value < listed->minimum || value > listed->maximum;
}

qint32 DriveMemory::clamped(int index, qint32 value) const
{
    if (const DriveParameter *listed = list().find(index))
        return qBound(listed->minimum, value, listed->maximum);
    return value;
}

QMap<int, qint32> DriveMemory::nonVolatile() const
{
    QMap<int, qint32> values;
    for (auto it = m_nonVolatile.cbegin(); it != m_nonVolatile.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

void DriveMemory::load(const QMap<int, qint32> &stored)
{
    m_nonVolatile.clear();
    const QMap<int, qint32> values = defaults(m_family);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_nonVolatile.insert(it.key(), it.value());
    // A stored value the drive would refuse (a number it does not have, a command, a
    // value out of range) is not taken: the default stays, so nothing the drive holds
    // is a value it refuses.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const DriveParameter *listed = list().find(it.key());
        if (listed && listed->access != DriveParameter::Access::Command &&
            it.value() >= listed->minimum && it.value() <= listed->maximum)
            m_nonVolatile.insert(it.key(), it.value());
    }
}

void DriveMemory::store()
{
    // Commands are actions, not settings: the copy keeps them at rest.
    m_nonVolatile = m_working;
    m_nonVolatile.insert(AdaptationParameter, 0);
}
