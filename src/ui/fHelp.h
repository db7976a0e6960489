#pragma once

#include <QWidget>

class QPdfDocument;
class QPdfView;

// The manual viewer: one PDF view (`Pdf1`) filling the window, which opens maximised
// and carries the drive window's icon. Loaded on first use, unloaded when closed or
// with the drive window.
class fHelp : public QWidget
{
    Q_OBJECT

public:
    static fHelp *loaded();
    static fHelp &load();
    static void unload();

    ~fHelp() override;

    // Shows the document at `strSrc` (a file path) and puts the path in the caption.
    // Throws PlatformError when the viewer cannot open it.
    void setURL(const QString &strSrc);
    QString URL() const { return m_url; }

    QPdfView *viewer() const { return m_pdf1; }
    QPdfDocument *document() const { return m_document; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    fHelp();
    void placeViewer();

    QPdfDocument *m_document;
    QPdfView *m_pdf1;
    QString m_url;
};
