// vsd-screenshot FILE.png: saves the screen of $DISPLAY, cut to the windows on it.
//
// Under Xvfb there is no window manager and the root window is one flat colour, so the
// part of the screen that differs from the colour of its corners is what the windows
// show. The file is written only when there is something to show.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

#include <algorithm>
#include <iterator>

namespace {

QRect shownArea(const QImage &image)
{
    // The root window's colour: what most corners show (a window may cover one).
    const QRgb corners[] = {image.pixel(0, 0), image.pixel(image.width() - 1, 0),
                            image.pixel(0, image.height() - 1),
                            image.pixel(image.width() - 1, image.height() - 1)};
    QRgb background = corners[3];
    for (const QRgb corner : corners)
        if (std::count(std::begin(corners), std::end(corners), corner) >= 2)
            background = corner;
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == background)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

int main(int argc, char *argv[])
{
    // A screen grab needs the real display, never the offscreen fallback.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        QTextStream(stderr) << "vsd-screenshot: no display (DISPLAY is not set)\n";
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2 || arguments.at(1).startsWith(u'-')) {
        err << "usage: vsd-screenshot FILE.png\n";
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        err << "vsd-screenshot: no screen\n";
        return 1;
    }
    const QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = shownArea(image);
    if (area.isEmpty()) {
        err << "vsd-screenshot: nothing is shown on the screen\n";
        return 1;
    }
    if (!image.copy(area).save(arguments.at(1), "PNG")) {
        err << "vsd-screenshot: cannot write " << arguments.at(1) << '\n';
        return 1;
    }
    return 0;
}
