// The drive window's direct commands: start/stop and fault reset, the speed knob, the
// control word and the automatic motor adaptation.

#include "fMain.h"

#include "CircularLed.h"
#include "Clock.h"
#include "ControlTexts.h"
#include "DriveBinding.h"
#include "DriveCommands.h"
#include "LedSwitch.h"
#include "ParameterExchange.h"
#include "PlatformError.h"
#include "ProductNames.h"
#include "Prompt.h"
#include "RotaryKnob.h"
#include "TextHelpers.h"
#include "fControlWord.h"

#include <QTabWidget>

bool fMain::SingleMotor() const
{
    return ::SingleMotor(m_context.oDevice);
}

void fMain::setSingleMotor(bool on)
{
    ::setSingleMotor(m_context.oDevice, on);
}

bool fMain::UseFilter() const
{
    return ::UseFilter(m_context.oDevice);
}

void fMain::setUseFilter(bool on)
{
    ::setUseFilter(m_context.oDevice, on);
}

namespace {
// Writes a switch command to `variable`: logged as ST_ON/ST_OFF, written in the
// family's text. A failure is logged; false then.
bool sendSwitch(fMain &window, const QString &variable, bool on,
                const std::function<void()> &beforeLog = {})
{
    const bool qxDrive = window.driveContext().bQXDrive;
    try {
        const Ref<NetworkVariable> nv = window.driveContext().FindDriveNv(variable);
        if (beforeLog)
            beforeLog();
        window.ReportReq(variable + QStringLiteral(" = ") + SwitchLogText(on));
        nv->setValue(SwitchValueText(on, qxDrive));
        window.ReportRespOK(QStringLiteral("OK"));
        return true;
    } catch (const PlatformError &error) {
        window.ReportRespERR(error.description());
        return false;
    }
}
} // namespace

void fMain::cmdSw_Operated(bool wasOn)
{
    const bool start = !wasOn;
    const bool sent = sendSwitch(*this, QStringLiteral("nviStartStop"), start, [this, start] {
        if (!start)
            StopChart();
        else if (!m_context.bCharting)
            StartChart();
    });
    // The switch shows what the drive was last sent: a stop that did not go out
    // leaves it on, as the motor still runs.
    if (!sent)
        m_ui.cmdSw->setOn(wasOn);
}

void fMain::cmdReset_Operated(bool wasOn)
{
    // Lit only while the drive was sent the reset, as the start/stop switch.
    if (!sendSwitch(*this, QStringLiteral("nviResetFault"), !wasOn)) {
        m_ui.cmdReset->setOn(wasOn);
        return;
    }
    // A reset that cleared a trip or a finished adaptation drops the drive's start: the
    // switch shows what the drive now holds, so its next press starts the motor.
    FailureStretch().run([this] { m_ui.cmdSw->setOn(ReadStartValues(m_context).switchOn); });
}

void fMain::knobSpeed_UserChanged()
{
    m_context.bKnobPending = true;
}

namespace {
void SendSpeedReference(fMain &window)
{
    try {
        const Ref<NetworkVariable> nv =
            window.driveContext().FindDriveNv(QStringLiteral("nviRefPcnt"));
        const QString text = SpeedReferenceText(window.controls().knobSpeed->value());
        window.ReportReq(QStringLiteral("nviRefPcnt = ") + text);
        nv->setValue(text);
        window.ReportRespOK(QStringLiteral("OK"));
    } catch (const PlatformError &error) {
        window.ReportRespERR(error.description());
    }
}
} // namespace

void fMain::knobSpeed_ChangeFinished()
{
    if (m_context.bKnobPending)
        SendSpeedReference(*this);
    m_context.bKnobPending = false;
}

void fMain::knobSpeed_KeyPressed(int code)
{
    if (code != 13)
        return;
    knobSpeed_ChangeFinished();
}

void fMain::setControlWord(const QString &strControlWord)
{
    try {
        const Ref<NetworkVariable> nv = requireObject(m_context.oNviControlword);
        ReportReq(nv->name() + QStringLiteral(" = ") + strControlWord);
        nv->setValue(strControlWord);
        ReportRespOK(QStringLiteral("OK"));
    } catch (const PlatformError &error) {
        ReportRespERR(error.description());
    }
}

void fMain::cmdAdvance_Click()
{
    fControlWord &editor = fControlWord::load(*this);
    try {
        const Ref<NetworkVariable> nv = requireObject(m_context.oNviControlword);
        ReportReq(TextSource::current().text(4015) + u' ' + nv->name());
        editor.setControlWord(nv->value());
        ReportRespOK(QStringLiteral("OK"));
    } catch (const PlatformError &error) {
        ReportRespERR(error.description());
        editor.setReadFailed();
    }
    editor.show();
}

bool fMain::RunAmaCmd()
{
    // Monitoring on, and the bits that show the adaptation in view: the second warning
    // word's, or on QX, which has no such word, the status word's ("Running" while it
    // runs, "Warning" when done).
    m_ui.TabOptions->setCurrentIndex(0);
    Q_EMIT m_ui.ledState[m_context.bQXDrive ? 1 : 4]->clicked();
    try {
        if (!SingleMotor()) {
            ReportReq(QStringLiteral("RunAmaCmd"));
            ReportRespOK(TextSource::current().text(4019));
            return true;
        }
        const QString command = AmaCommand(UseFilter(), NowStamp());
        if (!parameterExchange().send(QStringLiteral("RunAmaCmd = ") + command, command))
            return false;
        if (!sendSwitch(*this, QStringLiteral("nviStartStop"), true))
            return false;
        // The drive now holds "start": the switch shows it (set by the program, so it
        // sends nothing), and one press stops the motor after the adaptation's reset.
        m_ui.cmdSw->setOn(true);
        if (!m_context.bCharting)
            StartChart();
        Prompt::current().showMessage(
            {TextSource::current().text(4020), ApplicationTitle(), Prompt::Icon::Information},
            this);
        return true;
    } catch (const PlatformError &error) {
        ReportRespERR(error.description());
        return false;
    }
}
