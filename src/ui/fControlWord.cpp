/*
 * Lets the user edit a control word as sixteen check boxes and send it. Loading builds a hidden
 * editor with all bits clear; the caller then either ticks the bits from the word that was read or
 * reports a failed read, which blocks sending. Row n of the list stands for bit n throughout, both
 * when a word is shown and when it is collected. OK turns the ticks back into text and hands it to
 * the drive window if the device is still online.
 */
#include "fControlWord.h"

#include "ControlTexts.h"
#include "DriveCommands.h"
#include "DriveWindowAccess.h"
#include "LoadedWindows.h"
#include "PlatformError.h"
#include "ProductNames.h"
#include "Twips.h"
#include "fMain.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

namespace {
QPointer<fControlWord> g_loaded;
constexpr int kBits = 16;
} // namespace

fControlWord &fControlWord::load(fMain &window)
{
    // Destroys an open editor at once, without closing it first, so its ticks are lost and nothing
    // is sent. Deleting null, when no editor is open, does nothing.
    delete g_loaded.data();
    auto *editor = new fControlWord(window);
    g_loaded = editor;
    LoadedWindows::track(editor);
    return *editor;
}

fControlWord *fControlWord::loaded()
{
    return g_loaded.data();
}

fControlWord::fControlWord(fMain &window)
    : QDialog(nullptr)
    , m_window(&window)
{
    setObjectName(QStringLiteral("fControlWord"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(ApplicationTitle());
    setWindowIcon(window.windowIcon());
    setFont(window.font());

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstControlWord"));
    m_list->setAccessibleName(QStringLiteral("Control Word"));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("Control Word")});
    placeTwips(m_list, 120, 120, 4695, 4095);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    placeTwips(m_ok, 2160, 4320, 1215, 375);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    placeTwips(m_cancel, 3600, 4320, 1215, 375);
    setFixedSize(twipsToPixelsX(4935), twipsToPixelsY(4815));

    // Items are filled before itemChanged is connected, so setting them up does not select one
    // after another.
    for (int bit = 0; bit < kBits; ++bit) {
        QString name;
        try {
            // Captions have consecutive ids: bit 0 uses 10600, bit 3 uses 10603 and bit 15 uses
            // 10615.
            name = TextSource::current().text(10600 + bit);
        } catch (const PlatformError &) {
            // A missing text leaves the item without a caption; the bit stays usable.
        }
        auto *item = new QTreeWidgetItem(m_list, {name});
        item->setData(0, Qt::UserRole, QString(QStringLiteral("Bit") + QString::number(bit)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    m_list->setColumnWidth(0, m_list->width() - twipsToPixelsX(90));
    // The item the user ticks becomes the selected one.
    connect(m_list, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item) { m_list->setCurrentItem(item); });
    connect(m_ok, &QPushButton::clicked, this, &fControlWord::cmdOK_Click);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    if (const QScreen *screen = window.screen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void fControlWord::setControlWord(const QString &strWordState)
{
    const ControlWordBits bits = ParseControlWord(strWordState);
    // Each changed box would otherwise emit itemChanged and move the selection to its row as if
    // the user had ticked it. Only the list widget's signals are held back; its model still tells
    // the view to repaint.
    const QSignalBlocker quiet(m_list);
    for (int bit = 0; bit < kBits; ++bit)
        m_list->topLevelItem(bit)->setCheckState(0,
                                                 bits[size_t(bit)] ? Qt::Checked : Qt::Unchecked);
}

void fControlWord::setReadFailed()
{
    m_ok->setEnabled(false);
    m_list->setEnabled(false);
    const QString why = QStringLiteral(
        "The control word could not be read from the drive (see the log); nothing can be sent");
    ExplainDisabled(m_ok, false, why);
    ExplainDisabled(m_list, false, why);
    // Enter now closes the editor, since the former default button is disabled.
    m_cancel->setDefault(true);
}

QString fControlWord::controlWordText() const
{
    ControlWordBits bits{};
    // The reverse of setControlWord. It reads by row, so the list must not be sorted or have rows
    // inserted, or bits would change places.
    for (int bit = 0; bit < kBits; ++bit)
        bits[size_t(bit)] = m_list->topLevelItem(bit)->checkState(0) == Qt::Checked;
    return FormatControlWord(bits);
}

void fControlWord::cmdOK_Click()
{
    // A direct call does not pass through the button, so the state left by setReadFailed has to be
    // checked here too.
    if (!m_ok->isEnabled())
        return;
    const QString text = controlWordText();
    hide();
    // Nothing is sent when the drive window is gone or the device is offline; the editor closes in
    // either case.
    if (m_window && m_window->DeviceStillOnline(QStringLiteral("nviControlword = ") + text))
        m_window->setControlWord(text);
    close();
}
