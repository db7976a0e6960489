#include "TestSupport.h"

#include "CommandRegistration.h"
#include "CommandRouting.h"
#include "DriveWindows.h"
#include "NetworkStore.h"
#include "ObjectPath.h"
#include "PlatformError.h"
#include "PlugInState.h"
#include "QtPrompt.h"
#include "TarvosPlugInAPI.h"
#include "fProgress.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The program's own windows, prompts and register command over a network with no
// templates and an empty import folder, so that command 50 asks for each XIF file.
class NestedCommandTest : public ::testing::Test
{
protected:
    NestedCommandTest()
    {
        Prompt::setCurrent(&prompt);
        const QString networks = qEnvironmentVariable("TARVOS_NETWORKS_DIR");
        QDir().mkpath(networks);
        const QString importFolder = QDir(testStateDir()).filePath(QStringLiteral("empty-import"));
        QDir().mkpath(importFolder);
        if (!QFileInfo::exists(NetworkStore::fileFor(networks, QStringLiteral("Nested"))))
            NetworkStore::create(networks, QStringLiteral("Nested"))->setImportFolder(importFolder);

        calls.splitObjectPath = [](const QString &objectName) { SplitObjectPath(objectName); };
        calls.resolveObject = [](qint16 objectClassId) { return ResolveObject(objectClassId); };
        calls.routeCommand = [this](qint16 slotIndex, const Ref<PlatformObject> &object) {
            RouteCommand(slotIndex, object, &windows.mainWindow());
        };
        calls.registerCommands = [this] {
            PlugInState &state = PlugInState::process();
            RegistrationSite site;
            site.objectServer = state.oObjectServer.data();
            site.system = state.oSystem;
            site.progress = &windows;
            site.processEvents = [] { QCoreApplication::processEvents(); };
            RegisterCommands(site, templateImport);
        };
        plugInClass = std::make_unique<PlugInClass>(PlugInState::process(), windows, calls);
    }
    ~NestedCommandTest() override
    {
        objects.clear();
        PlugInState &state = PlugInState::process();
        state.oSystem.reset();
        state.oNetwork.reset();
        windows.unloadWindows();
        state = PlugInState();
        Prompt::setCurrent(nullptr);
    }

    TarvosPlugInAPI &newObject()
    {
        objects.push_back(std::make_unique<TarvosPlugInAPI>(*plugInClass));
        return *objects.back();
    }

    // Runs `whenOpen` on every modal window that `run` opens, from its own event loop.
    void whileModal(const std::function<void(QWidget &)> &whenOpen,
                    const std::function<void()> &run)
    {
        bool done = false;
        std::function<void()> watch = [&] {
            if (done)
                return;
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible())
                whenOpen(*modal);
            QTimer::singleShot(0, watch);
        };
        QTimer::singleShot(0, watch);
        run();
        done = true;
        QCoreApplication::processEvents();
    }

    QtPrompt prompt;
    DriveWindows windows{[] {}};
    PlugInCalls calls;
    TemplateImport templateImport;
    std::unique_ptr<PlugInClass> plugInClass;
    std::vector<std::unique_ptr<TarvosPlugInAPI>> objects;
};

} // namespace

// A director's command served while the register command's "Locate the XIF file"
// dialog is open on the progress window: it shows and closes the progress window as
// every command does, and the outer command keeps its dialog, the window under it and
// its own close. Run on the sanitizer build, a window deleted under the dialog fails
// here as a use after free.
TEST_F(NestedCommandTest, ACommandServedWhileTheXifDialogIsOpenLeavesTheOuterItsWindows)
{
    TarvosPlugInAPI &outer = newObject();
    TarvosPlugInAPI &other = newObject();
    outer.setNetworkName(QStringLiteral("Nested"));

    int dialogs = 0;
    std::optional<PlatformError> nestedError;
    whileModal(
        [&](QWidget &modal) {
            auto *dialog = qobject_cast<QFileDialog *>(&modal);
            ASSERT_TRUE(dialog) << modal.metaObject()->className();
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Locate the XIF file"));
            if (++dialogs == 1) {
                for (TarvosPlugInAPI *caller : {&other, &outer}) {
                    try {
                        caller->SendCommand(13, 28, QStringLiteral("x"));
                    } catch (const PlatformError &error) {
                        nestedError = error;
                    }
                }
                // Still open, on the window that is still loaded.
                EXPECT_EQ(QApplication::activeModalWidget(), dialog);
                ASSERT_NE(fProgress::loaded(), nullptr);
                EXPECT_EQ(dialog->parentWidget(), fProgress::loaded());
                EXPECT_TRUE(fProgress::loaded()->isVisible());
            }
            dialog->reject();
        },
        // Every template dialog cancelled: nothing was registered, and the director hears so.
        [&] { EXPECT_THROW(outer.SendCommand(50, 0, QString()), PlatformError); });

    EXPECT_EQ(dialogs, 6);
    ASSERT_TRUE(nestedError);
    EXPECT_EQ(nestedError->description(), QStringLiteral("Object not found"));
    // The outer command closed the window as it returned.
    EXPECT_EQ(fProgress::loaded(), nullptr);

    // And a command on its own still shows and closes it.
    EXPECT_THROW(other.SendCommand(13, 28, QStringLiteral("x")), PlatformError);
    EXPECT_EQ(fProgress::loaded(), nullptr);
}

// A box or file dialog whose parent window is unloaded while it waits goes with it and
// counts as closed by the user; nothing is freed twice.
TEST_F(NestedCommandTest, APromptWhoseWindowIsUnloadedUnderItCountsAsClosed)
{
    std::optional<Prompt::Answer> answer;
    QString chosen = QStringLiteral("not asked");
    const auto unloadUnder = [](QWidget &modal) {
        if (modal.parentWidget() == fProgress::loaded())
            fProgress::unload();
    };
    whileModal(unloadUnder, [&] {
        answer = prompt.showMessage({QStringLiteral("Unable to Write Parameter"),
                                     QStringLiteral("Variable Speed Drive plug-in"),
                                     Prompt::Icon::Question, Prompt::Buttons::YesNoCancel},
                                    &fProgress::load());
    });
    whileModal(unloadUnder, [&] { chosen = fProgress::load().DlgXIF(testStateDir()); });

    EXPECT_EQ(answer, Prompt::Answer::Cancel);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(fProgress::loaded(), nullptr);
}
