#include "TestSupport.h"

#include "Clock.h"
#include "DriveWindowFixture.h"

#include "EndPlugIn.h"
#include "NestedLoop.h"
#include "PlugInState.h"
#include "PlugInWindows.h"
#include "QtPrompt.h"
#include "TextHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The plug-in's windows over the fixture's drive window; unloading deletes it for
// real, as the program does, so a window pulled from under a running method shows up
// as a use after free.
class DeletingWindows final : public PlugInWindows
{
public:
    explicit DeletingWindows(DriveWindowFixture &fixture)
        : m_fixture(fixture)
    {
    }
    QWidget &driveWindow() override { return *m_fixture.window; }
    ObjectServer &objectServer() override { return *m_fixture.net.server; }
    bool isDriveWindowShown() const override { return false; }
    void showProgress() override {}
    void setProgressStatus(const QString &) override {}
    void closeProgress() override {}
    void releaseDriveObjects() override
    {
        if (m_fixture.window)
            m_fixture.window->driveContext().releaseObjects();
    }
    void unloadWindows() override { m_fixture.window.reset(); }

private:
    DriveWindowFixture &m_fixture;
};

class EndUnderRunningMethodTest : public ::testing::Test
{
protected:
    // Ends the plug-in as losing the bus or the last release does.
    void endPlugIn()
    {
        EndPlugIn(state, windows, [this] { ++processEnds; });
    }

    DriveWindowFixture f;
    DeletingWindows windows{f};
    PlugInState state;
    int processEnds = 0;
};

TEST_F(EndUnderRunningMethodTest, AnEndDuringAParameterReadWaitsUntilTheReadHasReturned)
{
    f.window->controls().txtRParamInx->setText(QStringLiteral("102"));
    // Falls due inside the read's first wait for the drive's answer; the read waits
    // several times more before it returns.
    f.net.clock.callAfter(30, nullptr, [this] { endPlugIn(); });

    f.window->cmdRead_Click();

    ASSERT_TRUE(f.window) << "the window was unloaded under the running read";
    EXPECT_EQ(processEnds, 0);
    EXPECT_EQ(f.window->controls().txtRParamVal->text(), QStringLiteral("750"));
    EXPECT_EQ(f.log().last(), QStringLiteral("OK OK"));
    EXPECT_TRUE(NestedLoop::hasWaitingWork());

    // Back on the outermost loop: the end runs once, whole.
    f.net.clock.processEvents();
    EXPECT_FALSE(f.window);
    EXPECT_EQ(processEnds, 1);
    EXPECT_FALSE(NestedLoop::hasWaitingWork());
}

TEST_F(EndUnderRunningMethodTest, AnEndWhileAModalBoxIsOpenDismissesItAndEndsAfterTheMethod)
{
    QtPrompt boxes;
    Prompt::setCurrent(&boxes);
    PlugInState::process().iDirectorCount = 2;
    QString boxTitle;
    // Runs inside the Exit question's own event loop.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            boxTitle = box->windowTitle();
        endPlugIn();
    });

    f.window->ConfirmExit();

    Prompt::setCurrent(&f.prompt);
    PlugInState::process().iDirectorCount = 0;
    EXPECT_EQ(boxTitle, QStringLiteral("Brontell Variable Speed Drive plug-in"));
    ASSERT_TRUE(f.window) << "the window was unloaded under the open box";
    EXPECT_EQ(processEnds, 0);
    EXPECT_FALSE(QApplication::activeModalWidget());

    f.net.clock.processEvents();
    EXPECT_FALSE(f.window);
    EXPECT_EQ(processEnds, 1);
}

// Once the end waits, a box that a running method still asks for is not shown (a shown
// box would wait here for an answer that never comes): nobody may be left to answer
// it, the window may be hidden, and the end must not wait on it.
TEST_F(EndUnderRunningMethodTest, WhileTheEndWaitsNoNewBoxIsShown)
{
    QtPrompt boxes;
    std::optional<Prompt::Answer> answer;
    QString chosen = QStringLiteral("not asked");
    bool boxShown = false;
    f.net.clock.callAfter(10, nullptr, [&] {
        endPlugIn();
        // Without the rule a box would wait here: dismiss it, so the test fails and
        // does not hang.
        const auto dismissNextBox = [&boxShown] {
            QTimer::singleShot(0, [&boxShown] {
                if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                    boxShown = true;
                    box->reject();
                }
            });
        };
        dismissNextBox();
        answer = boxes.showMessage({QStringLiteral("Unable to Write Parameter"),
                                    QStringLiteral("Variable Speed Drive plug-in"),
                                    Prompt::Icon::Question, Prompt::Buttons::YesNo});
        dismissNextBox();
        chosen = boxes.openFile({QStringLiteral("XIF"), QString(), QString()});
    });
    Pause(100);

    EXPECT_FALSE(boxShown);
    EXPECT_EQ(answer, Prompt::Answer::No);
    EXPECT_TRUE(chosen.isEmpty());
    ASSERT_TRUE(f.window);
    f.net.clock.processEvents();
    EXPECT_FALSE(f.window);
    EXPECT_EQ(processEnds, 1);
}

TEST_F(EndUnderRunningMethodTest, AnEndAskedOnTheOutermostLoopRunsAtOnce)
{
    endPlugIn();
    EXPECT_FALSE(f.window);
    EXPECT_EQ(processEnds, 1);
}

} // namespace
