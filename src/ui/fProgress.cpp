/*
 * Shows one window in two looks: a start-up panel with a status text, and an about box with a logo
 * and an OK button. load() creates it when g_loaded is null; the constructor builds the controls,
 * fills in the texts and picks the start-up look, and the destructor clears g_loaded and the busy
 * pointer. setIsSplash() switches looks on the same controls, so a switch rebuilds nothing. The
 * two pictures are painted by code and kept in the application-wide pixmap cache, from where the
 * next load can take them.
 */
#include "fProgress.h"

#include "ApplicationIcon.h"
#include "ControlTexts.h"
#include "LoadedWindows.h"
#include "ObjectServer.h"
#include "PlatformError.h"
#include "Prompt.h"
#include "Twips.h"
#include "UiConstants.h"
#include "fMain.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>

namespace {
fProgress *g_loaded = nullptr;

// Left edges in twips. The wider of the two labels parked here is 4575, so its right edge lands at
// -5425, well left of the window.
constexpr int kOutOfSight = -10000;
constexpr int kShownLeft = 2520;

// The plug-in's own picture: a drive cabinet with its display and a motor below.
QPixmap splashPicture(const QSize &size)
{
    // A new QPixmap holds undefined pixels, so it is filled first; transparent lets the window
    // show through around the rounded corners.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(32, 64, 112));
    sky.setColorAt(1, QColor(10, 24, 48));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(0, 0, w, h), 6, 6);

    // Positions are mostly fractions of the size, so the drawing scales with it: at 100 by 200 the
    // cabinet spans x 18 to 82 and y 14 to 126, and the motor below starts at y 144.
    const QRectF cabinet(w * 0.18, h * 0.07, w * 0.64, h * 0.56);
    QLinearGradient metal(cabinet.topLeft(), cabinet.topRight());
    metal.setColorAt(0, QColor(170, 176, 184));
    metal.setColorAt(1, QColor(222, 226, 230));
    p.setBrush(metal);
    p.setPen(QPen(QColor(30, 30, 30), 1.5));
    p.drawRoundedRect(cabinet, 4, 4);
    const QRectF display(cabinet.left() + cabinet.width() * 0.12, cabinet.top() + 12,
                         cabinet.width() * 0.76, cabinet.height() * 0.2);
    p.setBrush(QColor(12, 12, 12));
    p.drawRect(display);
    QFont digits;
    digits.setPixelSize(int(display.height() * 0.6));
    digits.setBold(true);
    p.setFont(digits);
    p.setPen(QColor(255, 40, 40));
    p.drawText(display, Qt::AlignCenter, QStringLiteral("50.0"));
    // The lamps start at 0.2, 0.45 and 0.7 of the cabinet's width; the first is drawn bright as
    // lit, the others dark.
    for (int i = 0; i < 3; ++i) {
        const QRectF lamp(cabinet.left() + cabinet.width() * (0.2 + 0.25 * i),
                          display.bottom() + 12, 10, 10);
        p.setBrush(i == 0 ? QColor(0, 230, 0) : QColor(0, 70, 0));
        p.setPen(QPen(QColor(30, 30, 30), 1));
        p.drawEllipse(lamp);
    }
    // Knob.
    const QRectF knob(cabinet.center().x() - 18, cabinet.bottom() - 52, 36, 36);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(knob);
    p.setPen(QPen(QColor(230, 230, 230), 2.5));
    // The y axis points down, so (10, -10) aims up and right; its length of about 14 stays inside
    // the knob's radius of 18.
    p.drawLine(knob.center(), knob.center() + QPointF(10, -10));

