#pragma once

#include "TestSupport.h"

#include "CommandTable.h"
#include "NetworkStore.h"
#include "ObjectServer.h"
#include "Prompt.h"
#include "SimObjectServer.h"
#include "WalkDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Records the status line and answers the XIF dialog from a list (cancel when empty).
class RecordingProgress final : public RegistrationProgress
{
public:
    void setStatus(const QString &text) override { statuses.append(text); }
    QString DlgXIF(const QString &importStr) override
    {
        dialogFolders.append(importStr);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QStringList statuses;
    QStringList dialogFolders;
    QStringList answers;
};

// Stands in for the converter: records each start and, when it may start, writes the
// XFB that the real one would.
class RecordingConverter final : public ConverterLauncher
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
    };
    bool start(const QString &program, const QStringList &arguments) override
    {
        starts.append({program, arguments});
        if (!canStart)
            return false;
        QFile xfb(arguments.value(1));
        if (xfb.open(QIODevice::WriteOnly))
            xfb.write("XFB");
        return true;
    }
    void waitForEnd() override { ++waits; }

    bool canStart = true;
    QList<Start> starts;
    int waits = 0;
};

// A folder of its own below the test's state folder.
inline QString freshTestFolder(const QString &name)
{
    static int made = 0;
    const QString path = QDir(testStateDir()).filePath(name + u'-' + QString::number(++made));
    QDir().mkpath(path);
    return path;
}

inline void writeTextFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A network "Net" with no templates, whose import folder holds copies of the six drive
// models' XIF files (unless told otherwise), open on a simulated server; the progress
// window, converter and prompts are recorders.
class ImportWorld
{
public:
    // `networks`: the folder for the network, when not one of its own.
    explicit ImportWorld(bool withXifs = true, const QString &networks = {})
        : folder(networks.isEmpty() ? freshTestFolder(QStringLiteral("networks")) : networks)
        , importFolder(freshTestFolder(QStringLiteral("import")))
    {
        FillCommandTable();
        auto store = NetworkStore::create(folder, QStringLiteral("Net"));
        store->setImportFolder(importFolder);
        store.reset();
        if (withXifs) {
            const QDir source(QStringLiteral(VSD_XIF_DIR));
            for (const QString &name : source.entryList({QStringLiteral("*.XIF")}, QDir::Files))
                QFile::copy(source.filePath(name), QDir(importFolder).filePath(name));
        }
        SimServerOptions options;
        options.networksFolder = folder;
        server = createSimulatedObjectServer(options);
        server->Open();
        network = server->Networks()->Item(QStringLiteral("Net"));
        network->Open();
        system = network->Systems()->Item(1);
        system->Open();
    }
    ~ImportWorld()
    {
        system.reset();
        network.reset();
        server.reset();
    }

    RegistrationSite site()
    {
        RegistrationSite result;
        result.objectServer = server.get();
        result.system = system;
        result.progress = &progress;
        result.converter = &converter;
        result.processEvents = [this] { ++pumps; };
        return result;
    }
    Ref<DeviceTemplateCollection> templates() const
    {
        return system->templateLibrary()->deviceTemplates();
    }
    // Imports one of the drive models' XIF files as a template of that name.
    void importTemplate(const QString &file, const QString &name) const
    {
        auto tmpl = templates()->Add(name, 1);
        tmpl->Import(QDir(QStringLiteral(VSD_XIF_DIR)).filePath(file));
    }

    QString folder;
    QString importFolder;
    ScriptedPrompt prompt;
    RecordingProgress progress;
    RecordingConverter converter;
    TemplateImport import;
    int pumps = 0;
    std::unique_ptr<ObjectServer> server;
    Ref<Network> network;
    Ref<NetSystem> system;
};
