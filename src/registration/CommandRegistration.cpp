#include "CommandRegistration.h"

#include "CommandTable.h"
#include "MMain.h"
#include "NestedLoop.h"
#include "ObjectServer.h"
#include "PlatformError.h"
#include "PlugInErrors.h"
#include "ProductNames.h"
#include "Prompt.h"

#include <array>
#include <optional>
#include <utility>

namespace {

void showPlainMessage(const QString &text)
{
    Prompt::Message message;
    message.text = text;
    message.title = ApplicationTitle();
    message.icon = Prompt::Icon::None;
    message.buttons = Prompt::Buttons::Ok;
    Prompt::current().showMessage(message);
}

template <typename T> Ref<T> required(Ref<T> object)
{
    if (!object)
        throw PlatformError(0, QStringLiteral("Object not found"));
    return object;
}

bool isOurs(const Ref<ComponentApp> &app)
{
    return app->programIdentifier() == Registration::ProgId;
}

// This plug-in's application for the entry's command and class, or nothing. A read
// that fails counts as no match.
Ref<ComponentApp> findOwnApp(const Ref<ComponentAppCollection> &collection,
                             const CommandEntry &entry)
{
    FailureStretch stretch;
    const int count = stretch.value([&] { return collection->Count(); }, 0);
    for (int position = 1; position <= count; ++position) {
        Ref<ComponentApp> found = stretch.value(
            [&]() -> Ref<ComponentApp> {
                Ref<ComponentApp> app = required(collection->Item(int(qint16(position))));
                if (isOurs(app) && app->commandId() == entry.lCommandId &&
                    app->objectClassId() == qint16(entry.lObjectClassId))
                    return app;
                return nullptr;
            },
            Ref<ComponentApp>());
        if (found)
            return found;
    }
    return nullptr;
}

// One slot's changes to the network database land together: a process killed half
// way leaves the slot's template and application as they were, never a template
// without its interface or an application without its command. It is open only while
// the slot writes: never across the converter's run, a box or the file dialog, and
// nothing lets messages run inside it, so another writer of the network waits at most
// for the writes themselves. Without a system, or when the server cannot start one,
// the changes are stored one by one as before.
class SlotTransaction
{
public:
    explicit SlotTransaction(const Ref<NetSystem> &system)
        : m_candidate(system)
    {
    }
    void begin()
    {
        if (m_system || !m_candidate)
            return;
        if (FailureStretch().run([&] { m_candidate->StartTransaction(); }))
            m_system = m_candidate;
        else
            m_candidate.reset();
    }
    bool isOpen() const { return bool(m_system); }
    // Drops the slot's changes so far.
    void cancel()
    {
        if (const Ref<NetSystem> system = std::move(m_system))
            FailureStretch().run([&] { system->CancelTransaction(); });
    }
    ~SlotTransaction() { cancel(); }
    SlotTransaction(const SlotTransaction &) = delete;
    SlotTransaction &operator=(const SlotTransaction &) = delete;

    // Stores the slot's changes; the reason when they could not be stored (then none
    // of them is).
    std::optional<QString> commit()
    {
        if (!m_system)
            return std::nullopt;
        const Ref<NetSystem> system = std::move(m_system);
        FailureStretch stretch;
        if (stretch.run([&] { system->CommitTransaction(); }))
            return std::nullopt;
        stretch.run([&] { system->CancelTransaction(); });
        return stretch.lastError() ? stretch.lastError()->description() : QString();
    }

private:
    Ref<NetSystem> m_candidate;
    Ref<NetSystem> m_system;
};

// Boxes that only inform (an OK button and nothing else) are held while the slot
// writes and shown once its transaction has ended, so no box waits for a person while
// the network's write lock is held. They have one answer, so holding them changes
// nothing but when they appear. Anything else passes straight through.
class BoxesAfterWrites final : public Prompt
{
public:
    BoxesAfterWrites()
        : m_inner(Prompt::current())
    {
        Prompt::setCurrent(this);
    }
    ~BoxesAfterWrites() override { showHeld(); }
    BoxesAfterWrites(const BoxesAfterWrites &) = delete;
    BoxesAfterWrites &operator=(const BoxesAfterWrites &) = delete;

    Answer showMessage(const Message &message, QWidget *parent) override
    {
        if (message.buttons != Buttons::Ok)
            return m_inner.showMessage(message, parent);
        m_held.append(message);
        return Answer::Ok;
    }
    QString openFile(const FileDialog &dialog, QWidget *parent) override
    {
        return m_inner.openFile(dialog, parent);
    }
    void setBusy(bool busy) override { m_inner.setBusy(busy); }

