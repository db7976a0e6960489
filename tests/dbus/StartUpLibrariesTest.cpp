#include "TestSupport.h"

#include "PlugInNames.h"
#include "PrivateBus.h"

#include <QDBusObjectPath>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
}

} // namespace

// The first CreateInstance answer needs the drive window loaded hidden, not its chart:
// Qt Charts, the OpenGL libraries it brings and the chart's own module are loaded when
// the chart is first shown, here with the window on its Monitor tab.
TEST(StartUpLibraries, TheChartsLibrariesWaitUntilTheChartIsShown)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    const QDBusMessage reply = bus.createInstance();
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    const qint64 pid = bus.notePlugIn();
    ASSERT_GT(pid, 0);

    const QString atStart = mappedFiles(pid);
    ASSERT_TRUE(atStart.contains(u"libQt6Widgets")) << "no map of the plug-in";
    for (const char *library : {"libQt6Charts", "libQt6OpenGL", "libvsd-strip-chart"})
        EXPECT_FALSE(atStart.contains(QLatin1String(library))) << library;

    const QDBusMessage shown = bus.setProperty(path, QStringLiteral("Visible"), true);
    ASSERT_EQ(shown.type(), QDBusMessage::ReplyMessage) << shown.errorMessage().toStdString();
    const QString afterShow = mappedFiles(pid);
    for (const char *library : {"libQt6Charts", "libvsd-strip-chart"})
        EXPECT_TRUE(afterShow.contains(QLatin1String(library))) << library;

    bus.setProperty(path, QStringLiteral("Visible"), false);
    bus.call(path, PlugInNames::kObjectInterface, QStringLiteral("Release"));
}
