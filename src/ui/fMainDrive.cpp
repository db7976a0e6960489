// The drive window's side of routed commands: opening the drive context, the start
// sequence, the start values of knob and switch, and the plug-in's end.
#include "fMain.h"

#include "ConfirmExit.h"
#include "ControlTexts.h"
#include "DriveBinding.h"
#include "DriveOpening.h"
#include "LedSwitch.h"
#include "PlatformError.h"
#include "PlugInState.h"
#include "ProductNames.h"
#include "Prompt.h"
#include "RotaryKnob.h"
#include "StatusWord.h"
#include "UiConstants.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>

namespace {

// Resource ids of the texts the command sets.
enum : int {
    kBannerRZT = 150,
    kBannerQX = 151,
    kFirstRZTParameterLabel = 4100,
    kFirstQXParameterLabel = 4200,
    kFirstChannelName = 8000,
    kChannelCount = 9,
};

// The tab that a functional-block command brings to the front.
constexpr int kConfigurationTab = 1;

const QString &manualFileName()
{
    static const QString name = QStringLiteral("welvanemanual23_6117_00(01_00).pdf");
    return name;
}

void showFailure(const QString &description, const QString &title, QWidget *parent)
{
    Prompt::current().showMessage({description, title, Prompt::Icon::Critical}, parent);
}

} // namespace

void fMain::ProcessDeviceCommand(const Ref<AppDevice> &TheDevice, qint32 commandId)
{
    m_context.oDevice = TheDevice;
    const QString command =
        m_links.commandName ? m_links.commandName(commandId) : QString::number(commandId);
    Prompt::current().showMessage({QStringLiteral("TO DO -- Add your code to process the ") +
                                       command + QStringLiteral(" command for the device ") +
                                       requireObject(TheDevice)->name(),
                                   PlugInDisplayName(), Prompt::Icon::Information},
                                  this);
}

void fMain::ProcessFendixObjectCommand(const Ref<FendixObject> &TheFXObject, qint32)
{
    // The window leaves a motor that runs to itself: the log says so, or the operator
    // may take its stop for granted.
    if (m_context.bDriveReady && m_context.oNvoDrvStatus) {
        const QString served = statusPanel(QStringLiteral("DEVICE"))->text().trimmed();
        bool running = false;
        FailureStretch().run(
            [&] { running = DecodeStatusWord(m_context.oNvoDrvStatus->value()) & (1u << 13); });
        if (running && served != PlugInState::process().sCurrentObjectPath.trimmed())
            ReportRespERR(QStringLiteral("This window no longer serves %1; its motor keeps "
                                         "running.")
                              .arg(served));
    }
    // A drive being replaced stops reporting before its handles are let go, and no
    // dialog of it is left to write into the next drive.
    StopDriveReports();
    // What was typed for one drive is never one key away from being written to the next.
    m_ui.txtWParamInx->clear();
    m_ui.txtWParamVal->clear();
    const quint32 generation = ++m_context.iDriveGeneration;
    // The command runs on its object's own network.
    m_context.oSystem = PlugInState::process().oSystem;
    OpenDriveObjects(m_context, TheFXObject);
    try {
        m_context.bConfigDirty = true;
        m_context.bSetupDirty = true;
        ForgetDriveValues();

        const TextSource &texts = TextSource::current();
        m_context.bQXDrive = IsQXTemplate(m_context.iTemplateIndex);
        m_ui.lblManuf->setText(texts.text(m_context.bQXDrive ? kBannerQX : kBannerRZT));
        // The parameter numbers of the family, also when a QX drive came before.
        const int firstLabel =
            m_context.bQXDrive ? kFirstQXParameterLabel : kFirstRZTParameterLabel;
        for (int i = 0; i < int(m_ui.lblParameter.size()); ++i)
            m_ui.lblParameter[size_t(i)]->setText(texts.text(firstLabel + i));

        setPanelText(QStringLiteral("DEVICE"), PlugInState::process().sCurrentObjectPath);
        ShowDeviceState();
        StartDriveWindow();
        // A Configure that came in while this one waited has taken the window over:
        // the rest of this one's steps belong to that drive.
        if (generation != m_context.iDriveGeneration)
            return;
        // Knob and switch show this drive's inputs, not the last drive's, whatever the
        // device's state.
        WatchDrive(true);
        FollowStartValues();
        m_ui.TabOptions->setCurrentIndex(kConfigurationTab);
        m_context.bDriveReady = true;
    } catch (const std::exception &error) {
        const auto *platform = dynamic_cast<const PlatformError *>(&error);
        showFailure(platform ? platform->description() : QString::fromLocal8Bit(error.what()),
                    applicationTitle(), this);
    }
}

bool fMain::StartDriveWindow()
{
    try {
        m_context.sManualFile = manualFileName();

        QComboBox *channels = m_ui.cmbSelMonitor;
        {
            // Filling the list selects nothing, so the chart's second channel starts
            // with an empty caption, and only the choice of entry 0 below runs the
            // list's selection handling.
            const QSignalBlocker quiet(channels);
            channels->clear();
            const TextSource &texts = TextSource::current();
            for (int i = 0; i < kChannelCount; ++i)
                channels->addItem(texts.text(kFirstChannelName + i));
            channels->setCurrentIndex(-1);
        }
        m_ui.optChartNv[1]->setText(channels->currentText());
        channels->setCurrentIndex(0);

        if (!SetBrontellNvs(m_context, this))
            return false;
        return LoadConfigTab();
    } catch (const PlatformError &error) {
        showFailure(error.description(), QStringLiteral("InitRZT6000"), this);
        return false;
    }
}

void fMain::InitNvis()
{
    try {
        ShowStartValues(ReadStartValues(m_context));
    } catch (const PlatformError &error) {
        showFailure(error.description(), QStringLiteral("InitNvis"), this);
    }
}

void fMain::EndPlugIn()
{
    if (!m_links.endPlugIn)
        return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), m_links.endPlugIn,
                              Qt::QueuedConnection);
}

void fMain::ConfirmExit()
{
    ::ConfirmExit(
        PlugInState::process().iDirectorCount, [this] { EndPlugIn(); }, this);
}
