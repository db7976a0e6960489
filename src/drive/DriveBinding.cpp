/*
 * Connects a drive's network variables to the handles in DriveContext and reads the starting
 * positions of the knob and the switch. SetBrontellNvs clears the old handles, picks the block's
 * variables and runs the family's binding, turning a PlatformError into a message box and false.
 * ReadStartValues does not use those handles: it finds its two variables through FindDriveNv and
 * lets errors reach the caller.
 */
#include "DriveBinding.h"

#include "PlatformError.h"
#include "Prompt.h"
#include "ResourceTexts.h"
#include "StatusWord.h"

#include <cmath>

namespace {

// Resource ids of the RZT variables' names.
enum RztName : int {
    // These numbers must match the ids in the resource text table, since bindRZT uses the texts
    // found there as variable names.
    DrvStatus = 5000,
    Statusword = 5001,
    Alarmword = 5002,
    Warning1 = 5003,
    Warning2 = 5004,
    DigitlInput = 5005,
    OutputPcnt = 5006,
};

void clearBindingHandles(DriveContext &c)
{
    // Both families' handles are listed, so changing from one family to the other leaves nothing
    // behind. A handle added to either binding routine belongs here too.
    for (Ref<NetworkVariable> *handle :
         {&c.oNviDrvSpeedStpt, &c.oNvoDrvCurnt, &c.oNviParamCmd, &c.oNvoParamResp,
          &c.oNvoOutputPcnt, &c.oNvoDrvStatus, &c.oNvoStatusword, &c.oNvoAlarmword, &c.oNvoWarning1,
          &c.oNvoWarning2, &c.oNvoDigitlInput, &c.oNviControlword})
        handle->reset();
}

enum class Word { Plain, Bits };

void bindVariable(Ref<NetworkVariable> &handle, const Ref<Collection<NetworkVariable>> &variables,
                  const QString &name, Word word = Word::Plain)
{
    // The handle is stored before the option is set, so it stays bound even if setting the option
    // fails.
    handle = requireObject(variables->Item(name));
    if (word == Word::Bits)
        handle->setBitFieldOption(true);
}

void bindQX(DriveContext &c, const Ref<Collection<NetworkVariable>> &block)
{
    // These two come from the block itself, the rest from the device interface. oNvoWarning2 and
    // oNvoDigitlInput are not bound for this family and stay null after the clearing.
    bindVariable(c.oNviDrvSpeedStpt, block, QStringLiteral("nviDrvSpeedStpt"));
    bindVariable(c.oNvoDrvCurnt, block, QStringLiteral("nvoDrvCurnt"));
    // The device interface is reached again for every variable.
    const auto device = [&c] { return deviceInterfaceVariables(c); };
    bindVariable(c.oNviParamCmd, device(), QStringLiteral("nviParamCmd"));
    bindVariable(c.oNvoParamResp, device(), QStringLiteral("nvoParamResp"));
    bindVariable(c.oNvoOutputPcnt, device(), QStringLiteral("nvoOutputPcnt"));
    bindVariable(c.oNvoDrvStatus, device(), QStringLiteral("nvoDrvStatus"), Word::Bits);
    bindVariable(c.oNvoStatusword, device(), QStringLiteral("nvoStatusword"), Word::Bits);
    bindVariable(c.oNvoAlarmword, device(), QStringLiteral("nvoAlarmword"), Word::Bits);
    bindVariable(c.oNvoWarning1, device(), QStringLiteral("nvoWarning"), Word::Bits);
    bindVariable(c.oNviControlword, device(), QStringLiteral("nviControlword"));
}

void bindRZT(DriveContext &c, const Ref<Collection<NetworkVariable>> &block)
{
    // A missing resource id throws PlatformError, so it ends the binding just as a missing
    // variable does.
    const auto name = [](RztName id) { return ResourceTexts::text(id); };
    bindVariable(c.oNvoOutputPcnt, block, name(OutputPcnt));
    bindVariable(c.oNvoDrvStatus, block, name(DrvStatus), Word::Bits);
    bindVariable(c.oNvoStatusword, block, name(Statusword), Word::Bits);
    bindVariable(c.oNvoAlarmword, block, name(Alarmword), Word::Bits);
    bindVariable(c.oNvoWarning1, block, name(Warning1), Word::Bits);
    bindVariable(c.oNvoWarning2, block, name(Warning2), Word::Bits);
    bindVariable(c.oNvoDigitlInput, block, name(DigitlInput), Word::Bits);
    bindVariable(c.oNviParamCmd, block, QStringLiteral("nviParamCmd"));
    bindVariable(c.oNvoParamResp, block, QStringLiteral("nvoParamResp"));
    bindVariable(c.oNviControlword, block, QStringLiteral("nviControlword"));
}

} // namespace

bool SetBrontellNvs(DriveContext &context, QWidget *parent)
{
    // Clearing comes before the first step that can fail, so even a failed binding leaves no
    // handle of the earlier drive.
    clearBindingHandles(context);
    try {
        const Ref<Collection<NetworkVariable>> block = blockVariables(context);
        if (context.bQXDrive)
            bindQX(context, block);
        else
            bindRZT(context, block);
        return true;
    } catch (const PlatformError &error) {
        Prompt::current().showMessage(
            {error.description(), QStringLiteral("SetBrontellNvs"), Prompt::Icon::Critical},
            parent);
        return false;
    }
}

DriveStartValues ReadStartValues(const DriveContext &context)
{
    DriveStartValues values;
    {
        // A reference that is not a number raises error 13 here, before the switch variable is
        // read.
        const QString text = context.FindDriveNv(QStringLiteral("nviRefPcnt"))->value();
        const std::optional<double> position = ReadoutValue(text);
        if (!position)
            throw PlatformError(13, QStringLiteral("Type mismatch"));
        values.knobPosition = *position;
    }
    // Any text other than the two stop texts counts as on: "ST_ON", "1,1 1" and also an empty
    // text.
    const QString startStop = context.FindDriveNv(QStringLiteral("nviStartStop"))->value();
    // The stop texts of the two families; either is taken for either family.
    values.switchOn = startStop != QStringLiteral("ST_OFF") && startStop != QStringLiteral("0,0 0");
    return values;
}
