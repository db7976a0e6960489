// Renders the drive window (and the about box) with the texts loaded and a few log
// rows, and saves them as PNG files for the documentation.
// Usage: vsd-ui-screenshot <drive-window.png> [<about-box.png>]

#include "ResourceTexts.h"
#include "UniformListView.h"
#include "fMain.h"
#include "fProgress.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: vsd-ui-screenshot <drive-window.png> [<about-box.png>]\n";
        return 2;
    }
    fMain window;
    // What an operator sees after a drive was opened and a few requests went out.
    window.controls().lblManuf->setText(ResourceTexts::text(150));
    window.setPanelText(QStringLiteral("DEVICE"),
                        QStringLiteral("Plant/Hall 1/Pump Station/VSD 1/Drive"));
    window.ReportReq(QStringLiteral("nviParamCmd = LN_READ_PARAM 102 <0 0 0 0>"));
    window.ReportRespOK(QStringLiteral("OK"));
    window.ReportReq(QStringLiteral("nviStartStop = ST_ON"));
    window.ReportRespERR(QStringLiteral("The device is not responding"));
    window.show();
    for (int tab = 0; tab < 3; ++tab) {
        window.controls().TabOptions->setCurrentIndex(tab);
        app.processEvents();
        QString path = args.at(1);
        if (tab > 0)
            path.replace(QStringLiteral(".png"), QStringLiteral("-tab%1.png").arg(tab));
        if (!window.grab().save(path))
            return 1;
    }
    if (args.size() > 2) {
        fProgress &about = fProgress::load();
        about.setIsSplash(false);
        about.show();
        app.processEvents();
        if (!about.grab().save(args.at(2)))
            return 1;
    }
    return 0;
}