    // Puts the prompts back as they were.
    void restore()
    {
        if (&Prompt::current() == this)
            Prompt::setCurrent(&m_inner);
    }
    // Puts the prompts back and shows what was held.
    void showHeld()
    {
        restore();
        const QList<Message> held = std::exchange(m_held, {});
        for (const Message &message : held)
            m_inner.showMessage(message);
    }

private:
    Prompt &m_inner;
    QList<Message> m_held;
};

// Drops a template that this slot added and could not import: with the slot's
// transaction, else by its own identity (a name may be borne by an older template).
void discardTemplate(SlotTransaction &transaction, const Ref<DeviceTemplateCollection> &templates,
                     Ref<DeviceTemplate> &deviceTemplate)
{
    if (transaction.isOpen())
        transaction.cancel();
    else if (deviceTemplate)
        FailureStretch().run([&] { templates->Remove(deviceTemplate); });
    deviceTemplate.reset();
}

// Adds and imports the entry's template while the slot's transaction is open; the
// template, or nothing. The new template first imports its own name, as the platform
// lets it; when that fails, the XIF is found or asked for with no transaction open,
// and then added and imported in one.
Ref<DeviceTemplate> addImportedTemplate(const RegistrationSite &site, TemplateImport &import,
                                        int slot, const Ref<DeviceTemplateCollection> &templates,
                                        SlotTransaction &transaction)
{
    const CommandEntry &entry = site.entry(slot);
    FailureStretch stretch;
    QString name = UniqueItemName<DeviceTemplate>(entry.sTemplateName, templates);
    if (name.isEmpty()) {
        // No template to import into: the import cannot succeed, but the search (and
        // the question) still run.
        import.LocateTemplateXif(site, slot);
        return nullptr;
    }
    Ref<DeviceTemplate> deviceTemplate;
    transaction.begin();
    stretch.run([&] { deviceTemplate = required(required(templates)->Add(name, 1)); });
    if (stretch.run([&] { required(deviceTemplate)->Import(name); }))
        return deviceTemplate;
    discardTemplate(transaction, templates, deviceTemplate);

    const QString path = import.LocateTemplateXif(site, slot);
    if (path.isEmpty())
        return nullptr;
    transaction.begin();
    // Another program may have taken the name while the question waited.
    name = UniqueItemName<DeviceTemplate>(entry.sTemplateName, templates);
    stretch.run([&] { deviceTemplate = required(required(templates)->Add(name, 1)); });
    if (stretch.run([&] { required(deviceTemplate)->Import(path); }))
        return deviceTemplate;
    // An empty template left behind would take the name from the real one that a
    // later registration imports.
    discardTemplate(transaction, templates, deviceTemplate);
    return nullptr;
}

} // namespace

QString CommandName(qint32 id)
{
    switch (id) {
    case 1:
        return QStringLiteral("New");
    case 2:
        return QStringLiteral("Edit Source");
    case 10:
        return QStringLiteral("Build Image");
    case 11:
        return QStringLiteral("Commission");
    case 12:
        return QStringLiteral("Load");
    case 13:
        return QStringLiteral("Configure");
    case 14:
        return QStringLiteral("Calibrate");
    case 15:
        return QStringLiteral("Connect");
    case 20:
        return QStringLiteral("Browse");
    case 21:
        return QStringLiteral("Monitor");
    case 22:
        return QStringLiteral("Control");
    case 23:
        return QStringLiteral("Report");
    case 30:
        return QStringLiteral("Online");
    case 31:
        return QStringLiteral("Offline");
    case 32:
        return QStringLiteral("Reset");
    case 33:
        return QStringLiteral("Test");
    case 34:
        return QStringLiteral("Wink");
    case 40:
        return QStringLiteral("Uninstall");
    case 41:
        return QStringLiteral("Replace");
    case 50:
        return QStringLiteral("Register");
    case 60:
        return QStringLiteral("Recover");
    case 61:
        return QStringLiteral("Monitor Recovery");
    case 70:
        return QStringLiteral("Security Level");
    default:
        return QStringLiteral("Custom command ") + QString::number(id);
    }
}

