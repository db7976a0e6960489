/*
 * Runs the register command against a simulated network and checks what it leaves behind: status
 * lines, templates, applications, converter starts and message boxes. Most tests build an
 * ImportWorld, change its network or its RegistrationSite, call RegisterCommands and then read the
 * collections back. The naming helpers are tested on their own with a fake collection. The site
 * carries the command's surroundings, so a test swaps the command table, the progress or the event
 * pump there, before the call. The last test adds a second server on the same folder, which writes
 * while a box or dialog is up.
 */
#include "ImportFixture.h"

#include "CRegistry.h"
#include "CommandRegistration.h"
#include "PlatformError.h"
#include "ProductNames.h"
#include "SimFaults.h"

namespace {

// The program identifier that registered applications carry. An application set up by a test with
// this value counts as the command's own, and one with another value as a different program's.
const QString kProgId = QStringLiteral("Quorvex.TarvosPlugInAPI");
// The status line of a slot that gets through. It also appears when a second run finds the
// application already there, so it proves an attempt and not a new entry; tests must count the
// applications as well.
const QString kAdding = QStringLiteral("Adding command Configure for Fendix Object objects...");

// A plain copy of the properties that the tests compare, detached from the collection it was read
// from.
struct AppView
{
    QString name;
    QString programIdentifier;
    bool defaultFlag = false;
};

// Reads a whole collection in its own order. The collection must not be null.
QList<AppView> appsOf(const Ref<ComponentAppCollection> &apps)
{
    QList<AppView> result;
    // Platform collections count from 1 up to and including Count(), while the resulting list
    // counts from 0.
    for (int i = 1; i <= apps->Count(); ++i) {
        const auto app = apps->Item(i);
        result.append({app->name(), app->programIdentifier(), app->defaultFlag()});
    }
    return result;
}

// A collection in which every name is taken, or none; counts the lookups.
class NameCollection final : public ComponentAppCollection
{
public:
    // With failAdd set, Add throws; the taken names matter only to the lookup by key.
    explicit NameCollection(QStringList taken, bool failAdd = false)
        : m_taken(std::move(taken))
        , m_failAdd(failAdd)
    {
    }
    // Overrides the list: while it is true, any key is found.
    bool allTaken = false;
    int lookups = 0;

    qint16 objectClass() const override { return ObjectClass::ComponentApps; }
    QString name() const override { return QStringLiteral("Component Applications"); }
    Ref<PlatformObject> Parent() const override { return nullptr; }
    // Zero although names can be taken, so a walk by index finds nothing and only the lookup by
    // key tells which names are in use.
    int Count() const override { return 0; }
    Ref<ComponentApp> Item(int) const override
    {
        throw PlatformError(4001, QStringLiteral("none"));
    }
    // A taken name gives an object and a free one throws, so the exception is how a caller learns
    // that a name can be used.
    Ref<ComponentApp> Item(const QString &key) const override
    {
        // The override has to be const, but the count must change. The cast is valid because the
        // tests create their collections as non-const objects.
        ++const_cast<NameCollection *>(this)->lookups;
        if (allTaken || m_taken.contains(key))
            return std::make_shared<NameOnly>();
        throw PlatformError(4001, QStringLiteral("none"));
    }
    Ref<ComponentApp> Add(const QString &, const QString &, qint16) override
    {
        if (m_failAdd)
            throw PlatformError(4010, QStringLiteral("The name is taken."));
        return nullptr;
    }

private:
    // Only its existence matters: it stands for a taken name, and its properties are empty, zero
    // or false. Item can use it above this declaration because member function bodies are compiled
    // with the class complete.
    class NameOnly final : public ComponentApp
    {
    public:
        qint16 objectClass() const override { return ObjectClass::ComponentApp; }
        QString name() const override { return {}; }
        Ref<PlatformObject> Parent() const override { return nullptr; }
        QString programIdentifier() const override { return {}; }
        qint32 commandId() const override { return 0; }
        void setCommandId(qint32) override {}
        qint16 objectClassId() const override { return 0; }
        QString description() const override { return {}; }
        void setDescription(const QString &) override {}
        QString versionText() const override { return {}; }
        void setVersionText(const QString &) override {}
        QString secondText() const override { return {}; }
        void setSecondText(const QString &) override {}
        bool defaultFlag() const override { return false; }
        void setDefaultFlag(bool) override {}
    };
    QStringList m_taken;
    bool m_failAdd;
};

} // namespace

