/*
 * Fires the entries of the Help menu on a real fMain and checks what opens: the manual viewer
 * fHelp, the about box fProgress or the object server's own about box. A test puts a folder into
 * the Help/Dir setting and a file name into the window's state, triggers an item, then looks at
 * loaded() and at the messages the scripted prompt recorded. The setting and both loaded() windows
 * are shared by the whole process, so the fixture resets them around every test. Unloaded windows
 * may still wait for a deferred delete, which has to be sent before the next check.
 */
#include "TestSupport.h"

#include "Prompt.h"
#include "UiTestSupport.h"
#include "fHelp.h"
#include "fMain.h"
#include "fProgress.h"

#include <QCoreApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

// Qt's PDF view (6.4) leaves its flick-gesture recognizer and its render thread behind
// when it is destroyed; full stacks let the suppression below find them.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QPdfView::QPdfView\n";
}

namespace {

// The Help menu with the "Dir" setting under the test's control.
class HelpMenuTest : public ::testing::Test
{
protected:
    // The members are built first, so the window has already loaded when the setting left by an
    // earlier run is removed here.
    HelpMenuTest() { setDir(QString()); }
    ~HelpMenuTest() override
    {
        // This runs before the members are destroyed: the viewer and the about box go while the
        // drive window and the prompt still exist.
        setDir(QString());
        fHelp::unload();
        fProgress::unload();
        // The PDF view's renderer thread and scroller go with deferred deletes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void setDir(const QString &dir)
    {
        QSettings settings(QSettings::UserScope, QStringLiteral("Quorvex"));
        // Asks for null, not for empty: an empty string that is not null is stored as a value, and
        // the first test needs both cases.
        if (dir.isNull())
            settings.remove(QStringLiteral("Help/Dir"));
        else
            settings.setValue(QStringLiteral("Help/Dir"), dir);
    }
    void expectPdfReaderMissing()
    {
        // A failed ASSERT leaves only this helper, which keeps messages[0] from being read on an
        // empty list; the calling test goes on.
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_EQ(prompt.messages[0].text, QStringLiteral("Acrobat PDF Reader is missing..."));
        EXPECT_EQ(prompt.messages[0].title, QStringLiteral("Variable Speed Drive plug-in"));
        EXPECT_EQ(prompt.messages[0].icon, Prompt::Icon::Critical);
    }

    // Declared before the window, so it already records while the window loads and outlives it.
    ScriptedPrompt prompt;
    fMain window;
};

TEST_F(HelpMenuTest, WithoutADirSettingF1DoesNothing)
{
    for (const char *dir : {"(absent)", ""}) {
        setDir(qstrcmp(dir, "") == 0 ? QStringLiteral("") : QString());
        window.state().sManualFile = QStringLiteral(VSD_MANUAL_FILE);
        window.controls().smnuHelp[0]->trigger();
        EXPECT_TRUE(prompt.messages.isEmpty()) << dir;
        EXPECT_EQ(fHelp::loaded(), nullptr) << dir;
    }
}

TEST_F(HelpMenuTest, F1OpensTheBuiltManualMaximised)
{
    setDir(QStringLiteral(VSD_MANUAL_DIR));
    window.state().sManualFile = QStringLiteral(VSD_MANUAL_FILE);
    window.smnuHelp_Click(0);
    EXPECT_TRUE(prompt.messages.isEmpty());
    fHelp *help = fHelp::loaded();
    ASSERT_NE(help, nullptr);
    const QString path = QStringLiteral(VSD_MANUAL_DIR "/" VSD_MANUAL_FILE);
    EXPECT_EQ(help->URL(), path);
    EXPECT_EQ(help->windowTitle(), path);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->windowState() & Qt::WindowMaximized);
    EXPECT_GE(help->pageCount(), 2);
    // QIcon has no equality operator; equal cache keys mean that both windows share one icon.
    EXPECT_TRUE(help->windowIcon().cacheKey() == window.windowIcon().cacheKey());
    // Maximised also where no window manager maximises it (under xcb on a bare X
    // server); the viewer fills the client area, at that size and at any other.
    EXPECT_EQ(help->size(), help->screen()->availableGeometry().size());
    EXPECT_EQ(help->viewer()->geometry(), help->rect());
    help->showNormal();
    help->resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(help->viewer()->geometry(), QRect(0, 0, 800, 600));
}

TEST_F(HelpMenuTest, TheManualClosesFromTheKeyboard)
{
    setDir(QStringLiteral(VSD_MANUAL_DIR));
    window.state().sManualFile = QStringLiteral(VSD_MANUAL_FILE);
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                              {Qt::Key_W, Qt::ControlModifier}};
    for (const auto &[key, modifiers] : keys) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        window.smnuHelp_Click(0);
        fHelp *help = fHelp::loaded();
        ASSERT_NE(help, nullptr);
        help->activateWindow();
        // Window shortcuts answer only in the active window, so the key must wait for the
        // activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(help));
        QTest::keyClick(help->viewer(), key, modifiers);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(fHelp::loaded(), nullptr);
        // Leaves no viewer behind for the second key when the first one failed to close it.
        fHelp::unload();
    }
}