QString ObjectClassName(qint16 id)
{
    // Ids 0 to 48 in order; 49 has no name of its own.
    static const std::array<const char16_t *, 49> low = {u"Object Server",
                                                         u"Network",
                                                         u"Networks",
                                                         u"System",
                                                         u"Systems",
                                                         u"Subsystem",
                                                         u"Subsystems",
                                                         u"Application Device",
                                                         u"Application Devices",
                                                         u"Router",
                                                         u"Routers",
                                                         u"Router Side",
                                                         u"Channel",
                                                         u"Channels",
                                                         u"Network Interface",
                                                         u"Network Interfaces",
                                                         u"Subnet",
                                                         u"Subnets",
                                                         u"Connections",
                                                         u"Interface",
                                                         u"Interfaces",
                                                         u"Template Library",
                                                         u"Network Variable",
                                                         u"Network Variables",
                                                         u"Message Tag",
                                                         u"Message Tags",
                                                         u"Configuration Property",
                                                         u"Configuration Properties",
                                                         u"Fendix Object",
                                                         u"Fendix Objects",
                                                         u"Component Application",
                                                         u"Component Applications",
                                                         u"Hardware Template",
                                                         u"Hardware Templates",
                                                         u"Build Template",
                                                         u"Build Templates",
                                                         u"Device Template",
                                                         u"Device Templates",
                                                         u"Program Template",
                                                         u"Program Templates",
                                                         u"Network Service Device",
                                                         u"Network Service Devices",
                                                         u"Connection Description Template",
                                                         u"Connection Description Templates",
                                                         u"Error",
                                                         u"Fendix Alarm",
                                                         u"Object Status",
                                                         u"Network Variable Field",
                                                         u"Detail Info"};
    static const std::array<const char16_t *, 3> high = {u"Extension", u"Extensions",
                                                         u"Recovery Status"};
    if (id >= 0 && id < qint16(low.size()))
        return QString::fromUtf16(low[size_t(id)]);
    if (id >= 50 && id <= 52)
        return QString::fromUtf16(high[size_t(id - 50)]);
    return QStringLiteral("Custom ID = ") + QString::number(id);
}

template <typename T>
QString UniqueItemName(const QString &baseName, const Ref<Collection<T>> &collection)
{
    auto taken = [&](const QString &name) {
        FailureStretch stretch;
        return stretch.value([&] { return collection && collection->Item(name) != nullptr; },
                             false);
    };
    QString name = baseName;
    for (int counter = 1; taken(name);) {
        name = baseName + QStringLiteral(" (") + QString::number(counter) + u')';
        if (++counter > 1000)
            break;
    }
    return name;
}

template QString UniqueItemName<ComponentApp>(const QString &,
                                              const Ref<Collection<ComponentApp>> &);
template QString UniqueItemName<DeviceTemplate>(const QString &,
                                                const Ref<Collection<DeviceTemplate>> &);

Ref<ComponentApp> AddComponentApp(const Ref<ComponentAppCollection> &collection,
                                  const CommandEntry &entry)
{
    const QString name = UniqueItemName<ComponentApp>(entry.sAppName, collection);
    FailureStretch stretch;
    const Ref<ComponentApp> app = stretch.value(
        [&] {
            return required(collection)
                ->Add(name, Registration::ProgId, qint16(entry.lObjectClassId));
        },
        Ref<ComponentApp>());
    if (!app)
        showPlainMessage(QStringLiteral("error"));
    if (const auto &error = stretch.lastError())
        showPlainMessage(QString::number(error->number()) + error->description());
    return app;
}