// Ids in the tables give their fixed text; the others fall back to a text that holds the number,
// zero and negative ids included.
TEST(CommandRegistrationNames, CommandAndObjectClassTables)
{
    const std::pair<qint32, const char *> commands[] = {{1, "New"},
                                                        {2, "Edit Source"},
                                                        {10, "Build Image"},
                                                        {13, "Configure"},
                                                        {23, "Report"},
                                                        {34, "Wink"},
                                                        {41, "Replace"},
                                                        {50, "Register"},
                                                        {61, "Monitor Recovery"},
                                                        {70, "Security Level"},
                                                        {99, "Custom command 99"},
                                                        {0, "Custom command 0"},
                                                        {-5, "Custom command -5"}};
    for (const auto &[id, text] : commands)
        EXPECT_EQ(CommandName(id), QString::fromUtf8(text)) << id;

    // The named ids have gaps: 48, 50 and 52 have names, while 49 and 53 fall back to "Custom ID =
    // n". A lookup by position in a dense list would fail here.
    const std::pair<qint16, const char *> classes[] = {{0, "Object Server"},
                                                       {11, "Router Side"},
                                                       {21, "Template Library"},
                                                       {28, "Fendix Object"},
                                                       {31, "Component Applications"},
                                                       {43, "Connection Description Templates"},
                                                       {48, "Detail Info"},
                                                       {49, "Custom ID = 49"},
                                                       {50, "Extension"},
                                                       {52, "Recovery Status"},
                                                       {53, "Custom ID = 53"},
                                                       {-1, "Custom ID = -1"}};
    for (const auto &[id, text] : classes)
        EXPECT_EQ(ObjectClassName(id), QString::fromUtf8(text)) << id;
}

TEST(CommandRegistrationNames, UniqueNamesCountToAThousandAndStopLookingThere)
{
    // "App" and "App (1)" are found, and "App (2)" is the first lookup that throws, so that is the
    // name expected.
    NameCollection some({QStringLiteral("App"), QStringLiteral("App (1)")});
    // The collection lives on the stack, so the reference gets a deleter that does nothing; the
    // default one would delete an object that was never allocated.
    EXPECT_EQ(UniqueItemName<ComponentApp>(QStringLiteral("App"),
                                           Ref<Collection<ComponentApp>>(&some, [](auto *) {})),
              QStringLiteral("App (2)"));

    NameCollection all({});
    // No name is ever free now, which forces the counter to its upper end.
    all.allTaken = true;
    const Ref<Collection<ComponentApp>> allRef(&all, [](auto *) {});
    EXPECT_EQ(UniqueItemName<ComponentApp>(QStringLiteral("App"), allRef),
              QStringLiteral("App (1000)"));
    // The base name and the counters 1 to 999; 1000 is given without a lookup.
    EXPECT_EQ(all.lookups, 1000);

    // Without a collection there is nothing to collide with, and the name comes back unchanged.
    EXPECT_EQ(UniqueItemName<ComponentApp>(QStringLiteral("App"), nullptr), QStringLiteral("App"));
}

TEST(CommandRegistrationNames, AFailedAddShowsBothBoxes)
{
    // The test reads entry 0 without an ImportWorld, whose constructor would otherwise fill the
    // table.
    FillCommandTable();
    ScriptedPrompt prompt;
    auto failing = std::make_shared<NameCollection>(QStringList{}, true);
    // The 4010 thrown by Add does not reach the caller: it ends in a null result and two boxes.
    EXPECT_EQ(AddComponentApp(failing, CommandTable::entry(0)), nullptr);
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_EQ(prompt.messages[0].text, QStringLiteral("error"));
    // The number and the description are joined with no separator: 4010 and "The name is taken."
    // give this text.
    EXPECT_EQ(prompt.messages[1].text, QStringLiteral("4010The name is taken."));
    for (const auto &message : prompt.messages) {
        EXPECT_EQ(message.title, ApplicationTitle());
        EXPECT_EQ(message.icon, Prompt::Icon::None);
    }
}

