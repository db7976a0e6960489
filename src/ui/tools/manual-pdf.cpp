// Renders the operator's manual (HTML) to PDF at build time.
// Usage: vsd-manual-pdf <manual.html> <output.pdf>

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>

// Exit codes tell the failures apart: 2 for wrong arguments, 1 for an unreadable source or a
// missing output, 0 otherwise. The application object comes first because laying out text needs
// Qt's fonts.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: vsd-manual-pdf <manual.html> <output.pdf>\n";
        return 2;
    }
    QFile source(args.at(1));
    if (!source.open(QIODevice::ReadOnly)) {
        err << "cannot read " << args.at(1) << ": " << source.errorString() << '\n';
        return 1;
    }
    QTextDocument document;
    document.setHtml(QString::fromUtf8(source.readAll()));

    QPdfWriter writer(args.at(2));
    writer.setTitle(QStringLiteral("Variable Speed Drive plug-in: operator's manual"));
    writer.setCreator(QStringLiteral("vsd-manual-pdf"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter);
    writer.setResolution(300);
    // This font reaches only text for which the HTML sets no font of its own.
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    document.print(&writer);
    // print() returns no status, so the test is simply whether a file exists at the output path.
    if (!QFile::exists(args.at(2))) {
        err << "no PDF written to " << args.at(2) << '\n';
        return 1;
    }
    return 0;
}
