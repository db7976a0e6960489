// The parameter editor as an operator meets it: the real program on a private bus and an
// X display, read through the accessibility bus as a screen reader reads it and driven by
// keyboard, with vsd-params and tarvos-netdb as the other programs on the same drives.
// Every wait polls a condition with a generous limit; none sleeps for a fixed time.
#include "Accessibility.h"
#include "PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kWaitMs = 60000;
const QString kRzt1 = QStringLiteral("Demo/System/Drives/RZT1/VSD");
const QString kRzt2 = QStringLiteral("Demo/System/Drives/RZT2/VSD");

struct Outcome
{
    int exitCode = -1;
    QString output;
};

// Networks, registry and settings of the test's own, in place before the bus starts.
struct OwnState
{
    OwnState()
    {
        for (const char *name : {"TARVOS_NETWORKS_DIR", "WELVANE_REGISTRY_DIR", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, QDir(folder.path()).filePath(QString::fromLatin1(name)).toUtf8());
    }
    QTemporaryDir folder;
};

class EditorWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (editor.state() != QProcess::NotRunning) {
            editor.terminate();
            if (!editor.waitForFinished(10000)) {
                editor.kill();
                editor.waitForFinished();
            }
        }
    }

    Outcome run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(bus.environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        Outcome result;
        if (!process.waitForFinished(kWaitMs)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << program.toStdString() << " did not finish";
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.output = QString::fromUtf8(process.readAllStandardOutput());
        return result;
    }
    Outcome params(const QStringList &arguments)
    {
        return run(QStringLiteral(VSD_PARAMS), arguments);
    }
    Outcome xdotool(const QStringList &arguments)
    {
        return run(QStringLiteral("xdotool"), arguments);
    }
    QString file(const QString &name) const { return QDir(state.folder.path()).filePath(name); }

    // Types `keys` (xdotool key names) into the editor's window.
    void keys(const QStringList &names)
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
        xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
            names);
    }
    void type(const QString &text)
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }

    // Shows only the rows that `search` finds, as the operator types it.
    void search(const QString &text)
    {
        ASSERT_TRUE(searchBox.focus());
        keys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        type(text);
        ASSERT_TRUE(waitUntil([&] { return searchBox.text() == text; }, kWaitMs));
    }

    // The cells of the table's rows, as a screen reader reads them: one list per row.
    QList<QStringList> rows()
    {
        QList<QStringList> result;
        QStringList row;
        for (const Accessible &cell : table.children()) {
            // The protocol's older name for the role is "table cell".
            if (cell.role() != QStringLiteral("cell") &&
                cell.role() != QStringLiteral("table cell"))
                continue;
            row.append(cell.name());
            if (row.size() == columns) {
                result.append(row);
                row.clear();
            }
        }
        return result;
    }
    // Waits until the only row shown is parameter `number` with `value` (the value
    // cell's spoken text, "600, confirmed"), and `compared` when given.
    bool waitForRow(int number, const QString &value, const QString &compared = QString())
    {
        QList<QStringList> last;
        const bool ok = waitUntil(
            [&] {
                last = rows();
                return last.size() == 1 && last[0].value(0) == QString::number(number) &&
                       last[0].value(2).startsWith(value) &&
                       (compared.isEmpty() || last[0].value(8).startsWith(compared));
            },
            kWaitMs);
        if (!ok) {
            QStringList seen;
            for (const Accessible &child : table.children().mid(0, 24))
                seen.append(child.role() + u':' + child.name());
            ADD_FAILURE()
                << "row " << number << " shows "
                << (last.isEmpty() ? QStringLiteral("nothing") : last[0].join(u" | ")).toStdString()
                << "; the table's first objects: " << seen.join(u", ").toStdString();
        }
        return ok;
    }
    // Types `value` into the value of the one row shown.
    void enter(const QString &value)
    {
        ASSERT_TRUE(searchBox.focus());
        keys({QStringLiteral("Return")});
        type(value);
        keys({QStringLiteral("Return")});
    }

    OwnState state;
    PrivateBus bus;
    std::unique_ptr<AccessibilityBus> accessibility;
    QProcess editor;
    QString windowId;
    Accessible window;
    Accessible table;
    Accessible searchBox;
    Accessible messages;
    static constexpr int columns = 9;
};