TEST(CommandRegistration, AFreshNetworkGetsTheSixTemplatesAndApplicationsAndASecondRunAddsNothing)
{
    ImportWorld world;
    // The converter is expected at this path followed by /bin/ZEPHRAN, so it has to be known
    // before the command runs.
    CRegistry().MachineSetting(QStringLiteral("SOFTWARE\\Welvane"), QStringLiteral("Welvane Path"),
                               QStringLiteral("/opt/welvane"));
    RegisterCommands(world.site(), world.import);

    EXPECT_EQ(world.progress.statuses, QStringList(6, kAdding));
    EXPECT_TRUE(world.prompt.messages.isEmpty());
    // A depth of zero together with a count above zero shows that the busy state was entered and
    // left again in balance.
    EXPECT_EQ(world.prompt.busyDepth, 0);
    EXPECT_GT(world.prompt.busyCount, 0);
    // The converter made each model's XFB beside its XIF.
    ASSERT_EQ(world.converter.starts.size(), 6);
    EXPECT_EQ(world.converter.starts[0].program, QStringLiteral("/opt/welvane/bin/ZEPHRAN"));
    // The order of the arguments matters: the XIF to read comes first, then the XFB to write. The
    // recording converter creates its file from the second one.
    EXPECT_EQ(world.converter.starts[0].arguments,
              QStringList({world.importFolder + QStringLiteral("/RZTKEVFT.XIF"),
                           world.importFolder + QStringLiteral("/RZTKEVFT.XFB")}));
    EXPECT_EQ(world.converter.waits, 6);

    // Shared by both runs, so the second is held to exactly the state the first left. A failed
    // ASSERT in here leaves only the lambda, and the test goes on.
    auto check = [&] {
        ASSERT_EQ(world.templates()->Count(), 6);
        for (int slot = 0; slot < 6; ++slot) {
            const CommandEntry &entry = CommandTable::entry(slot);
            SCOPED_TRACE(slot);
            // Found by program id, not by name, so the name can be checked separately.
            const auto tmpl = world.templates()->ItemByProgramId(entry.sProgramId);
            EXPECT_EQ(tmpl->name(), entry.sTemplateName);
            const auto apps = tmpl->componentApps();
            ASSERT_EQ(apps->Count(), 1);
            const auto app = apps->Item(1);
            EXPECT_EQ(app->name(), entry.sAppName);
            EXPECT_EQ(app->programIdentifier(), kProgId);
            // 13 and 28 are the ids whose texts, "Configure" and "Fendix Object", make up the
            // status line.
            EXPECT_EQ(app->commandId(), 13);
            EXPECT_EQ(app->objectClassId(), 28);
            EXPECT_EQ(app->description(), QStringLiteral("Configure Variable Speed Drive"));
            EXPECT_EQ(app->versionText(), QStringLiteral("1.3"));
            EXPECT_EQ(app->secondText(), QStringLiteral("0"));
            EXPECT_TRUE(app->defaultFlag());
        }
    };
    check();

    // Cleared so that the next comparison sees the second run alone.
    world.progress.statuses.clear();
    RegisterCommands(world.site(), world.import);
    EXPECT_EQ(world.progress.statuses, QStringList(6, kAdding));
    // Still the six starts of the first run: a template that exists is not converted again.
    EXPECT_EQ(world.converter.starts.size(), 6);
    check();
}

