/*
 * Shows a small fixed-size window whose buttons write the plug-in's registration, delete it, or
 * close the window. The Exit button, Esc and the close box all lead to closeEvent, which runs the
 * end operation or, without one, tells the event loop to exit.
 */
#include "fRegisterPlugIn.h"

#include "ApplicationIcon.h"
#include "MMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace {
const QSize kWindowSize(250, 166);
const QSize kButtonSize(113, 33);
// Centres the buttons: 250 less 113 leaves 137, half of which is 68 when rounded down.
const int kButtonLeft = 68;
// Rows start 50 apart, so buttons 33 high leave gaps of 17.
const int kButtonTops[] = {16, 66, 116};
} // namespace

fRegisterPlugIn::fRegisterPlugIn(std::function<void()> endPlugIn, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_endPlugIn(std::move(endPlugIn))
{
    setObjectName(QStringLiteral("fRegisterPlugIn"));
    setWindowTitle(Registration::DisplayName);
    setWindowIcon(applicationIcon());
    setFixedSize(kWindowSize);

    auto button = [this](const char *name, const QString &caption, int row) {
        auto *pushButton = new QPushButton(caption, this);
        pushButton->setObjectName(QString::fromLatin1(name));
        pushButton->setGeometry(QRect(QPoint(kButtonLeft, kButtonTops[row]), kButtonSize));
        return pushButton;
    };
    m_register = button("bRegister", QStringLiteral("&Register Plug-in"), 0);
    m_deregister = button("bDeregister", QStringLiteral("&Deregister Plug-in"), 1);
    m_exit = button("bExit", QStringLiteral("&Exit"), 2);

    // The window goes along as parent of the message box; the outcome is not used, since the
    // window stays open either way.
    connect(m_register, &QPushButton::clicked, this, [this] { RegisterPlugIn(true, this); });
    connect(m_deregister, &QPushButton::clicked, this, [this] { DeregisterPlugIn(true, this); });
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
}

void fRegisterPlugIn::showEvent(QShowEvent *event)
{
    // Centred once, when the frame around the window is known.
    if (!m_centred) {
        // Later shows leave the window where the user moved it.
        m_centred = true;
        if (const QScreen *where = screen()) {
            const QRect frame = frameGeometry();
            move(where->availableGeometry().center() -
                 QPoint(frame.width() / 2, frame.height() / 2));
        }
    }
    QWidget::showEvent(event);
}

void fRegisterPlugIn::keyPressEvent(QKeyEvent *event)
{
    // Exit is the window's cancel button: Esc presses it from anywhere in the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_exit->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void fRegisterPlugIn::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_ended)
        return;
    // Set before the call, so a close event that the end operation itself sets off does not run it
    // a second time.
    m_ended = true;
    if (m_endPlugIn)
        m_endPlugIn();
    else
        QCoreApplication::exit(0);
}
