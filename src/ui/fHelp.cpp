#include "fHelp.h"

#include "ApplicationIcon.h"
#include "LoadedWindows.h"
#include "ManualView.h"
#include "PlatformError.h"
#include "PlugInModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QScreen>
#include <QShortcut>

namespace {
fHelp *g_loaded = nullptr;

// The module is loaded once and stays: Qt's PDF view leaves a render thread behind.
CreateManualView manualViewFactory()
{
    static CreateManualView create = nullptr;
    if (create)
        return create;
    QString failures;
    create = reinterpret_cast<CreateManualView>(resolvePlugInModule(
        QStringLiteral(VSD_MANUAL_VIEWER_FROM_BIN), QStringLiteral(VSD_MANUAL_VIEWER_IN_BUILD_TREE),
        kCreateManualViewSymbol, &failures));
    if (create)
        return create;
    const QString why = QStringLiteral("The manual viewer cannot be loaded: ") + failures;
    qWarning("%s", qUtf8Printable(why));
    // 429: the viewer's component cannot be created.
    throw PlatformError(429, why, QStringLiteral("fHelp"));
}
} // namespace

fHelp *fHelp::loaded()
{
    return g_loaded;
}

fHelp &fHelp::load()
{
    if (!g_loaded)
        new fHelp(manualViewFactory());
    return *g_loaded;
}

void fHelp::unload()
{
    delete g_loaded;
}

fHelp::fHelp(ManualView *(*create)(QWidget *))
    : QWidget(nullptr, Qt::Window)
    , m_pdf1(create(this))
{
    g_loaded = this;
    setObjectName(QStringLiteral("fHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    LoadedWindows::track(this);
    setWindowIcon(applicationIcon());
    m_pdf1->setObjectName(QStringLiteral("Pdf1"));
    // Without a window manager nobody maximises the window: it then covers the
    // screen's work area by its own size.
    if (const QScreen *where = screen())
        setGeometry(where->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    placeViewer();
    // A window that covers the screen closes from the keyboard as a document window
    // does.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W),
          QKeySequence(QKeySequence::Close)}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

fHelp::~fHelp()
{
    if (g_loaded == this)
        g_loaded = nullptr;
}

void fHelp::setURL(const QString &strSrc)
{
    m_url = strSrc;
    setWindowTitle(strSrc);
    int code = 0;
    QString why;
    if (!m_pdf1->open(strSrc, &code, &why))
        throw PlatformError(code, why + QStringLiteral(": ") + strSrc, QStringLiteral("fHelp"));
}

QWidget *fHelp::viewer() const
{
    return m_pdf1;
}

int fHelp::pageCount() const
{
    return m_pdf1->pageCount();
}

void fHelp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeViewer();
}

void fHelp::placeViewer()
{
    // The viewer fills the client area, whatever frame the window manager draws.
    m_pdf1->setGeometry(rect());
}
