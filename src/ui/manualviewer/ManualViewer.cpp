// The manual viewer's module: a PDF view over one document, behind ManualView.
#include "ManualView.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace {

// An error without a case of its own gets the general sentence, so a failed open() still has a
// reason to show.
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

// The document and the view are children of this widget, so Qt deletes them with it. The
// constructor binds the view to the document once; open() then only loads into the document and
// the view follows.
class PdfManualView final : public ManualView
{
public:
    explicit PdfManualView(QWidget *parent)
        : ManualView(parent)
        , m_document(new QPdfDocument(this))
        , m_view(new QPdfView(this))
    {
        m_view->setObjectName(QStringLiteral("PdfView"));
        m_view->setDocument(m_document);
        m_view->setPageMode(QPdfView::PageMode::MultiPage);
        m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        setFocusProxy(m_view);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }

    bool open(const QString &path, int *code, QString *why) override
    {
        const QPdfDocument::Error error = m_document->load(path);
        if (error == QPdfDocument::Error::None)
            return true;
        // Either pointer may be null when the caller does not want that detail, and neither target
        // is touched on success.
        if (code)
            *code = int(error);
        if (why)
            *why = describe(error);
        return false;
    }

    int pageCount() const override { return m_document->pageCount(); }

private:
    QPdfDocument *m_document;
    QPdfView *m_view;
};

} // namespace

// C linkage keeps the name unmangled, so a lookup with kCreateManualViewSymbol finds it; the two
// spellings must stay equal. A given parent owns the new widget, otherwise the caller does.
extern "C" Q_DECL_EXPORT ManualView *vsd_create_manual_view(QWidget *parent)
{
    return new PdfManualView(parent);
}
