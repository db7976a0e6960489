#include "fHelp.h"

#include "ApplicationIcon.h"
#include "LoadedWindows.h"
#include "ManualView.h"
#include "PlatformError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QScreen>

namespace {
fHelp *g_loaded = nullptr;

// Where the viewer's module is: beside the installed programs, or in the build tree
// for the programs, tests and benchmarks that run from it (and only for those, so that
// an installed program never loads a module from a build tree).
QStringList moduleCandidates()
{
    const QString programs = QCoreApplication::applicationDirPath();
    QStringList candidates{QDir(programs).filePath(QStringLiteral(VSD_MANUAL_VIEWER_FROM_BIN))};
    const QString buildTree = QDir::cleanPath(QStringLiteral(VSD_BUILD_TREE));
    if (QDir::cleanPath(programs).startsWith(buildTree + QLatin1Char('/')))
        candidates << QStringLiteral(VSD_MANUAL_VIEWER_IN_BUILD_TREE);
    return candidates;
}

// The module is loaded once and stays: Qt's PDF view leaves a render thread behind.
CreateManualView manualViewFactory()
{
    static CreateManualView create = nullptr;
    if (create)
        return create;
    QStringList failures;
    for (const QString &file : moduleCandidates()) {
        if (!QFileInfo::exists(file)) {
            failures << file + QStringLiteral(" is missing");
            continue;
        }
        QLibrary module(file);
        create = reinterpret_cast<CreateManualView>(module.resolve(kCreateManualViewSymbol));
        if (create)
            return create;
        failures << module.errorString();
    }
    const QString why = QStringLiteral("The manual viewer cannot be loaded: ") +
                        failures.join(QStringLiteral("; "));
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
