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
#include "UiConstants.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>

namespace {

// Resource ids of the texts the command sets.
enum : int {
    kBannerRZT = 150,
    kBannerQX = 151,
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
    OpenDriveObjects(m_context, TheFXObject);
    try {
        m_context.bConfigDirty = true;
        m_context.bSetupDirty = true;

        const TextSource &texts = TextSource::current();
        if (!IsQXTemplate(m_context.iTemplateIndex)) {
            m_ui.lblManuf->setText(texts.text(kBannerRZT));
            m_context.bQXDrive = false;
        } else {
            m_ui.lblManuf->setText(texts.text(kBannerQX));
            m_context.bQXDrive = true;
            // The RZT family keeps the labels the window loaded with.
            for (int i = 0; i < int(m_ui.lblParameter.size()); ++i)
                m_ui.lblParameter[size_t(i)]->setText(texts.text(kFirstQXParameterLabel + i));
        }

        setPanelText(QStringLiteral("DEVICE"), PlugInState::process().sCurrentObjectPath);
        ShowDeviceState();
        StartDriveWindow();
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
        const DriveStartValues values = ReadStartValues(m_context);
        // Set from the program, neither control sends anything to the drive.
        m_ui.knobSpeed->setValue(values.knobPosition);
        m_ui.cmdSw->setOn(values.switchOn);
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
