/*
 * Checks the progress window in its two roles, splash and about box, and the version line it
 * displays. The fixture builds a scripted prompt, a main window and a fake object server, and each
 * test then loads the single window instance through fProgress::load and looks up its controls by
 * object name. Loading and unloading also move the prompt's busy depth, which the tests read to
 * confirm that the two stay paired.
 */
#include "TestSupport.h"

#include "Prompt.h"
#include "ResourceTexts.h"
#include "Twips.h"
#include "UiConstants.h"
#include "UiTestSupport.h"
#include "fHelp.h"
#include "fMain.h"
#include "fProgress.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(VersionLine, MinorAndRevisionHaveAtLeastTwoDigitsAndTheLineEndsWithAFullStop)
{
    // Two digits are a minimum width, not a cap: minor 2 becomes 02 while 123 stays whole, and
    // major 1 is not padded.
    const struct
    {
        ProgramVersion version;
        const char *line;
    } cases[] = {
        {{1, 2, 57}, "Version 1.02.57."},
        {{1, 2, 7}, "Version 1.02.07."},
        {{1, 123, 7}, "Version 1.123.07."},
        {{10, 0, 0}, "Version 10.00.00."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VersionLine(QStringLiteral("Version"), c.version), QString::fromLatin1(c.line));
}

class ProgressTest : public ::testing::Test
{
protected:
    ProgressTest() { window.setDrosselOS(server); }
    // Runs before the members are destroyed, so the window goes while prompt and main window still
    // exist, even after a test that did not unload it.
    ~ProgressTest() override { fProgress::unload(); }

    QWidget *child(const char *name) const
    {
        // Needs a loaded window, since the result of loaded() is dereferenced unchecked; an
        // unknown name gives null.
        return fProgress::loaded()->findChild<QWidget *>(QString::fromLatin1(name));
    }

    ScriptedPrompt prompt;
    fMain window;
    // Initialised before the constructor body hands it to the main window; the fixture itself
    // never deletes it.
    FakeObjectServer *server = new FakeObjectServer;
};

TEST_F(ProgressTest, LoadSetsTheTextsAndShowsTheBusyPointerWhileLoaded)
{
    fProgress &progress = fProgress::load();
    // A second load returns the same instance and leaves the busy depth at 1, so one unload brings
    // it back to 0.
    EXPECT_EQ(&fProgress::load(), &progress);
    EXPECT_EQ(prompt.busyDepth, 1);
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Brontell Variable Speed Drive plug-in"));
    EXPECT_EQ(progress.size(), twipsRect(0, 0, 7230, 6090).size());
    auto text = [&](const char *name) { return qobject_cast<QLabel *>(child(name))->text(); };
    EXPECT_EQ(text("lblTitle"), applicationTitle());
    EXPECT_EQ(text("lblVersion"), VersionLine(QStringLiteral("Version"), programVersion()));
    EXPECT_TRUE(text("lblVersion").endsWith(u'.'));
    EXPECT_EQ(text("lblAditionalInfo"), QStringLiteral("Aditional Information"));
    EXPECT_EQ(text("lblTarvosInfo"), QStringLiteral("Tarvos Version: 3.20.41"));
    EXPECT_EQ(text("lblNotice"), ResourceTexts::text(208));
    EXPECT_EQ(qobject_cast<QPushButton *>(child("cmdExit"))->text(), QStringLiteral("&OK"));

    progress.setStatusText(QStringLiteral("Initializing plug-in . . ."));
    EXPECT_EQ(progress.statusText(), QStringLiteral("Initializing plug-in . . ."));

    fProgress::unload();
    EXPECT_EQ(fProgress::loaded(), nullptr);
    EXPECT_EQ(prompt.busyDepth, 0);
}

TEST_F(ProgressTest, SplashAndAboutBoxSwapProgressTextForButtonAndLogo)
{
    fProgress &progress = fProgress::load();
    // isVisible() is false for any child of an unshown window, so the button checks mean something
    // only after this.
    progress.show();
    const int shown = twipsToPixelsX(2520);
    // The label and the logo are hidden by moving them far left, so their x is compared instead of
    // their visibility.
    const int hidden = twipsToPixelsX(-10000);
    EXPECT_TRUE(progress.isSplash());
    EXPECT_FALSE(child("cmdExit")->isVisible());
    EXPECT_EQ(child("Status")->x(), shown);
    EXPECT_EQ(child("imgTarvos")->x(), hidden);

    progress.setIsSplash(false);
    EXPECT_FALSE(progress.isSplash());
    EXPECT_TRUE(child("cmdExit")->isVisible());
    EXPECT_EQ(child("Status")->x(), hidden);
    EXPECT_EQ(child("imgTarvos")->x(), shown);

    progress.setIsSplash(true);
    EXPECT_FALSE(child("cmdExit")->isVisible());
    EXPECT_EQ(child("Status")->x(), shown);
}

TEST_F(ProgressTest, OkUnloadsTheAboutBox)
{
    fProgress &about = fProgress::load();
    about.setIsSplash(false);
    about.show();
    QTest::mouseClick(qobject_cast<QPushButton *>(child("cmdExit")), Qt::LeftButton);
    // No event loop runs here to carry out deferred deletions, so they are delivered by hand
    // before the window is expected gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fProgress::loaded(), nullptr);
    EXPECT_EQ(prompt.busyDepth, 0);
}

// Without a main window or server, the label keeps its prefix and nothing follows it.
TEST(ProgressWithoutControl, VersionOfAMissingControlIsEmpty)
{
    ScriptedPrompt prompt;
    fProgress &progress = fProgress::load();
    EXPECT_EQ(progress.findChild<QLabel *>(QStringLiteral("lblTarvosInfo"))->text(),
              QStringLiteral("Tarvos Version: "));
    fProgress::unload();
}

} // namespace
