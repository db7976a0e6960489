#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QObject;

// The text binder: controls name the resource text they want by its id, and
// LoadControlTexts replaces the ids with the texts.
//
// Where a control keeps its id, by kind:
//   menu item (QAction)        its caption is the id ("3000" becomes "&Device")
//   tab strip (QTabWidget)     each tab's data (QTabBar::tabData) is its Tag: the
//                              caption's id; a tab tool tip may be an id
//   tool bar (QToolBar)        each action's "Tag" property: its tool tip's id
//   list (QAbstractItemView)   each heading's ListRole::HeadingTag: its text's id
//   anything else (QWidget)    the "Tag" property: the caption's id; the tool tip
//                              may be an id
// Only the last kind follows continued texts (LoadJoinedResString). A step whose id
// is not a number, is out of range or has no text leaves the control as it was;
// a control without a caption (a text box) keeps its text.

// Where the windows read their numbered texts: the resource table, or a table that a
// test installs. Both calls throw PlatformError for an id without a text.
class TextSource
{
public:
    virtual ~TextSource() = default;
    // The text of one id.
    virtual QString text(int id) const = 0;
    // The text of `id`, continued over the following ids while a text ends in "_".
    virtual QString joinedText(int id) const = 0;

    // The source in use: the resource table unless a test installed another.
    static const TextSource &current();
    // Installs `source` (nullptr restores the resource table); the caller keeps it.
    static void setCurrent(const TextSource *source);
};

// The Tag of a control: the dynamic property "Tag" (empty when unset).
void setTag(QObject *control, const QVariant &tag);
QString tagOf(const QObject *control);

// The id that `text` names when it is a number (blanks around it allowed; converted
// to 16 bits, halves to even); nothing when it is not a number or out of range.
std::optional<qint16> textId(const QString &text);

// Gives one control its texts from the current text source; never fails.
void LoadControlTexts(QObject *control);