TEST_F(EditorWindowTest, ReadsEditsRefusesComparesAndCopiesThroughTheRealWindow)
{
    ASSERT_TRUE(bus.isUp());
    const Outcome demo =
        run(QStringLiteral(VSD_NETDB), {QStringLiteral("init-demo"), QStringLiteral("Demo"),
                                        QStringLiteral("--xif"), QStringLiteral(VSD_XIF_DIR)});
    ASSERT_EQ(demo.exitCode, 0) << demo.output.toStdString();
    const Outcome online =
        run(QStringLiteral(VSD_NETDB), {QStringLiteral("set-state"), QStringLiteral("Demo"),
                                        QStringLiteral("Drives/RZT2"), QStringLiteral("online")});
    ASSERT_EQ(online.exitCode, 0) << online.output.toStdString();
    const QString backup = file(QStringLiteral("rzt1.txt"));
    const Outcome backedUp =
        params({QStringLiteral("backup"), QStringLiteral("Demo"), kRzt1, backup});
    ASSERT_EQ(backedUp.exitCode, 0) << backedUp.output.toStdString();

    accessibility = std::make_unique<AccessibilityBus>(bus.environment());
    ASSERT_TRUE(accessibility->isUp()) << accessibility->failure().toStdString();
    editor.setProcessEnvironment(bus.environment());
    editor.setProcessChannelMode(QProcess::MergedChannels);
    editor.start(QStringLiteral(VSD_EDITOR),
                 {QStringLiteral("--compare"), backup, QStringLiteral("Demo"), kRzt1});
    ASSERT_TRUE(editor.waitForStarted(kWaitMs));
    const Accessible application = accessibility->application(editor.processId(), kWaitMs);
    ASSERT_FALSE(application.isNull()) << "the editor is not on the accessibility bus";
    const QString title = kRzt1 + QStringLiteral(" (RZT) – Parameter editor");
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Accessible &shown : application.children())
                if (shown.name() == title && shown.has(Accessible::Showing))
                    window = shown;
            return !window.isNull();
        },
        kWaitMs));
    const auto named = [&](const QString &role, const QString &name) {
        return window.find(
            [&](const Accessible &object) {
                return object.role() == role && object.name() == name;
            },
            [](const Accessible &object) { return object.role() != QStringLiteral("table"); });
    };
    table = named(QStringLiteral("table"), QStringLiteral("Parameters"));
    searchBox = named(QStringLiteral("text"), QStringLiteral("Search"));
    messages = named(QStringLiteral("text"), QStringLiteral("Messages"));
    ASSERT_FALSE(table.isNull());
    ASSERT_FALSE(searchBox.isNull());
    ASSERT_FALSE(messages.isNull());
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                     QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     u'^' + QRegularExpression::escape(title) + u'$'})
                                .output.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(ids.isEmpty());
    windowId = ids.first();

    // Read all runs as the window opens; the backup agrees with the drive.
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("202")));
    ASSERT_TRUE(waitForRow(202, QStringLiteral("500, read"), QStringLiteral("500, same")));

    // In range: confirmed once read back, and now differs from the backup.
    ASSERT_NO_FATAL_FAILURE(enter(QStringLiteral("600")));
    ASSERT_TRUE(waitForRow(202, QStringLiteral("600, confirmed"), QStringLiteral("500, differs")));

    // Out of range and read-only: refused with the reason, nothing sent.
    ASSERT_NO_FATAL_FAILURE(enter(QStringLiteral("4001")));
    ASSERT_TRUE(waitUntil(
        [&] {
            return messages.text().contains(
                QStringLiteral("4001 is outside the range of Parameter 202"));
        },
        kWaitMs))
        << messages.text().toStdString();
    EXPECT_TRUE(messages.text().contains(QStringLiteral("10 to 4000 (0.1 Hz); nothing was sent.")));
    ASSERT_TRUE(waitForRow(202, QStringLiteral("600, confirmed")));
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("1500")));
    ASSERT_NO_FATAL_FAILURE(enter(QStringLiteral("1")));
    ASSERT_TRUE(waitUntil(
        [&] { return messages.text().contains(QStringLiteral("is read-only; nothing was sent.")); },
        kWaitMs))
        << messages.text().toStdString();

    // vsd-params restores a value from another process: the row is read again.
    QString text;
    {
        QFile in(backup);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(in.readAll());
    }
    const QString changed = file(QStringLiteral("changed.txt"));
    {
        QFile out(changed);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QString(text)
                      .replace(QStringLiteral("\n202\t500\t"), QStringLiteral("\n202\t650\t"))
                      .toUtf8());
    }
    ASSERT_EQ(params({QStringLiteral("seal"), changed}).exitCode, 0);
    const Outcome restored =
        params({QStringLiteral("restore"), QStringLiteral("Demo"), kRzt1, changed});
    ASSERT_EQ(restored.exitCode, 0) << restored.output.toStdString();
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("202")));
    ASSERT_TRUE(waitForRow(202, QStringLiteral("650, read"), QStringLiteral("500, differs")));

    // Copy every differing setting from RZT2, live beside this drive.
    keys({QStringLiteral("ctrl+k")});
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Accessible &shown : application.children())
                if (shown.name() == QStringLiteral("Compare with drive") &&
                    shown.has(Accessible::Showing))
                    return true;
            return false;
        },
        kWaitMs));
    const QString dialog = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                    QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral("^Compare with drive$")})
                               .output.split(u'\n', Qt::SkipEmptyParts)
                               .value(0);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitForRow(202, QStringLiteral("650, read"), QStringLiteral("500, differs")));
    ASSERT_NO_FATAL_FAILURE(search(QString()));
    // Enter in the search box goes to the table, as an operator reaches it.
    keys({QStringLiteral("Return"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+t")});
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("202")));
    ASSERT_TRUE(waitForRow(202, QStringLiteral("500, confirmed"), QStringLiteral("500, same")));
    const QString sister = file(QStringLiteral("rzt2.txt"));
    ASSERT_EQ(params({QStringLiteral("backup"), QStringLiteral("Demo"), kRzt2, sister}).exitCode,
              0);
    const Outcome diff = params({QStringLiteral("diff"), QStringLiteral("Demo"), kRzt1, sister});
    EXPECT_EQ(diff.exitCode, 0) << diff.output.toStdString();
}

} // namespace
