/*
 * Checks how numeric texts turn into ids and how LoadControlTexts swaps the design texts of
 * controls for entries of a text table. The BinderTest constructor fills that table through
 * ScopedTexts; a test then builds a control, puts an id into its tag, tool tip, menu caption, tab
 * data or heading tag, calls LoadControlTexts and reads the result back. The ids must be in place
 * before that call, since it is what looks them up. Captions of single controls may run on over
 * several ids, while tool tips, menus, tabs and list headings take one entry as it stands.
 */
#include "TestSupport.h"

#include "ControlTexts.h"
#include "KeyedListModel.h"
#include "LedSwitch.h"
#include "UiTestSupport.h"
#include "UniformListView.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Apart from blanks around it, the whole text must be a number that fits qint16: 40000 is above
// 32767 and -32769 below -32768, so both give no id. Halves go to the even neighbour, 2.5 to 2 and
// 3.5 to 4.
TEST(TextId, ReadsNumbersAsSixteenBitIds)
{
    const struct
    {
        const char *text;
        std::optional<qint16> id;
    } cases[] = {
        {"3000", 3000}, {" 501 ", 501}, {"10615", 10615}, {"2.5", 2}, {"3.5", 4},
        {"1e3", 1000},  {"", {}},       {"  ", {}},       {"-", {}},  {"abc", {}},
        {"12a", {}},    {"40000", {}},  {"-32769", {}},   {"-1", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(textId(QString::fromLatin1(c.text)), c.id) << c.text;
}

// A table with a continued text (200-202), one that continues into nothing (400) and
// plain texts; ids 999 and 401 have no text.
class BinderTest : public ::testing::Test
{
protected:
    BinderTest()
    {
        // Ids 401 and 999 are removed outright, so the failing lookups do not depend on what the
        // table held before.
        texts.set(200, QStringLiteral("Start_"))
            .set(201, QStringLiteral("Middle_"))
            .set(202, QStringLiteral("End"))
            .set(300, QStringLiteral("&Manage"))
            .set(301, QStringLiteral("Tip"))
            .set(400, QStringLiteral("Broken_"))
            .remove(401)
            .remove(999);
    }
    ScopedTexts texts;
};

// A trailing "_" is dropped and the text of the next id joined on: 200, 201 and 202 give
// StartMiddleEnd. Id 400 needs 401, which is missing, so the design text stays instead of half a
// caption; 70000 does not fit an id.
TEST_F(BinderTest, CaptionFromTagFollowsContinuationsAndKeepsDesignTextOnAnyFailure)
{
    const struct
    {
        const char *tag;
        const char *caption;
    } cases[] = {
        {"300", "&Manage"}, {" 300 ", "&Manage"}, {"200", "StartMiddleEnd"},
        {"202", "End"},     {"", "design"},       {"abc", "design"},
        {"999", "design"},  {"400", "design"},    {"70000", "design"},
    };
    for (const auto &c : cases) {
        QLabel label(QStringLiteral("design"));
        setTag(&label, QString::fromLatin1(c.tag));
        LoadControlTexts(&label);
        EXPECT_EQ(label.text(), QString::fromLatin1(c.caption)) << "Tag " << c.tag;
    }
}

// The tool tip property holds its own id: 301 goes in, and the text of that id comes out.
TEST_F(BinderTest, EveryKindOfCaptionedControlTakesItsTextAndToolTip)
{
    QGroupBox frame(QStringLiteral("design"));
    QPushButton push(QStringLiteral("design"));
    LedSwitch led;
    led.setText(QStringLiteral("design"));
    for (QWidget *control : std::initializer_list<QWidget *>{&frame, &push, &led}) {
        setTag(control, 200);
        control->setToolTip(QStringLiteral("301"));
        LoadControlTexts(control);
        EXPECT_EQ(control->toolTip(), QStringLiteral("Tip"));
    }
    EXPECT_EQ(frame.title(), QStringLiteral("StartMiddleEnd"));
    EXPECT_EQ(push.text(), QStringLiteral("StartMiddleEnd"));
    EXPECT_EQ(led.text(), QStringLiteral("StartMiddleEnd"));
}

// Caption and tool tip are looked up separately, so the missing 999 does not hold back 200.
TEST_F(BinderTest, ToolTipIsASingleTextAndIsBoundEvenWhenTheCaptionFails)
{
    QLabel label(QStringLiteral("design"));
    setTag(&label, 999);
    label.setToolTip(QStringLiteral("200"));
    LoadControlTexts(&label);
    EXPECT_EQ(label.text(), QStringLiteral("design"));
    EXPECT_EQ(label.toolTip(), QStringLiteral("Start_"));
}

// Id 300 has a text, so the kept "?" shows that the tag does not replace what a text box contains.
TEST_F(BinderTest, TextBoxWithNumericTagKeepsItsText)
{
    QLineEdit box(QStringLiteral("?"));
    setTag(&box, 300);
    box.setToolTip(QStringLiteral("301"));
    LoadControlTexts(&box);
    EXPECT_EQ(box.text(), QStringLiteral("?"));
    EXPECT_EQ(box.toolTip(), QStringLiteral("Tip"));
}

TEST_F(BinderTest, TwoControlsWithTheSameTagGetTheSameText)
{
    QLabel first, second;
    setTag(&first, 300);
    setTag(&second, 300);
    LoadControlTexts(&first);
    LoadControlTexts(&second);
    EXPECT_EQ(first.text(), QStringLiteral("&Manage"));
    EXPECT_EQ(second.text(), first.text());
}

// Menu items carry the id in their own text. A text that is no id, or has no entry, stays: here
// "-" and 999.
TEST_F(BinderTest, MenuCaptionIsASingleTextAndSeparatorsAndSubmenusStay)
{
    QMenu bar;
    QMenu *manage = bar.addMenu(QStringLiteral("300"));
    QAction *online = manage->addAction(QStringLiteral("200"));
    online->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction *separator = bar.addAction(QStringLiteral("-"));
    separator->setSeparator(true);
    QAction *missing = bar.addAction(QStringLiteral("999"));
    for (QAction *item : {manage->menuAction(), online, separator, missing})
        LoadControlTexts(item);

    EXPECT_EQ(manage->menuAction()->text(), QStringLiteral("&Manage"));
    EXPECT_EQ(manage->menuAction()->menu(), manage);
    // No continuation for menu captions: the "_" shows.
    EXPECT_EQ(online->text(), QStringLiteral("Start_"));
    EXPECT_EQ(online->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(separator->text(), QStringLiteral("-"));
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(missing->text(), QStringLiteral("999"));
}

// The third tab has no tab data at all and keeps its caption, like the second, whose id has no
// entry.
TEST_F(BinderTest, TabStripUsesEachTabsTagAndToolTipWithoutContinuation)
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("one"));
    tabs.addTab(new QWidget, QStringLiteral("two"));
    tabs.addTab(new QWidget, QStringLiteral("three"));
    tabs.tabBar()->setTabData(0, QStringLiteral("200"));
    tabs.setTabToolTip(0, QStringLiteral("301"));
    tabs.tabBar()->setTabData(1, QStringLiteral("999"));
    setTag(&tabs, 300); // the tab strip's own Tag means nothing
    LoadControlTexts(&tabs);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Start_"));
    EXPECT_EQ(tabs.tabToolTip(0), QStringLiteral("Tip"));
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("two"));
    EXPECT_EQ(tabs.tabText(2), QStringLiteral("three"));
}

TEST_F(BinderTest, ToolBarButtonsTakeToolTipsFromTheirTags)
{
    QToolBar bar;
    QAction *button = bar.addAction(QStringLiteral("design"));
    button->setProperty("Tag", QStringLiteral("200"));
    LoadControlTexts(&bar);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Start_"));
    EXPECT_EQ(button->text(), QStringLiteral("design"));
}

// Only the shown heading changes; the column key stays Status.
TEST_F(BinderTest, ListViewHeadingsUseTheirTagsAndTheListsOwnTagIsIgnored)
{
    KeyedListModel model;
    model.addColumn(QStringLiteral("Status"), QStringLiteral("design"));
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("200"), ListRole::HeadingTag);
    UniformListView list;
    list.setModel(&model);
    setTag(&list, 300);
    LoadControlTexts(&list);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Start_"));
    EXPECT_EQ(model.columnKey(), QStringLiteral("Status"));

    // The first load replaced the heading, so the design text is put back before an empty tag is
    // tried.
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("design"));
    model.setHeaderData(0, Qt::Horizontal, QString(), ListRole::HeadingTag);
    LoadControlTexts(&list);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("design"));
}

} // namespace