    // Motor with its shaft.
    const QRectF motor(w * 0.22, h * 0.72, w * 0.48, h * 0.18);
    QLinearGradient body(0, motor.top(), 0, motor.bottom());
    body.setColorAt(0, QColor(90, 130, 200));
    body.setColorAt(0.5, QColor(40, 80, 160));
    body.setColorAt(1, QColor(20, 40, 90));
    p.setPen(QPen(QColor(10, 10, 30), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(motor, 5, 5);
    p.setBrush(QColor(180, 180, 180));
    p.drawRect(QRectF(motor.right(), motor.center().y() - 4, w * 0.16, 8));
    p.setPen(QPen(QColor(200, 200, 200), 2));
    p.drawLine(QPointF(cabinet.center().x(), cabinet.bottom()),
               QPointF(cabinet.center().x(), motor.top()));
    return pixmap;
}

// The network platform's logo: its name on a network of nodes.
QPixmap platformLogo(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    const QList<QPointF> nodes = {{w * 0.1, h * 0.3},
                                  {w * 0.3, h * 0.15},
                                  {w * 0.5, h * 0.3},
                                  {w * 0.7, h * 0.15},
                                  {w * 0.9, h * 0.3}};
    p.setPen(QPen(QColor(0, 110, 170), 2));
    // Starts at 1 because each line joins a node to the one before it: five nodes, four lines. The
    // discs are drawn afterwards and cover the line ends.
    for (int i = 1; i < nodes.size(); ++i)
        p.drawLine(nodes[i - 1], nodes[i]);
    p.setBrush(QColor(0, 150, 220));
    for (const QPointF &node : nodes)
        p.drawEllipse(node, 6, 6);
    QFont name;
    name.setPixelSize(int(h * 0.34));
    name.setBold(true);
    name.setLetterSpacing(QFont::PercentageSpacing, 115);
    p.setFont(name);
    p.setPen(QColor(0, 80, 130));
    p.drawText(QRectF(0, h * 0.42, w, h * 0.45), Qt::AlignCenter, QStringLiteral("TARVOS"));
    QFont sub;
    sub.setPixelSize(int(h * 0.11));
    p.setFont(sub);
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRectF(0, h * 0.84, w, h * 0.16), Qt::AlignCenter,
               QStringLiteral("network services"));
    return pixmap;
}

// A drawn picture, painted once per size: the window is loaded again for every host
// command, and painting the pictures was most of its load.
QPixmap cachedPicture(const QString &name, const QSize &size, QPixmap (*draw)(const QSize &))
{
    // The cache is shared by the whole application, hence the prefix. The size is part of the key,
    // so a different scale paints a new picture instead of reusing a wrong one, as in
    // "fProgress/splash/136x233".
    const QString key =
        QStringLiteral("fProgress/%1/%2x%3").arg(name).arg(size.width()).arg(size.height());
    QPixmap pixmap;
    // The cache may drop entries at its size limit, so a miss is normal even after an earlier
    // insert; the picture is then painted again.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = draw(size);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

// A one-pixel rule filled with a colour of the palette. A palette, not a style sheet:
// a style sheet brings in the style-sheet style, whose set-up each load paid for.
QFrame *engravedRule(QWidget *parent, const QString &name, QPalette::ColorRole role)
{
    auto *rule = new QFrame(parent);
    rule->setObjectName(name);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    // The automatic background is painted with the Window role, so the wanted colour is copied
    // into that role.
    palette.setColor(QPalette::Window, palette.color(role));
    rule->setPalette(palette);
    return rule;
}

// Moves a control to a new left edge, keeping its top.
void moveLeft(QWidget *widget, int leftTwips)
{
    widget->move(twipsToPixelsX(leftTwips), widget->y());
}
} // namespace

fProgress *fProgress::loaded()
{
    return g_loaded;
}

// The result of new is not kept here because the constructor stores itself in g_loaded before it
// does anything else.
fProgress &fProgress::load()
{
    if (!g_loaded)
        new fProgress;
    return *g_loaded;
}

// Deleting null does nothing, so this may be called with no window loaded. Pointers and references
// obtained earlier from loaded() or load() dangle afterwards.
void fProgress::unload()
{
    delete g_loaded;
}

fProgress::fProgress()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // Set before the rest of the constructor runs, so code reached from it that calls load() gets
    // this window rather than building a second one.
    g_loaded = this;
    setObjectName(QStringLiteral("fProgress"));
    // Closing the window makes Qt delete it, which runs the destructor and so ends the busy
    // pointer too.
    setAttribute(Qt::WA_DeleteOnClose);
    LoadedWindows::track(this);
    // The hourglass for as long as the window is loaded.
    Prompt::current().setBusy(true);
    // The order matters: loadTexts() and setIsSplash() use the controls that buildLayout()
    // creates. Until setIsSplash() runs, the status text and the logo lie on top of each other.
    buildLayout();
    loadTexts();
    setIsSplash(true);
}

fProgress::~fProgress()
{
    Prompt::current().setBusy(false);
    if (g_loaded == this)
        g_loaded = nullptr;
}