TEST(CommandRegistration, AnotherProgramsNameGetsACounterAndLosesTheDefaultWhileOursKeepIt)
{
    ImportWorld world;
    // Puts all six templates in place under wrong names, so the command has to recognise them by
    // program id. The file name is the template name without its first nine characters: "Brontell
    // RZTKEVFT" gives RZTKEVFT.XIF.
    for (int slot = 0; slot < 6; ++slot) {
        const CommandEntry &entry = CommandTable::entry(slot);
        const QString file = slot == 5 ? QStringLiteral("FTX.XIF")
                                       : entry.sTemplateName.mid(9) + QStringLiteral(".XIF");
        world.importTemplate(file, QStringLiteral("Old name %1").arg(slot));
    }
    const auto apps =
        world.templates()->ItemByProgramId(QStringLiteral("800008360A040602"))->componentApps();
    // Takes the name that slot 0 wants, for the same command and object class, and holds the
    // default flag, but belongs to another program.
    auto other = apps->Add(CommandTable::entry(0).sAppName, QStringLiteral("Other.Program"), 28);
    other->setCommandId(13);
    other->setDefaultFlag(true);
    // Carries our program identifier but a different command, 21, so registering command 13 must
    // neither reuse it nor clear its flag.
    auto monitor = apps->Add(QStringLiteral("Our monitor"), kProgId, 28);
    monitor->setCommandId(21);
    monitor->setDefaultFlag(true);

    RegisterCommands(world.site(), world.import);

    // The two older applications keep their places and the new one follows them, which the indexes
    // below rely on.
    const QList<AppView> seen = appsOf(apps);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].name, CommandTable::entry(0).sAppName);
    EXPECT_FALSE(seen[0].defaultFlag);
    EXPECT_EQ(seen[1].name, QStringLiteral("Our monitor"));
    EXPECT_TRUE(seen[1].defaultFlag);
    // The plain name is taken by the other program, so the first counter is used.
    EXPECT_EQ(seen[2].name, CommandTable::entry(0).sAppName + QStringLiteral(" (1)"));
    EXPECT_EQ(seen[2].programIdentifier, kProgId);
    EXPECT_TRUE(seen[2].defaultFlag);
    // The templates were there: renamed, nothing converted or imported.
    EXPECT_TRUE(world.converter.starts.isEmpty());
    EXPECT_EQ(world.templates()->Count(), 6);
    // It was imported as "Old name 5"; registering gave it the name from the table.
    EXPECT_EQ(world.templates()->ItemByProgramId(QStringLiteral("8000085114020407"))->name(),
              QStringLiteral("Brontell FTX"));
}

TEST(CommandRegistration, ARemoteClientUsesTemplatesThatExistAndAddsNone)
{
    ImportWorld world;
    // Only the last slot's template exists, which is why the expected list has five refusals
    // followed by one success.
    world.importTemplate(QStringLiteral("FTX.XIF"), QStringLiteral("Brontell FTX"));
    // Set after the import, so the template is already in place when the client becomes remote.
    world.server->setRemoteFlag(true);

    RegisterCommands(world.site(), world.import);

    const QString refused = QStringLiteral("Error adding command Configure for Fendix Object "
                                           "objects. Local client cannot add a template.");
    EXPECT_EQ(world.progress.statuses,
              QStringList({refused, refused, refused, refused, refused, kAdding}));
    EXPECT_EQ(world.templates()->Count(), 1);
    EXPECT_TRUE(world.converter.starts.isEmpty());
    // The remote client may still add an application to a template that is there; only adding
    // templates is refused.
    EXPECT_EQ(world.templates()->Item(1)->componentApps()->Count(), 1);
}

