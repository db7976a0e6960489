#pragma once

#include <QString>
#include <QWidget>

// What the manual viewer's module gives the Help window: a widget that shows a PDF
// document. The module (libvsd-manual-viewer.so) holds the only code that needs Qt's
// PDF libraries, so that the plug-in loads them when the manual is first opened and
// not at every start.
class ManualView : public QWidget
{
public:
    using QWidget::QWidget;

    // Opens the document at `path`; on failure returns false and says why in `why`
    // and `code`.
    virtual bool open(const QString &path, int *code, QString *why) = 0;
    virtual int pageCount() const = 0;
};

// The module's one entry point, looked up by name.
using CreateManualView = ManualView *(*)(QWidget *parent);
inline constexpr char kCreateManualViewSymbol[] = "vsd_create_manual_view";
