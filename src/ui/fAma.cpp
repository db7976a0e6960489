/*
 * Asks for the two adaptation options and starts the adaptation once they are stored. At most one
 * dialog is open at a time: open creates it or reuses it, and a guarded global pointer forgets it
 * when it is destroyed. The check boxes start from the drive window's values, and only OK writes
 * them back. OK then checks that the device is online, stores both options and runs the command,
 * in that order; a failed step closes the dialog without running it.
 */
#include "fAma.h"

#include "WrapCheckBox.h"

#include "ControlTexts.h"
#include "LoadedWindows.h"
#include "PlatformError.h"
#include "ProductNames.h"
#include "Prompt.h"
#include "Twips.h"
#include "fMain.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
QPointer<fAma> g_loaded;
} // namespace

fAma &fAma::open(fMain &window)
{
    if (!g_loaded) {
        g_loaded = new fAma(window);
        // The dialog has no parent to destroy it, so tracking is what makes it go when the drive
        // window unloads.
        LoadedWindows::track(g_loaded);
    }
    g_loaded->show();
    g_loaded->raise();
    return *g_loaded;
}

fAma *fAma::loaded()
{
    return g_loaded.data();
}

fAma::fAma(fMain &window)
    : QDialog(nullptr)
    , m_window(&window)
{
    setObjectName(QStringLiteral("fAma"));
    // Closing destroys the dialog, which also clears g_loaded; the next open builds a new one with
    // the current options.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(window.font());

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblAma"));
    m_label->setWordWrap(true);
    setTag(m_label, 850);
    placeTwips(m_label, 120, 120, 5655, 1335);
    m_frame = new QGroupBox(this);
    m_frame->setObjectName(QStringLiteral("fmeOptions"));
    setTag(m_frame, 618);
    placeTwips(m_frame, 120, 1560, 5655, 1455);
    // The captions wrap inside their boxes instead of being cut at the frame's edge.
    m_singleMotor = new WrapCheckBox(m_frame);
    m_singleMotor->setObjectName(QStringLiteral("chkSingleMotor"));
    setTag(m_singleMotor, 851);
    // Positions count from the frame's corner: 120 + 5415 = 5535 leaves 120 twips free on the
    // right of the 5655 wide frame.
    placeTwips(m_singleMotor, 120, 300, 5415, 495);
    m_filter = new WrapCheckBox(m_frame);
    m_filter->setObjectName(QStringLiteral("chkFilter"));
    setTag(m_filter, 852);
    placeTwips(m_filter, 120, 840, 5415, 495);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    placeTwips(m_ok, 3120, 3120, 1215, 375);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    placeTwips(m_cancel, 4560, 3120, 1215, 375);
    // Cancel ends at 4560 + 1215 = 5775 across and 3120 + 375 = 3495 down; 120 twips of margin
    // give 5895 by 3615.
    setFixedSize(twipsToPixelsX(5895), twipsToPixelsY(3615));

    connect(m_ok, &QPushButton::clicked, this, &fAma::cmdOK_Click);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    load();
}

void fAma::load()
{
    try {
        if (const QScreen *screen = m_window->screen()) {
            // The screen's own origin is added for desktops with several screens: a dialog 400
            // wide on a 1920 wide screen that starts at x = 1920 goes to 1920 + 760 = 2680.
            const QRect area = screen->geometry();
            move(area.x() + (area.width() - width()) / 2,
                 area.y() + (area.height() - height()) / 2);
        }
        setWindowTitle(ApplicationTitle());
        setWindowIcon(m_window->windowIcon());
        for (QObject *control :
             {static_cast<QObject *>(m_label), static_cast<QObject *>(m_frame),
              static_cast<QObject *>(m_singleMotor), static_cast<QObject *>(m_filter)})
            LoadControlTexts(control);
        m_label->setAccessibleName(m_label->text());
        m_filter->setChecked(m_window->UseFilter());
        m_singleMotor->setChecked(m_window->SingleMotor());
    } catch (const PlatformError &error) {
        Prompt::current().showMessage(
            {error.description(), QStringLiteral("Form_Load"), Prompt::Icon::Critical}, this);
    }
}

void fAma::cmdOK_Click()
{
    // The guarded pointer is null once the drive window has been destroyed; there is then nothing
    // to send the command through.
    if (!m_window) {
        close();
        return;
    }
    // The device went offline while the dialog was open: a start stored now would run
    // the motor without its adaptation when it comes back.
    if (!m_window->DeviceStillOnline(QStringLiteral("RunAmaCmd"))) {
        close();
        return;
    }
    try {
        m_window->setUseFilter(m_filter->isChecked());
        m_window->setSingleMotor(m_singleMotor->isChecked());
    } catch (const PlatformError &error) {
        // Without the options stored the adaptation would run with old ones: say why
        // and send nothing.
        Prompt::current().showMessage(
            {error.description(), ApplicationTitle(), Prompt::Icon::Critical}, this);
        close();
        return;
    }
    // Out of view while the command runs; the close afterwards still destroys the hidden dialog.
    hide();
    m_window->RunAmaCmd();
    close();
}
