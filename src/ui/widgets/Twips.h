#pragma once

#include <QRect>

class QWidget;

// Window geometry is designed in twips (1/1440 inch); the screen's logical DPI turns
// it into pixels.
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);
// A rectangle given in twips, in pixels.
QRect twipsRect(int left, int top, int width, int height);
// Places `widget` at a rectangle given in twips.
void placeTwips(QWidget *widget, int left, int top, int width, int height);
