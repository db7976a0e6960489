/*
 * Puts a drive window on a simulated network for UI tests, filling its context by hand and binding
 * the drive's variables. The current prompt and the system handle are process-wide: construction
 * sets them and destruction clears them, so fixtures must not overlap. Log reads go through the
 * window and need it still loaded.
 */
#include "DriveWindowFixture.h"

#include "DriveBinding.h"
#include "DriveCommands.h"
#include "PlugInState.h"
#include "PresetCodec.h"

#include <stdexcept>

DriveWindowFixture::DriveWindowFixture(const QString &deviceName, const QString &folderName)
    : device(deviceName)
    , net(folderName)
{
    Prompt::setCurrent(&prompt);
    window = std::make_unique<fMain>();
    DriveContext &c = window->driveContext();
    c.oDevice = net.device(device);
    c.oFXObject = net.block(device);
    c.bQXDrive = device.startsWith(u"QX");
    // The system and the drive's variables as the start sequence leaves them, so that
    // a command bringing the monitoring tab forward can switch monitoring on.
    PlugInState::process().oSystem = net.system;
    if (!SetBrontellNvs(c))
        throw std::runtime_error("the drive's variables could not be bound");
    c.bOnline = true;
    c.bSetupDirty = true;
    c.bConfigDirty = true;
    auto records = c.oDevice->DeviceRecords();
    records->Add(AmaOptions::kSingleMotorKey);
    records->Add(AmaOptions::kUseFilterKey);
}

DriveWindowFixture::~DriveWindowFixture()
{
    // Goes before the prompt and system are cleared, since members are destroyed only after this
    // body. A test may already have unloaded the window; resetting an empty pointer does nothing.
    window.reset();
    PlugInState::process().oSystem.reset();
    Prompt::setCurrent(nullptr);
}

QStringList DriveWindowFixture::log(int from) const
{
    return LogRows(*window->logModel(), from);
}

int DriveWindowFixture::logRows() const
{
    return window->logModel()->rowCount();
}

Ref<NetworkVariable> DriveWindowFixture::variable(const QString &name) const
{
    return net.driveVariable(device, name);
}

QString DriveWindowFixture::driveValue(int parameter)
{
    const QString index = QString::number(parameter);
    variable(QStringLiteral("nviParamCmd"))->setValue(PresetReadCommand(index));
    // The answer arrives only as virtual time advances, so reading the response without this run
    // could yield an earlier one.
    net.run(100);
    return ParsePresetResponse(variable(QStringLiteral("nvoParamResp"))->value(), index);
}
