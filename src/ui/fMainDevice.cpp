// The drive window's device management: the device state in the status bar, the
// command controls that follow it, the device test and the Manage submenu.

#include "fMain.h"

#include "ControlTexts.h"
#include "DeviceStatus.h"
#include "DriveWindowAccess.h"
#include "LedSwitch.h"
#include "PlatformError.h"
#include "PlugInState.h"
#include "ProductNames.h"
#include "Prompt.h"
#include "RotaryKnob.h"
#include "StripChart.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

void fMain::ShowDeviceState()
{
    DriveContext &d = m_context;
    d.bOnline = false;
    const Ref<NetSystem> system =
        requireObject(m_context.oSystem ? m_context.oSystem : PlugInState::process().oSystem);
    QString state;
    if (system->mode() == 1) {
        state = TextSource::current().text(750);
    } else if (!requireObject(d.oDevice)->commissioned()) {
        state = TextSource::current().text(800);
    } else {
        // From the state read on, failures are ignored: a failed read shows its
        // description and leaves the device offline.
        FailureStretch stretch;
        if (!stretch.run([&] {
                const qint16 code = d.oDevice->state();
                state = DeviceStateText(code);
                d.bOnline = IsOnlineState(code);
            }))
            state = stretch.lastError()->description();
        stretch.run([&] {
            setPanelText(QStringLiteral("STATE"), state + u' ');
            EnableDriveControls(d.bOnline);
        });
        return;
    }
    setPanelText(QStringLiteral("STATE"), state + u' ');
    EnableDriveControls(d.bOnline);
}

void fMain::EnableDriveControls(bool online)
{
    Controls &c = m_ui;
    for (QWidget *control : std::initializer_list<QWidget *>{
             c.cmdSw, c.knobSpeed, c.cmdReset, c.cmbSelMonitor, c.cmdAdvance, c.cmdCfgApply,
             c.cmdCancel, c.cmdSetupApply, c.cmdSetupCancel, c.cmdRead, c.CmdWrite}) {
        control->setEnabled(online);
        ExplainDisabled(control, online,
                        QStringLiteral("Not available while the device is not online (") +
                            statusPanel(QStringLiteral("STATE"))->text().trimmed() +
                            QStringLiteral(")"));
    }
    c.chartMonitor->setActive(online);
    // The panel tells whether the device is online, not whether monitoring is on.
    setPanelText(QStringLiteral("MONITOR"), TextSource::current().text(online ? 801 : 802));
}

void fMain::smnuDevice_Click(int index)
{
    switch (index) {
    case 0:
        try {
            ReportReq(TextSource::current().text(1006));
            qint16 result = 0;
            {
                BusyPointer busy;
                result = requireObject(m_context.oDevice)->test();
            }
            if (result == 0)
                ReportRespOK(TestVerdictText(result));
            else
                ReportRespERR(TestVerdictText(result));
        } catch (const PlatformError &error) {
            ReportRespERR(error.description());
        }
        break;
    case 3:
        ConfirmExit();
        break;
    default:
        // The Manage submenu and the separator.
        break;
    }
}

void fMain::smnuManage_Click(int index)
{
    static const char *const requests[] = {"Online", "Offline", "Reset"};
    if (index < 0 || index > 2)
        return;
    try {
        ReportReq(QString::fromLatin1(requests[index]));
        {
            BusyPointer busy;
            const Ref<AppDevice> device = requireObject(m_context.oDevice);
            if (index == 2)
                device->reset();
            else
                device->setState(index == 0 ? DeviceState::ConfiguredOnline
                                            : DeviceState::SoftOffline);
        }
        ReportRespOK(QStringLiteral("OK"));
        ShowDeviceState();
    } catch (const PlatformError &error) {
        ReportRespERR(error.description());
    }
    // Whatever came of it, the drive may now hold other inputs (a reset clears them)
    // and, after a reset, its stored parameters instead of the working ones.
    FollowStartValues();
    if (index == 2)
        MarkParameterStale(QString());
}

bool fMain::DeviceStillOnline(const QString &request)
{
    FailureStretch().run([this] { ShowDeviceState(); });
    if (m_context.bOnline)
        return true;
    const QString why = QStringLiteral("The device is no longer online (") +
                        statusPanel(QStringLiteral("STATE"))->text().trimmed() +
                        QStringLiteral("): nothing was written.");
    ReportReq(request);
    ReportRespERR(why);
    Prompt::current().showMessage({why, ApplicationTitle(), Prompt::Icon::Critical}, this);
    return false;
}
