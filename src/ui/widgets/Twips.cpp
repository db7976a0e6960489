/*
 * Turns twips into pixels by the primary screen's logical DPI, asked for anew at each conversion,
 * or by 96 DPI when there is no screen.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
constexpr double kTwipsPerInch = 1440.0;

double dpiX()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

double dpiY()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}
} // namespace

int twipsToPixelsX(double twips)
{
    return qRound(twips * dpiX() / kTwipsPerInch);
}

int twipsToPixelsY(double twips)
{
    return qRound(twips * dpiY() / kTwipsPerInch);
}

QRect twipsRect(int left, int top, int width, int height)
{
    // Edges are converted, not sizes, so that neighbours meet without gaps.
    const int x = twipsToPixelsX(left);
    const int y = twipsToPixelsY(top);
    // At 96 DPI, left 20 and width 20 give edges round(1.33) = 1 and round(2.67) = 3, so a width
    // of 2; converting the width alone would give 1.
    return QRect(x, y, twipsToPixelsX(left + width) - x, twipsToPixelsY(top + height) - y);
}

void placeTwips(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsRect(left, top, width, height));
}
