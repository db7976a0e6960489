/*
 * Builds a demo network and opens it on a simulated object server. The constructor calls the
 * tool's entry point inside this process to write the network, then creates a server on that
 * folder and opens control, network and system in that order. The lookup helpers start from the
 * opened system and walk down by name to a device, block or variable.
 */
#include "TestSupport.h"

#include "NetsimFixture.h"

#include "NetDbTool.h"

#include <QTextStream>

#include <gtest/gtest.h>

namespace {
// Each fixture gets a folder of its own, so cases of one program never meet a network
// that an earlier case built.
QString freshFolder(const QString &name)
{
    // Counts over all names: fixtures "a" and "b" get "a-1" and "b-2", and a repeated name still
    // gives a new folder.
    static int instances = 0;
    return QDir(testStateDir()).filePath(name + u'-' + QString::number(++instances));
}
} // namespace

NetsimFixture::NetsimFixture(const QString &name)
    : folder(freshFolder(name))
{
    QString output;
    QTextStream out(&output);
    QTextStream err(&output);
    const int code =
        runNetDbTool({QStringLiteral("--dir"), folder, QStringLiteral("init-demo")}, out, err);
    EXPECT_EQ(code, 0) << output.toStdString();
    server = newServer();
    open(*server, network, system);
}

NetsimFixture::~NetsimFixture()
{
    // Lets go from the inside out, system and network before the server they came from. The clock
    // members are declared earlier, so they outlive all three.
    system.reset();
    network.reset();
    server.reset();
}

std::unique_ptr<ObjectServer> NetsimFixture::newServer() const
{
    SimServerOptions options;
    options.networksFolder = folder;
    // Applies to the fixture's own servers; openDemo() keeps the default delay.
    options.driveAnswerDelayMs = 20;
    return createSimulatedObjectServer(options);
}

void NetsimFixture::open(ObjectServer &target, Ref<Network> &net, Ref<NetSystem> &sys) const
{
    openDemoOn(target, net, sys);
}

OpenDemo openDemo(const QString &folder)
{
    SimServerOptions options;
    options.networksFolder = folder;
    OpenDemo demo{createSimulatedObjectServer(options), nullptr, nullptr};
    openDemoOn(*demo.server, demo.network, demo.system);
    return demo;
}

void openDemoOn(ObjectServer &target, Ref<Network> &net, Ref<NetSystem> &sys)
{
    target.Open();
    net = target.Networks()->Item(QStringLiteral("Demo"));
    net->Open();
    sys = net->Systems()->Item(1);
    sys->Open();
}

Ref<AppDevice> NetsimFixture::device(const QString &name) const
{
    return system->Subsystems()->Item(QStringLiteral("Drives"))->AppDevices()->Item(name);
}

Ref<FendixObject> NetsimFixture::block(const QString &deviceName) const
{
    return device(deviceName)->Interface()->FendixObjects()->Item(QStringLiteral("VSD"));
}

Ref<NetworkVariable> NetsimFixture::driveVariable(const QString &deviceName,
                                                  const QString &name) const
{
    return driveVariableOn(system, deviceName, name);
}

Ref<NetworkVariable> driveVariableOn(const Ref<NetSystem> &system, const QString &deviceName,
                                     const QString &name)
{
    const Ref<AppDevice> device =
        system->Subsystems()->Item(QStringLiteral("Drives"))->AppDevices()->Item(deviceName);
    if (deviceName.startsWith(QStringLiteral("QX")))
        return device->Interface()->NetworkVariables()->Item(name);
    return device->Interface()
        ->FendixObjects()
        ->Item(QStringLiteral("VSD"))
        ->NetworkVariables()
        ->Item(name);
}

quint16 bitsOf(const QString &word)
{
    const QStringList fields = word.split(u',');
    quint16 bits = 0;
    // Fields past the sixteenth are ignored, and missing ones leave their bit 0. For "0,1,1",
    // fields 1 and 2 add 2 and 4, which gives 6.
    for (int bit = 0; bit < 16 && bit < fields.size(); ++bit) {
        if (fields[bit].trimmed() == QStringLiteral("1"))
            bits |= quint16(1u << bit);
    }
    return bits;
}
