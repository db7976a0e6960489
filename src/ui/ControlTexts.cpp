/*
 * Replaces the text ids that controls carry in their captions, tooltips, tab data, heading tags or
 * Tag property by the texts they stand for. LoadControlTexts() picks a binder by the control's
 * type; the binders read an id with textId() and fetch its text from TextSource::current(). What
 * is no id, or has no text, stays as it was. Ids must be in place before the call, which handles
 * the one control given and not its children.
 */
#include "ControlTexts.h"

#include "ListRoles.h"
#include "PlatformError.h"
#include "ResourceTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <cmath>

namespace {
const char *const kTagProperty = "Tag";

class ResourceTextSource final : public TextSource
{
public:
    QString text(int id) const override { return ResourceTexts::text(id); }
    QString joinedText(int id) const override { return LoadJoinedResString(id); }
};

const ResourceTextSource g_resources;
// Not owned: a source that is set must live until another one, or null for the resources, takes
// its place.
const TextSource *g_current = nullptr;

// Runs one binder step; a missing text or a bad id leaves things as they were.
template <typename Step> void tryStep(Step &&step)
{
    try {
        step();
    } catch (const PlatformError &) {
    }
}

// Text of a single id, or nothing.
std::optional<QString> singleText(const QVariant &idText)
{
    const auto id = textId(idText.toString());
    if (!id)
        return std::nullopt;
    try {
        return TextSource::current().text(*id);
    } catch (const PlatformError &) {
        return std::nullopt;
    }
}

// Sets the caption of the controls that have one; false for those that have none.
bool setCaption(QWidget *widget, const QString &caption)
{
    if (auto *frame = qobject_cast<QGroupBox *>(widget)) {
        frame->setTitle(caption);
        return true;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setText(caption);
        return true;
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setText(caption);
        return true;
    }
    return false;
}

// The item's caption is itself the id, and the text found overwrites it.
void bindMenuItem(QAction *item)
{
    if (const auto text = singleText(item->text()))
        item->setText(*text);
}

// A tab's caption id comes from its tab data, but its tooltip id from the tooltip itself.
void bindTabStrip(QTabWidget *tabs)
{
    QTabBar *bar = tabs->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        if (const auto text = singleText(bar->tabData(i)))
            tabs->setTabText(i, *text);
        if (const auto tip = singleText(tabs->tabToolTip(i)))
            tabs->setTabToolTip(i, *tip);
    }
}

void bindToolBar(QToolBar *bar)
{
    for (QAction *button : bar->actions()) {
        if (const auto tip = singleText(button->property(kTagProperty)))
            button->setToolTip(*tip);
    }
}

void bindListView(QAbstractItemView *list)
{
    QAbstractItemModel *model = list->model();
    if (!model)
        return;
    for (int column = 0; column < model->columnCount(list->rootIndex()); ++column) {
        const QVariant tag = model->headerData(column, Qt::Horizontal, ListRole::HeadingTag);
        if (const auto text = singleText(tag))
            model->setHeaderData(column, Qt::Horizontal, *text, Qt::DisplayRole);
    }
}

// The caption is fetched with joinedText(), unlike the other texts here, and by the id in the Tag
// property.
void bindOther(QWidget *control)
{
    if (const auto id = textId(tagOf(control)))
        tryStep([&] { setCaption(control, TextSource::current().joinedText(*id)); });
    if (const auto tip = singleText(control->toolTip()))
        control->setToolTip(*tip);
}
} // namespace

const TextSource &TextSource::current()
{
    return g_current ? *g_current : g_resources;
}

void TextSource::setCurrent(const TextSource *source)
{
    g_current = source;
}

void setTag(QObject *control, const QVariant &tag)
{
    control->setProperty(kTagProperty, tag.toString());
}

QString tagOf(const QObject *control)
{
    return control->property(kTagProperty).toString();
}

std::optional<qint16> textId(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale reads a dot as the decimal point whatever the user's settings are.
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // "2.5" gives 2 and "3.5" gives 4. The range is checked after rounding, so 32767.4 passes and
    // 32767.5 does not.
    const double rounded = std::nearbyint(value); // halves to even
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return qint16(rounded);
}

void LoadControlTexts(QObject *control)
{
    if (!control)
        return;
    // Tab widgets, tool bars and item views are widgets as well, so the plain QWidget case has to
    // come last.
    if (auto *item = qobject_cast<QAction *>(control))
        bindMenuItem(item);
    else if (auto *tabs = qobject_cast<QTabWidget *>(control))
        bindTabStrip(tabs);
    else if (auto *bar = qobject_cast<QToolBar *>(control))
        bindToolBar(bar);
    else if (auto *list = qobject_cast<QAbstractItemView *>(control))
        bindListView(list);
    else if (auto *widget = qobject_cast<QWidget *>(control))
        bindOther(widget);
}