void fProgress::buildLayout()
{
    setWindowIcon(applicationIcon());
    setWindowTitle(QStringLiteral("fProgress"));
    const QRect outer = twipsRect(0, 0, 7230, 6090);
    setFixedSize(outer.size());

    // Creates a label at a place given in twips with the settings they all share; callers override
    // what differs, such as the title's word wrap.
    auto label = [this](const QString &name, int x, int y, int w, int h) {
        auto *l = new QLabel(this);
        l->setObjectName(name);
        placeTwips(l, x, y, w, h);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(true);
        // Keeps texts that contain markup characters from being shown as rich text.
        l->setTextFormat(Qt::PlainText);
        return l;
    };

    m_picSplash = label(QStringLiteral("picSplash"), 120, 120, 2040, 3495);
    // The size is read back from the placed label, so the picture fills it exactly in pixels.
    m_picSplash->setPixmap(
        cachedPicture(QStringLiteral("splash"), m_picSplash->size(), splashPicture));

    m_lblTitle = label(QStringLiteral("lblTitle"), 2280, 120, 3615, 495);
    QFont titleFont(QStringLiteral("Arial"), 12);
    titleFont.setBold(true);
    // Arial's width where the fallback face is a wide one.
    titleFont.setStretch(QFont::SemiCondensed);
    m_lblTitle->setFont(titleFont);
    m_lblTitle->setWordWrap(false);

    m_lblVersion = label(QStringLiteral("lblVersion"), 2280, 720, 3495, 255);
    m_lblLegal = label(QStringLiteral("lblLegal"), 2280, 960, 4815, 735);

    m_status = label(QStringLiteral("Status"), kShownLeft, 1800, 4575, 1695);
    QFont bold = font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_status->setText(QStringLiteral("Initialiting plug-in . . ."));

    m_imgTarvos = label(QStringLiteral("imgTarvos"), kShownLeft, 1800, 3510, 1620);
    m_imgTarvos->setPixmap(
        cachedPicture(QStringLiteral("platform"), m_imgTarvos->size(), platformLogo));

    m_lblAditionalInfo = label(QStringLiteral("lblAditionalInfo"), 2400, 3600, 4695, 255);
    m_lblTarvosInfo = label(QStringLiteral("lblTarvosInfo"), 2520, 3960, 4575, 855);

    // Engraved rule: shadow above, dark below.
    QFrame *shadow = engravedRule(this, QStringLiteral("linEngraved_0"), QPalette::Mid);
    // The width is the difference of two converted edges, so the rule ends exactly where 7080
    // twips falls, whatever the rounding.
    shadow->setGeometry(twipsToPixelsX(120), twipsToPixelsY(5040),
                        twipsToPixelsX(7080) - twipsToPixelsX(120), 1);
    QFrame *light = engravedRule(this, QStringLiteral("linEngraved_1"), QPalette::Light);
    light->setGeometry(shadow->x(), shadow->y() + 1, shadow->width(), 1);

    m_lblNotice = label(QStringLiteral("lblNotice"), 120, 5280, 6975, 735);
    QFont notice = font();
    notice.setPointSize(6);
    m_lblNotice->setFont(notice);

    m_cmdExit = new QPushButton(this);
    m_cmdExit->setObjectName(QStringLiteral("cmdExit"));
    placeTwips(m_cmdExit, 6000, 120, 1095, 375);
    m_cmdExit->setText(QStringLiteral("&OK"));
    connect(m_cmdExit, &QPushButton::clicked, this, &QWidget::close);

    // Centred on the screen.
    if (const QScreen *screen = this->screen()) {
        // The screen's own origin is added because a second monitor need not start at 0,0. On a
        // 1920 by 1080 screen at the origin, a 480 by 400 window goes to 720,340.
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void fProgress::loadTexts()
{
    // Each text on its own: one that cannot be read leaves its label as designed.
    FailureStretch texts;
    setWindowTitle(progressCaption());
    m_lblTitle->setText(applicationTitle());
    // The text is fetched before setText() is reached, so a failed fetch does not touch the label;
    // the version label then stays empty, since buildLayout() gives it no text.
    texts.run([&] {
        m_lblVersion->setText(VersionLine(TextSource::current().text(100), programVersion()));
    });
    m_lblLegal->setText(programLegalText());
    texts.run([&] { m_lblAditionalInfo->setText(TextSource::current().text(203)); });
    texts.run([&] {
        // Without a drive window or its object server the version is empty, and the label ends
        // after the colon and space.
        const fMain *drive = fMain::loaded();
        const ObjectServer *server = drive ? drive->drosselOS() : nullptr;
        const QString version = server ? server->Version() : QString();
        m_lblTarvosInfo->setText(TextSource::current().text(205) + QStringLiteral(": ") + version);
    });
    texts.run([&] { m_lblNotice->setText(TextSource::current().text(208)); });
    texts.run([&] { m_cmdExit->setText(TextSource::current().text(204)); });
}

// The button is hidden, but the two labels are moved instead: with false the status goes to -10000
// and the logo to 2520. Both stay visible to Qt, so isVisible() does not tell which look is set.
void fProgress::setIsSplash(bool isSplash)
{
    m_isSplash = isSplash;
    m_cmdExit->setVisible(!isSplash);
    moveLeft(m_status, isSplash ? kShownLeft : kOutOfSight);
    moveLeft(m_imgTarvos, isSplash ? kOutOfSight : kShownLeft);
}

// Works in either look, as the label keeps its text while parked. The label repaints when events
// are next processed, so a caller that blocks straight afterwards delays the new text.
void fProgress::setStatusText(const QString &text)
{
    m_status->setText(text);
}

// Read from the label itself, so before the first setStatusText() it returns the text set in
// buildLayout().
QString fProgress::statusText() const
{
    return m_status->text();
}

// The window is passed along as the dialog's parent, and the result of openFile() is returned
// unchanged.
QString fProgress::DlgXIF(const QString &importStr)
{
    Prompt::FileDialog dialog;
    dialog.title = QStringLiteral("Locate the XIF file");
    dialog.folder = importStr;
    dialog.filter = QStringLiteral("External Interface Files (*.XIF)");
    return Prompt::current().openFile(dialog, this);
}
