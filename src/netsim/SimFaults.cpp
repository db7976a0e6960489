/*
 * Keeps the failures armed for platform calls and the faults set on drives, both keyed by device
 * path, and translates their names to and from text. Arming appends to a list for the path;
 * check() walks that list on a call and throws the first failure that is due, counting it down and
 * dropping it when used up. Drive faults are stored for lookup and also passed to a callback, so
 * that running drives can follow. Trips are not stored at all, just forwarded. The callbacks are
 * optional and are tested before use.
 */
#include "SimFaultsImpl.h"

#include "PlatformError.h"

#include <array>
#include <utility>

namespace {

// The size must equal the number of entries. A larger one compiles but leaves zeroed pairs at the
// end, whose null name would match an empty string and yield Any.
const std::array<std::pair<const char16_t *, SimFaults::Call>, 22> kCalls = {{
    {u"Any", SimFaults::Call::Any},
    {u"Lookup", SimFaults::Call::Lookup},
    {u"ValueRead", SimFaults::Call::ValueRead},
    {u"ValueWrite", SimFaults::Call::ValueWrite},
    {u"StateRead", SimFaults::Call::StateRead},
    {u"StateWrite", SimFaults::Call::StateWrite},
    {u"Commissioned", SimFaults::Call::Commissioned},
    {u"Test", SimFaults::Call::Test},
    {u"Reset", SimFaults::Call::Reset},
    {u"Records", SimFaults::Call::Records},
    {u"UpdateTag", SimFaults::Call::UpdateTag},
    {u"ServerOpen", SimFaults::Call::ServerOpen},
    {u"NetworkLookup", SimFaults::Call::NetworkLookup},
    {u"NetworkOpen", SimFaults::Call::NetworkOpen},
    {u"SystemLookup", SimFaults::Call::SystemLookup},
    {u"SystemOpen", SimFaults::Call::SystemOpen},
    {u"SystemSetting", SimFaults::Call::SystemSetting},
    {u"SubsystemLookup", SimFaults::Call::SubsystemLookup},
    {u"DeviceLookup", SimFaults::Call::DeviceLookup},
    {u"Templates", SimFaults::Call::Templates},
    {u"TemplateImport", SimFaults::Call::TemplateImport},
    {u"ComponentApps", SimFaults::Call::ComponentApps},
}};

const std::array<std::pair<const char16_t *, SimFaults::DriveFault>, 7> kDriveFaults = {{
    {u"None", SimFaults::DriveFault::None},
    {u"NoAnswer", SimFaults::DriveFault::NoAnswer},
    {u"WrongIndex", SimFaults::DriveFault::WrongIndex},
    {u"Garbage", SimFaults::DriveFault::Garbage},
    {u"IgnoreWrite", SimFaults::DriveFault::IgnoreWrite},
    {u"Clamp", SimFaults::DriveFault::Clamp},
    {u"IgnoreStore", SimFaults::DriveFault::IgnoreStore},
}};

} // namespace

// The match is exact and case sensitive: "ValueRead" is found, "valueread" is not. On failure the
// output argument keeps its former value.
bool SimFaults::callFromName(const QString &name, Call &call)
{
    for (const auto &[text, value] : kCalls) {
        if (name == QString::fromUtf16(text)) {
            call = value;
            return true;
        }
    }
    return false;
}

QString SimFaults::driveFaultName(DriveFault fault)
{
    for (const auto &[text, value] : kDriveFaults) {
        if (value == fault)
            return QString::fromUtf16(text);
    }
    return QStringLiteral("None");
}

bool SimFaults::driveFaultFromName(const QString &name, DriveFault &fault)
{
    for (const auto &[text, value] : kDriveFaults) {
        if (name == QString::fromUtf16(text)) {
            fault = value;
            return true;
        }
    }
    return false;
}

void SimFaultsImpl::failCall(const QString &devicePath, Call call, qint32 number,
                             const QString &description, int times)
{
    // Zero must not reach the list: check() counts down only positive values, so an entry with 0
    // would fail forever, just like a negative count.
    if (times == 0)
        return;
    m_calls[devicePath].append({call, number, description, times});
}

void SimFaultsImpl::failCallAfter(const QString &devicePath, Call call, int skip, qint32 number,
                                  const QString &description, int times)
{
    if (times == 0)
        return;
    // A negative skip counts as 0. With skip 2 and times 1, the first two matching calls pass, the
    // third throws and the fourth passes again.
    m_calls[devicePath].append({call, number, description, times, qMax(0, skip)});
}

void SimFaultsImpl::setDriveFault(const QString &devicePath, DriveFault fault)
{
    // None is stored as absence, so isEmpty() does not count a healthy drive as a fault.
    if (fault == DriveFault::None)
        m_drives.remove(devicePath);
    else
        m_drives.insert(devicePath, fault);
    if (driveFaultChanged)
        driveFaultChanged(devicePath, fault);
}

void SimFaultsImpl::tripDrive(const QString &devicePath, int alarmBit)
{
    if (driveTripped)
        driveTripped(devicePath, alarmBit);
}

void SimFaultsImpl::clear(const QString &devicePath)
{
    QStringList drives;
    if (devicePath.isEmpty()) {
        m_calls.clear();
        drives = m_drives.keys();
        m_drives.clear();
    } else {
        m_calls.remove(devicePath);
        if (m_drives.remove(devicePath))
            drives.append(devicePath);
    }
    // The tables are already emptied here, so a callback that asks for the drive fault gets None.
    // Paths that had no drive fault are not reported.
    if (driveFaultChanged) {
        for (const QString &path : drives)
            driveFaultChanged(path, DriveFault::None);
    }
}

// Entries are tried in the order they were armed. One still skipping is counted down and the
// search goes on, so a single call can lower several skips; once an entry throws, those after it
// are left uncounted. An entry for Any matches whichever call is made.
void SimFaultsImpl::check(const QString &devicePath, Call call)
{
    auto found = m_calls.find(devicePath);
    if (found == m_calls.end())
        return;
    QList<CallFault> &faults = found.value();
    for (int i = 0; i < faults.size(); ++i) {
        CallFault &fault = faults[i];
        if (fault.call != call && fault.call != Call::Any)
            continue;
        if (fault.skip > 0) {
            --fault.skip;
            continue;
        }
        // The error is built before the removal below, because fault refers into the list and
        // would be invalid afterwards.
        const PlatformError error(fault.number, fault.description);
        if (fault.remaining > 0 && --fault.remaining == 0)
            faults.removeAt(i);
        // An emptied list is taken out of the table so that isEmpty() becomes true again once the
        // last failure is used up.
        if (faults.isEmpty())
            m_calls.erase(found);
        throw error;
    }
}
