#pragma once

#include "ControlTexts.h"
#include "ObjectServer.h"

#include <QHash>
#include <QSet>
#include <QStringList>

class ActivityLogModel;

// The log from row `from` on, as "REQ text", "OK text" and "ERR text".
QStringList LogRows(const ActivityLogModel &model, int from);

// A text table for tests: the resource table with some ids replaced, added or taken
// away. Installed for its lifetime.
class ScopedTexts final : public TextSource
{
public:
    ScopedTexts() { TextSource::setCurrent(this); }
    ~ScopedTexts() override { TextSource::setCurrent(nullptr); }

    ScopedTexts &set(int id, const QString &text);
    ScopedTexts &remove(int id);

    QString text(int id) const override;
    QString joinedText(int id) const override;

private:
    QHash<int, QString> m_texts;
    QSet<int> m_removed;
};

// An object-server control that knows only its version text and its about box.
class FakeObjectServer final : public ObjectServer
{
public:
    QString version = QStringLiteral("3.20.41");
    int aboutBoxCalls = 0;
    bool aboutBoxFails = false;

    bool remoteFlag() const override { return false; }
    void setRemoteFlag(bool) override {}
    bool IsOpen() const override { return false; }
    void Open() override {}
    void Close() override {}
    bool SingleUserMode() const override { return false; }
    void setSingleUserMode(bool) override {}
    qint32 Flags() const override { return 0; }
    void setFlags(qint32) override {}
    Ref<Collection<NetworkInterface>> NetworkInterfaces() const override { return nullptr; }
    Ref<NetworkInterface> ActiveRemoteNI() const override { return nullptr; }
    void setActiveRemoteNI(const Ref<NetworkInterface> &) override {}
    Ref<Collection<Network>> Networks() const override { return nullptr; }
    Ref<ComponentAppCollection> componentApps() const override { return nullptr; }
    QString Version() const override { return version; }
    void AboutBox() override;
};