void RegisterCommands(const RegistrationSite &site, TemplateImport &import)
{
    if (import.bRegistering)
        throw PlugInErrors::raise(PlugInErrors::CannotApply,
                                  QStringLiteral("The plug-in is registering its commands for an "
                                                 "earlier Register command; this one registered "
                                                 "nothing."));
    import.bRegistering = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{import.bRegistering};
    import.bRemote = site.objectServer && site.objectServer->remoteFlag();
    BusyPointer busy;
    auto pump = [&] {
        const NestedLoop running;
        if (site.processEvents)
            site.processEvents();
    };
    auto status = [&](const QString &text) {
        if (site.progress)
            site.progress->setStatus(text);
        pump();
    };

    int registered = 0;
    // Why the last entry failed, in the platform's words where it gave any.
    QString lastFailure;
    for (int slot = 0; slot < CommandTable::kFilledSlots; ++slot) {
        const CommandEntry &entry = site.entry(slot);
        const QString naming = CommandName(entry.lCommandId) + QStringLiteral(" for ") +
                               ObjectClassName(qint16(entry.lObjectClassId)) +
                               QStringLiteral(" objects");
        SlotTransaction transaction(site.system);
        FailureStretch stretch;
        Ref<ComponentAppCollection> collection;
        Ref<DeviceTemplate> deviceTemplate;
        std::optional<QString> failure;

        switch (entry.lCollectionKind) {
        case 1:
            stretch.run([&] {
                if (!site.objectServer)
                    throw PlatformError(0, QStringLiteral("No object server."));
                collection = site.objectServer->componentApps();
            });
            break;
        case 2:
            stretch.run([&] { collection = required(site.system)->componentApps(); });
            break;
        case 3:
        case 4: {
            // Without an open network there is no template to find or to import into:
            // the entry fails as one without a collection, with no box per entry.
            if (!site.system)
                break;
            stretch.clearError();
            Ref<DeviceTemplateCollection> templates;
            stretch.run([&] {
                templates = required(required(site.system)->templateLibrary())->deviceTemplates();
            });
            const bool lookedUp = stretch.run([&] {
                deviceTemplate = required(required(templates)->ItemByProgramId(entry.sProgramId));
            });
            if (lookedUp) {
                transaction.begin();
                stretch.run([&] { deviceTemplate->setName(entry.sTemplateName); });
            } else if (import.bRemote) {
                failure = QStringLiteral("Local client cannot add a template.");
            } else {
                import.ConvertXifToXfb(site, entry.sProgramId);
                deviceTemplate = addImportedTemplate(site, import, slot, templates, transaction);
                if (!deviceTemplate)
                    failure = QStringLiteral("Failed to find add/find XIF file.");
            }
            if (!failure) {
                stretch.run([&] {
                    if (entry.lCollectionKind == 3) {
                        collection = required(deviceTemplate)->componentApps();
                    } else {
                        collection = required(required(required(deviceTemplate)->Interface())
                                                  ->FendixObjects()
                                                  ->Item(entry.sFXObjectName))
                                         ->componentApps();
                    }
                });
            }
            break;
        }
        default:
            break;
        }

        if (!failure && !collection)
            failure = QString();
        if (failure) {
            // What the failed slot did keep (a renamed template) is stored; nothing to
            // say when that fails too.
            transaction.commit();
            status(QStringLiteral("Error adding command ") + naming + QStringLiteral(". ") +
                   *failure);
            if (!failure->isEmpty())
                lastFailure = *failure;
            else if (stretch.lastError())
                lastFailure = stretch.lastError()->description();
            continue;
        }

        // The label is drawn once the writes are done: nothing may let messages run
        // while they hold the write lock.
        if (site.progress)
            site.progress->setStatus(QStringLiteral("Adding command ") + naming +
                                     QStringLiteral("..."));
        transaction.begin();
        std::optional<QString> refused;
        {
            BoxesAfterWrites boxes;
            Ref<ComponentApp> app = findOwnApp(collection, entry);
            if (!app)
                app = AddComponentApp(collection, entry);
            // Failing writes are ignored, a missing application included.
            stretch.run([&] { required(app)->setCommandId(entry.lCommandId); });
            stretch.run([&] { required(app)->setDescription(entry.sDescription); });
            stretch.run([&] { required(app)->setVersionText(Registration::Version); });
            stretch.run([&] { required(app)->setSecondText(QStringLiteral("0")); });
            if (entry.bDefault) {
                stretch.run([&] { required(app)->setDefaultFlag(true); });
                const int count = stretch.value([&] { return collection->Count(); }, 0);
                for (int position = count; position >= 1; --position) {
                    stretch.run([&] {
                        const Ref<ComponentApp> other = required(collection->Item(position));
                        if (!isOurs(other))
                            other->setDefaultFlag(false);
                    });
                }
            } else {
                stretch.run([&] { required(app)->setDefaultFlag(false); });
            }
            refused = transaction.commit();
            boxes.restore();
            pump();
        }
        if (refused) {
            status(QStringLiteral("Error adding command ") + naming + QStringLiteral(". ") +
                   *refused);
            lastFailure = *refused;
            continue;
        }
        ++registered;
        AfterCommandRegistered(qint16(slot));
    }
    // A director must not take a run that registered nothing for a registration.
    if (registered == 0) {
        QString description = site.system ? QStringLiteral("No command could be registered.")
                                          : QStringLiteral("No network is open, so no command "
                                                           "could be registered.");
        if (!lastFailure.isEmpty())
            description += u' ' + lastFailure;
        throw PlugInErrors::raise(PlugInErrors::CannotApply, description);
    }
}