TEST(CommandRegistration, EachKindReachesItsCollectionAndFailuresNameTheirOwnEntry)
{
    ImportWorld world;
    // Slots 0 to 5 are filled below. Slot 6 keeps its default values and gives no status line, as
    // the run covers six slots.
    QList<CommandEntry> table(7);
    // The kind selects where the application goes: 1 the server, 2 the system, 3 the template, 4 a
    // block inside the template. The shared program id makes the entries that need a template use
    // the same one.
    auto entry = [](qint32 command, qint32 cls, qint32 kind, const QString &name) {
        CommandEntry e;
        e.lCommandId = command;
        e.lObjectClassId = cls;
        e.lCollectionKind = kind;
        e.sAppName = name;
        e.sDescription = QStringLiteral("d");
        e.bDefault = true;
        e.sProgramId = QStringLiteral("800008360A040602");
        e.sTemplateName = QStringLiteral("Brontell RZTKEVFT");
        return e;
    };
    // Kind 0 leads to no collection, so this entry fails first and shows that the later ones still
    // run.
    table[0] = entry(99, 49, 0, QStringLiteral("none"));
    table[1] = entry(21, 7, 1, QStringLiteral("server app"));
    table[2] = entry(22, 3, 2, QStringLiteral("system app"));
    table[3] = entry(13, 28, 4, QStringLiteral("block app"));
    table[3].sFXObjectName = QStringLiteral("VSD");
    table[4] = entry(14, 28, 4, QStringLiteral("no block"));
    // The template has no block of this name, so the slot fails after its template was found and
    // must leave no application behind.
    table[4].sFXObjectName = QStringLiteral("Missing");
    table[5] = entry(13, 28, 3, QStringLiteral("template app"));
    // The only entry without the default flag; it shows that the flag comes from the table and is
    // not simply set.
    table[5].bDefault = false;
    RegistrationSite site = world.site();
    // Returns references into the local table, so the table must outlive the call and must not be
    // resized during it.
    site.commandTable = [&table](int slot) -> const CommandEntry & { return table[slot]; };

    RegisterCommands(site, world.import);

    // A failure is reported with the failing entry's own command and class texts, not those of a
    // neighbour. Nothing follows "objects. " where there is no further reason.
    EXPECT_EQ(world.progress.statuses,
              QStringList({QStringLiteral("Error adding command Custom command 99 for Custom ID "
                                          "= 49 objects. "),
                           QStringLiteral("Adding command Monitor for Application Device "
                                          "objects..."),
                           QStringLiteral("Adding command Control for System objects..."),
                           QStringLiteral("Adding command Configure for Fendix Object objects..."),
                           QStringLiteral("Error adding command Calibrate for Fendix Object "
                                          "objects. "),
                           QStringLiteral("Adding command Configure for Fendix Object "
                                          "objects...")}));
    const auto serverApps = appsOf(world.server->componentApps());
    ASSERT_EQ(serverApps.size(), 1);
    EXPECT_EQ(serverApps[0].name, QStringLiteral("server app"));
    // value(0) gives an empty AppView when the list is empty, so a missing application fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(appsOf(world.system->componentApps()).value(0).name, QStringLiteral("system app"));
    const auto tmpl = world.templates()->ItemByProgramId(QStringLiteral("800008360A040602"));
    const auto blockApps =
        appsOf(tmpl->Interface()->FendixObjects()->Item(QStringLiteral("VSD"))->componentApps());
    ASSERT_EQ(blockApps.size(), 1);
    EXPECT_EQ(blockApps[0].name, QStringLiteral("block app"));
    const auto templateApps = appsOf(tmpl->componentApps());
    // Only the kind 3 entry is here; the block's application stays with the block although both
    // share the template.
    ASSERT_EQ(templateApps.size(), 1);
    EXPECT_FALSE(templateApps[0].defaultFlag);
    // One template, imported once, for the three entries that needed it.
    EXPECT_EQ(world.templates()->Count(), 1);
}

TEST(CommandRegistration, NoXifAnywhereAsksForItAndACancelFailsTheEntry)
{
    ImportWorld world(false);
    // Nothing registered: the director hears of it with the last entry's reason.
    try {
        RegisterCommands(world.site(), world.import);
        // Reached only when the command returned normally, which would hide a total failure from
        // its caller.
        ADD_FAILURE() << "a run that registered nothing reported success";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.number(), 20006);
        EXPECT_EQ(error.description(), QStringLiteral("No command could be registered. Failed "
                                                      "to find add/find XIF file."));
    }
    EXPECT_EQ(world.progress.statuses,
              QStringList(6, QStringLiteral("Error adding command Configure for Fendix Object "
                                            "objects. Failed to find add/find XIF file.")));
    // One dialog for each slot, opened on the import folder: cancelling one does not cancel the
    // rest.
    EXPECT_EQ(world.progress.dialogFolders, QStringList(6, world.importFolder));
    EXPECT_TRUE(world.converter.starts.isEmpty());
    // No empty template is left to take a real one's name later.
    EXPECT_EQ(world.templates()->Count(), 0);
}

