#pragma once

#include "NetsimFixture.h"
#include "UiTestSupport.h"

#include "ActivityLogModel.h"
#include "Prompt.h"
#include "fMain.h"

#include <QLineEdit>
#include <QStringList>

#include <memory>

// The drive window serving one drive of the demo network on the virtual clock, with
// the drive context filled as the routing leaves it: device, block, family, the
// preset and control-word handles, online, both tabs still to load, the adaptation
// records present.
class DriveWindowFixture
{
public:
    explicit DriveWindowFixture(const QString &device = QStringLiteral("RZT1"),
                                const QString &folderName = QStringLiteral("drivewindow"));
    ~DriveWindowFixture();

    // The log as "REQ text", "OK text" and "ERR text", from row `from` on.
    QStringList log(int from = 0) const;
    int logRows() const;
    Ref<NetworkVariable> variable(const QString &name) const;
    QLineEdit *row(int index) const { return window->controls().txtSetupCp.at(size_t(index)); }
    bool red(QLineEdit *box) const
    {
        return box->palette().color(QPalette::Text) == QColor(Qt::red);
    }
    // Reads a parameter straight from the drive, bypassing the window.
    QString driveValue(int parameter);

    QString device;
    NetsimFixture net;
    ScriptedPrompt prompt;
    std::unique_ptr<fMain> window;
};
