#include "fHelp.h"

#include "ApplicationIcon.h"
#include "LoadedWindows.h"
#include "PlatformError.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QScreen>

namespace {
fHelp *g_loaded = nullptr;

QString describe(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("File not found");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("Not a PDF document");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("The document is protected by a password");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("The document's security scheme is not supported");
    default:
        return QStringLiteral("The document cannot be opened");
    }
}
} // namespace

fHelp *fHelp::loaded()
{
    return g_loaded;
}

fHelp &fHelp::load()
{
    if (!g_loaded)
        new fHelp;
    return *g_loaded;
}

void fHelp::unload()
{
    delete g_loaded;
}

fHelp::fHelp()
    : QWidget(nullptr, Qt::Window)
    , m_document(new QPdfDocument(this))
    , m_pdf1(new QPdfView(this))
{
    g_loaded = this;
    setObjectName(QStringLiteral("fHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    LoadedWindows::track(this);
    setWindowIcon(applicationIcon());
    m_pdf1->setObjectName(QStringLiteral("Pdf1"));
    m_pdf1->setDocument(m_document);
    m_pdf1->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdf1->setZoomMode(QPdfView::ZoomMode::FitToWidth);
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
    const QPdfDocument::Error error = m_document->load(strSrc);
    if (error != QPdfDocument::Error::None)
        throw PlatformError(int(error), describe(error) + QStringLiteral(": ") + strSrc,
                            QStringLiteral("fHelp"));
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