TEST(CommandRegistration, NoOpenNetworkFailsEveryEntryAndTheCommandWithoutABox)
{
    FillCommandTable();
    ScriptedPrompt prompt;
    RecordingProgress progress;
    // Only the progress is set, so there is no server or system to register in. The site keeps a
    // plain pointer, which is why the progress is declared first.
    RegistrationSite site;
    site.progress = &progress;
    TemplateImport import;
    EXPECT_THROW(RegisterCommands(site, import), PlatformError);
    // The flag has to be cleared on the way out of a failure too; left set, it would make the next
    // register command look like one that arrived during a run.
    EXPECT_FALSE(import.bRegistering);
    // There is no reason to give, so each line ends after "objects. ".
    EXPECT_EQ(progress.statuses,
              QStringList(6, QStringLiteral("Error adding command Configure for Fendix Object "
                                            "objects. ")));
    // Nothing waits for a click: a director's register command comes back.
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_TRUE(progress.dialogFolders.isEmpty());
    EXPECT_EQ(prompt.busyDepth, 0);
}

TEST(CommandRegistration, ASecondRegisterCommandArrivingWhileOneRunsDoesNotStartOver)
{
    ImportWorld world;
    RegistrationSite site = world.site();
    int nested = 0;
    // The nested call uses the same site and import, so it meets the running command's flag. Only
    // the first three pumps try it, which bounds the recursion should a nested run ever start.
    site.processEvents = [&] {
        // A director's second register command, delivered while the first lets
        // messages run.
        if (nested++ < 3) {
            try {
                RegisterCommands(site, world.import);
                ADD_FAILURE() << "a second register command was answered OK";
            } catch (const PlatformError &error) {
                // The same number as for a run in which all slots failed; the description tells
                // the two apart.
                EXPECT_EQ(error.number(), 20006);
                EXPECT_TRUE(error.description().contains(QStringLiteral("registered nothing")));
            }
        }
    };
    RegisterCommands(site, world.import);
    EXPECT_EQ(world.progress.statuses, QStringList(6, kAdding));
    EXPECT_EQ(world.templates()->Count(), 6);
    // One application in each template: the refused calls neither doubled an entry nor disturbed
    // the outer run.
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(world.templates()->Item(i)->componentApps()->Count(), 1) << i;
    EXPECT_FALSE(world.import.bRegistering);
}