TEST_F(HelpMenuTest, ViewerFailureUnloadsTheViewerAndShowsTheMessage)
{
    // No manual file name yet: the viewer is handed the folder only.
    setDir(QStringLiteral(VSD_MANUAL_DIR));
    window.smnuHelp_Click(0);
    expectPdfReaderMissing();
    EXPECT_EQ(fHelp::loaded(), nullptr);

    // expectPdfReaderMissing() wants exactly one message, so the first failure's message must go.
    prompt.messages.clear();
    setDir(testStateDir() + QStringLiteral("/no-such-folder"));
    window.state().sManualFile = QStringLiteral(VSD_MANUAL_FILE);
    window.smnuHelp_Click(0);
    expectPdfReaderMissing();
    EXPECT_EQ(fHelp::loaded(), nullptr);
}

TEST_F(HelpMenuTest, AboutShowsTheAboutBox)
{
    window.controls().smnuHelp[2]->trigger();
    fProgress *about = fProgress::loaded();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->isSplash());
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(HelpMenuTest, ObjectServerAboutBoxAndItsFailures)
{
    window.smnuHelp_Click(3); // no control on the window
    expectPdfReaderMissing();

    prompt.messages.clear();
    // Passed without a parent, the control becomes the window's child and is deleted with it.
    auto *server = new FakeObjectServer;
    window.setDrosselOS(server);
    window.controls().smnuHelp[3]->trigger();
    EXPECT_EQ(server->aboutBoxCalls, 1);
    EXPECT_TRUE(prompt.messages.isEmpty());

    // A failure also unloads an open manual viewer.
    setDir(QStringLiteral(VSD_MANUAL_DIR));
    window.state().sManualFile = QStringLiteral(VSD_MANUAL_FILE);
    window.smnuHelp_Click(0);
    ASSERT_NE(fHelp::loaded(), nullptr);
    server->aboutBoxFails = true;
    window.smnuHelp_Click(3);
    expectPdfReaderMissing();
    EXPECT_EQ(fHelp::loaded(), nullptr);
}

TEST(DriveWindowUnload, UnloadingTheDriveWindowUnloadsEveryOtherWindow)
{
    ScriptedPrompt prompt;
    auto window = std::make_unique<fMain>();
    EXPECT_EQ(fMain::loaded(), window.get());
    fProgress::load().show();
    fHelp::load();
    // The busy count is one while the windows are up; it must be back at zero after the unload, or
    // the busy state would outlast them.
    EXPECT_EQ(prompt.busyDepth, 1);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fMain::loaded(), nullptr);
    EXPECT_EQ(fProgress::loaded(), nullptr);
    EXPECT_EQ(fHelp::loaded(), nullptr);
    EXPECT_EQ(prompt.busyDepth, 0);
}

} // namespace
