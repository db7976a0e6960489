#include "DriveContext.h"

#include "PlatformError.h"

Ref<Collection<NetworkVariable>> blockVariables(const DriveContext &context)
{
    return requireObject(requireObject(context.oFXObject)->NetworkVariables());
}

Ref<Collection<NetworkVariable>> deviceInterfaceVariables(const DriveContext &context)
{
    // The block's owner is the interface's block collection; its Parent is the
    // device interface.
    const Ref<PlatformObject> owner = requireObject(requireObject(context.oFXObject)->Owner());
    const auto deviceInterface = requireObjectAs<DeviceInterface>(owner->Parent());
    return requireObject(deviceInterface->NetworkVariables());
}

Ref<NetworkVariable> DriveContext::FindDriveNv(const QString &name) const
{
    const Ref<Collection<NetworkVariable>> variables =
        bQXDrive ? deviceInterfaceVariables(*this) : blockVariables(*this);
    return requireObject(variables->Item(name));
}

void DriveContext::releaseObjects()
{
    // Releasing a shared reference does not throw; the order is the one the end of
    // the plug-in gives up its objects in.
    oNvoParamResp.reset();
    oNviParamCmd.reset();
    oNviControlword.reset();
    oNvoOutputPcnt.reset();
    oNvoDrvStatus.reset();
    oNvoDigitlInput.reset();
    oNvoStatusword.reset();
    oNvoAlarmword.reset();
    oNvoWarning1.reset();
    oNvoWarning2.reset();
    oNvoOptional.reset();
    oFXObject.reset();
    oDevice.reset();
    // The two QX profile handles are held too; they go last.
    oNviDrvSpeedStpt.reset();
    oNvoDrvCurnt.reset();
}
