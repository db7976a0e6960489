#include "Clock.h"
#include "FindConfigProperty.h"
#include "NetDbTool.h"
#include "ObjectServer.h"
#include "Prompt.h"
#include "SimObjectServer.h"
#include "TextHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

// The property locator of the configuration tab is text from the drive window's
// tables and the operator: on the demo network's drives it finds a property whose
// type numbers are the locator's last two fields, or nothing, and asks the operator
// only about failed platform steps.
namespace {

struct Demo
{
    QTemporaryDir folder;
    VirtualClock clock;
    ScopedClock scope{clock};
    std::unique_ptr<ObjectServer> server;
    Ref<AppDevice> rzt;
    Ref<AppDevice> qx;
    Ref<FendixObject> rztBlock;
    Ref<FendixObject> qxBlock;
};

Demo &demo()
{
    static Demo *demo = [] {
        auto *d = new Demo;
        QString output;
        QTextStream out(&output);
        if (runNetDbTool({QStringLiteral("--dir"), d->folder.path(), QStringLiteral("init-demo")},
                         out, out) != 0) {
            std::fprintf(stderr, "fuzz_config_locator: no demo network: %s\n", qPrintable(output));
            std::abort();
        }
        SimServerOptions options;
        options.networksFolder = d->folder.path();
        d->server = createSimulatedObjectServer(options);
        d->server->Open();
        const Ref<Network> network = d->server->Networks()->Item(QStringLiteral("Demo"));
        network->Open();
        const Ref<NetSystem> system = network->Systems()->Item(1);
        system->Open();
        const auto devices = system->Subsystems()->Item(QStringLiteral("Drives"))->AppDevices();
        d->rzt = devices->Item(QStringLiteral("RZT1"));
        d->qx = devices->Item(QStringLiteral("QX1"));
        d->rztBlock = d->rzt->Interface()->FendixObjects()->Item(QStringLiteral("VSD"));
        d->qxBlock = d->qx->Interface()->FendixObjects()->Item(QStringLiteral("VSD"));
        return d;
    }();
    return *demo;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString locator =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    Demo &d = demo();
    ScriptedPrompt prompt;
    // The first failure is ignored, the rest abort: both ways out are walked.
    prompt.queueAnswer(Prompt::Answer::Ignore);
    for (const auto &[device, block] : {std::pair(d.rzt, d.rztBlock), std::pair(d.qx, d.qxBlock)}) {
        const Ref<ConfigProperty> property = FindConfigProperty(locator, device, block, prompt);
        // The reader trims blanks after each separator, so trailing blanks do not count.
        if (property &&
            !TrimBlanks(locator).endsWith(QString::number(property->typeScope()) + u':' +
                                          QString::number(property->typeIndex())))
            std::abort();
    }
    if (prompt.messages.size() > 4)
        std::abort();
    return 0;
}

// The simulated server posts its notifications through the event loop.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}
