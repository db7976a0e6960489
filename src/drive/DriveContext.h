#pragma once

#include "PlatformObjects.h"
#include "RequireObject.h"

#include <QString>

// Everything the drive window knows about the drive it serves: the drive's device and
// functional block, the handles of its network variables, its family and the flags
// with which the window's tabs keep track of what is still to be read or written.
// One record belongs to the drive window and lives as long as it. Each object field
// holds one reference, given up when the field is cleared or overwritten.
struct DriveContext
{
    // Drive family: true = QX series, false = RZT series.
    bool bQXDrive = false;
    // Slot 0..6 of the command table whose program id matched the device's.
    qint16 iTemplateIndex = 0;
    // File name of the drive's manual, in the folder of the "Dir" help setting.
    QString sManualFile;

    Ref<AppDevice> oDevice;
    Ref<FendixObject> oFXObject;
    // The system the drive was configured in: the window's own, whatever network another
    // object of the process opened since.
    Ref<NetSystem> oSystem;

    // Variable handles; an empty handle holds nothing.
    Ref<NetworkVariable> oNvoParamResp;
    Ref<NetworkVariable> oNviParamCmd;
    Ref<NetworkVariable> oNviControlword;
    Ref<NetworkVariable> oNvoOutputPcnt;
    Ref<NetworkVariable> oNvoDrvStatus;
    // RZT only; empty on QX.
    Ref<NetworkVariable> oNvoDigitlInput;
    Ref<NetworkVariable> oNvoStatusword;
    Ref<NetworkVariable> oNvoAlarmword;
    // nvoWarning1 on RZT, nvoWarning on QX.
    Ref<NetworkVariable> oNvoWarning1;
    // RZT only; empty on QX.
    Ref<NetworkVariable> oNvoWarning2;
    // QX only; bound but used by no operation.
    Ref<NetworkVariable> oNviDrvSpeedStpt;
    Ref<NetworkVariable> oNvoDrvCurnt;
    // The optional variable chosen in the channel list.
    Ref<NetworkVariable> oNvoOptional;
    // The chosen optional channel; 0 = "Channel Off".
    qint16 iOptChannel = 0;

    bool bMonitorEnabled = false;
    bool bLastMonitorRequest = false;
    // The device's last read state was configured online.
    bool bOnline = false;
    bool bKnobPending = false;
    // The configuration tab (rows 5..9 and the maximum send time) still has values
    // to read or write.
    bool bConfigDirty = false;
    // The setup tab (rows 0..4) still has values to read or write.
    bool bSetupDirty = false;
    // The functional-block command has finished its start sequence.
    bool bDriveReady = false;
    bool bCharting = false;
    // Counts functional-block commands, so an operation that let events run can tell
    // that another drive was configured meanwhile.
    quint32 iDriveGeneration = 0;
    // Millisecond tick at which the chart's time axis starts.
    qint32 lChartStart = 0;

    // The drive variable `name` by the family rule: on QX from the device interface's
    // NetworkVariables (block owner, then its Parent), on RZT from the block's own
    // collection. Asks the object server each time; throws PlatformError when the
    // variable cannot be found (no block, no collection, no such variable).
    Ref<NetworkVariable> FindDriveNv(const QString &name) const;

    // Gives up the held objects in the plug-in's end order: the variable handles,
    // the optional variable, the block, the device, then the two QX profile handles.
    void releaseObjects();
};

// The functional block's own variables, and the device interface's NetworkVariables
// (reached from the block through its owner and the owner's Parent). Both ask the
// object server again and throw PlatformError when a step gives no object.
Ref<Collection<NetworkVariable>> blockVariables(const DriveContext &context);
Ref<Collection<NetworkVariable>> deviceInterfaceVariables(const DriveContext &context);
