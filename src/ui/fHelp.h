#pragma once

#include <QWidget>

class ManualView;

// The manual viewer: one PDF view (`Pdf1`) filling the window, which opens maximised
// and carries the drive window's icon. Loaded on first use, unloaded when closed or
// with the drive window. The PDF view comes from a module of its own, loaded the first
// time the window is.
class fHelp : public QWidget
{
    Q_OBJECT

public:
    static fHelp *loaded();
    // Throws PlatformError when the viewer's module cannot be loaded.
    static fHelp &load();
    static void unload();

    ~fHelp() override;

    // Shows the document at `strSrc` (a file path) and puts the path in the caption.
    // Throws PlatformError when the viewer cannot open it.
    void setURL(const QString &strSrc);
    QString URL() const { return m_url; }

    QWidget *viewer() const;
    // Pages of the document shown; 0 when none is.
    int pageCount() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit fHelp(ManualView *(*create)(QWidget *));
    void placeViewer();

    ManualView *m_pdf1;
    QString m_url;
};