namespace {

// Another program on the same network, as `tarvos-netdb set-mode` from another
// terminal: its own server and database connection.
class WriterOnTheSide
{
public:
    // Opens from the top down, since each level is fetched from the one above it. The folder must
    // already hold the network "Net".
    explicit WriterOnTheSide(const QString &folder)
    {
        SimServerOptions options;
        options.networksFolder = folder;
        m_server = createSimulatedObjectServer(options);
        m_server->Open();
        m_network = m_server->Networks()->Item(QStringLiteral("Net"));
        m_network->Open();
        m_system = m_network->Systems()->Item(1);
        m_system->Open();
    }
    ~WriterOnTheSide()
    {
        // The system and the network are released before the server that they came from.
        m_system.reset();
        m_network.reset();
    }
    // Writes the system's mode; the failure's text, or "" when it was written.
    QString write()
    {
        try {
            // Alternates 1, 0, 1 and so on, so two writes in a row never store the same value and
            // each one is a real change.
            m_system->setMode(qint16(++m_writes % 2));
            return {};
        } catch (const PlatformError &error) {
            // Returned as text because the probe runs inside the register command; an exception
            // from here would pass through the code under test and change its course.
            return error.description();
        }
    }

private:
    std::unique_ptr<ObjectServer> m_server;
    Ref<Network> m_network;
    Ref<NetSystem> m_system;
    int m_writes = 0;
};

// Boxes and the XIF dialog that try the other program's write while they wait.
class ProbingPrompt final : public Prompt
{
public:
    explicit ProbingPrompt(std::function<void(const QString &)> probe)
        : m_probe(std::move(probe))
    {
        // From here on boxes come to this prompt, so it must be created after any other prompt the
        // test holds.
        setCurrent(this);
    }
    // Leaves no current prompt; the one that was set before is not put back.
    ~ProbingPrompt() override { setCurrent(nullptr); }
    Answer showMessage(const Message &message, QWidget *) override
    {
        // The write is tried before the answer is given, at the moment a person would still be
        // looking at the box. The test searches for this "title: text" form.
        m_probe(message.title + QStringLiteral(": ") + message.text);
        // Answers as if the default button had been pressed.
        return answersOf(message.buttons).value(message.defaultButton);
    }
    QString openFile(const FileDialog &dialog, QWidget *) override
    {
        m_probe(dialog.title);
        // An empty path counts as a cancel.
        return {};
    }
    void setBusy(bool) override {}

private:
    std::function<void(const QString &)> m_probe;
};

// Does for the XIF dialog what the probing prompt does for boxes, and keeps the status lines.
class ProbingProgress final : public RegistrationProgress
{
public:
    explicit ProbingProgress(std::function<void(const QString &)> probe)
        : m_probe(std::move(probe))
    {
    }
    void setStatus(const QString &text) override { statuses.append(text); }
    QString DlgXIF(const QString &) override
    {
        m_probe(QStringLiteral("Locate the XIF file"));
        // Hands out the prepared answers in order, then cancels once they are used up.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QStringList statuses;
    QStringList answers;

private:
    std::function<void(const QString &)> m_probe;
};

} // namespace

// No box and no dialog of the register command waits for a person while the network
// is locked for writing: another program writes the same network at each of them and
// does not wait out its busy time. Every kind is met: the search's box for an XIF that
// cannot be read, the XIF dialog (answered once, cancelled after), and the boxes of a
// failed application add, which come inside a slot's writes.
TEST(CommandRegistration, WhileABoxOrTheDialogWaitsAnotherProgramCanWriteTheNetwork)
{
    ImportWorld world(false);
    // Three lines that do not make a valid XIF, so the search of the import folder meets an
    // unreadable file and shows its box.
    writeTextFile(world.importFolder + QStringLiteral("/BROKEN.XIF"), "one\ntwo\nthree\n");
    // Kept outside the import folder, so the search cannot find it and only the dialog can supply
    // it.
    const QString chosen = freshTestFolder(QStringLiteral("chosen")) + QStringLiteral("/A.XIF");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VSD_XIF_DIR "/RZTKEVFT.XIF"), chosen));
    // Makes a call for the applications fail with 4010, which brings up the boxes of a failed add.
    simFaultsOf(*world.server)
        ->failCall(QString(), SimFaults::Call::ComponentApps, 4010, QStringLiteral("Refused."), 1);

    WriterOnTheSide other(world.folder);
    QStringList waited;
    QStringList refused;
    // Collects instead of asserting, so one run lists each box or dialog that held the network,
    // together with the reason for the refused write.
    const auto probe = [&](const QString &what) {
        waited.append(what);
        const QString failure = other.write();
        if (!failure.isEmpty())
            refused.append(what + QStringLiteral(" -> ") + failure);
    };
    ProbingPrompt prompt(probe);
    ProbingProgress progress(probe);
    // One answer for six slots: the first gets a usable file and the other five are cancelled.
    progress.answers = {chosen};
    RegistrationSite site = world.site();
    // Replaces the world's recorder, which would answer the dialog without trying a write.
    site.progress = &progress;

    RegisterCommands(site, world.import);

    EXPECT_TRUE(refused.isEmpty()) << refused.join(u'\n').toStdString();
    // One dialog for each slot, the answered one included.
    EXPECT_EQ(waited.count(QStringLiteral("Locate the XIF file")), 6);
    // The broken file is met again in each slot's search, hence at least six boxes; more are
    // allowed.
    EXPECT_TRUE(waited.filter(QStringLiteral("GetProgramIdFromXIF: ")).size() >= 6);
    EXPECT_TRUE(waited.contains(ApplicationTitle() + QStringLiteral(": 4010Refused.")))
        << waited.join(u'\n').toStdString();
    // The chosen file made the first template; the cancelled ones left nothing.
    ASSERT_EQ(world.templates()->Count(), 1);
    // The program id belongs to the chosen RZTKEVFT file and so shows where the template came
    // from.
    EXPECT_EQ(world.templates()->Item(1)->programId(), QStringLiteral("800008360A040602"));
    EXPECT_EQ(progress.statuses.value(0), kAdding);
    // The five slots after the first were cancelled, and each names the missing XIF as its reason.
    EXPECT_EQ(progress.statuses.mid(1),
              QStringList(5, QStringLiteral("Error adding command Configure for Fendix Object "
                                            "objects. Failed to find add/find XIF file.")));
}
