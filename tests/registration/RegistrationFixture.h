#pragma once

#include "TestSupport.h"

#include "CRegistry.h"
#include "Prompt.h"
#include "RegistryStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Passes everything to a real store, except the deletes and writes it is told to
// refuse, as a registry does for keys and values the user may not change.
class RefusingRegistry final : public RegistryAccess
{
public:
    explicit RefusingRegistry(RegistryAccess &inner)
        : m_inner(inner)
    {
    }

    // Key names (the last name of the path) whose delete is refused.
    QStringList undeletable;
    // Value names whose write is refused.
    QStringList unwritable;
    int deleteCalls = 0;

    RegistryResult openKey(const RegistryKey &parent, const QString &path,
                           RegistryKey &key) override
    {
        return m_inner.openKey(parent, path, key);
    }
    RegistryResult createKey(const RegistryKey &parent, const QString &path,
                             RegistryKey &key) override
    {
        return m_inner.createKey(parent, path, key);
    }
    RegistryResult queryValue(const RegistryKey &key, const QString &name, RegistryValueInfo &info,
                              QByteArray *data = nullptr) override
    {
        return m_inner.queryValue(key, name, info, data);
    }
    RegistryResult setValue(const RegistryKey &key, const QString &name, RegistryType type,
                            const QByteArray &data) override
    {
        if (unwritable.contains(name, Qt::CaseInsensitive))
            return RegistryResult::AccessDenied;
        return m_inner.setValue(key, name, type, data);
    }
    RegistryResult enumKey(const RegistryKey &key, qint32 index, QString &name) override
    {
        return m_inner.enumKey(key, index, name);
    }
    RegistryResult enumValue(const RegistryKey &key, qint32 index, QString &name,
                             RegistryValueInfo &info, QByteArray &data) override
    {
        return m_inner.enumValue(key, index, name, info, data);
    }
    // Refused whole when it would write a value that is refused.
    RegistryResult writeKey(const RegistryKey &parent, const QString &path,
                            const QList<RegistryValueWrite> &values, bool replace) override
    {
        for (const RegistryValueWrite &value : values)
            if (unwritable.contains(value.name, Qt::CaseInsensitive))
                return RegistryResult::AccessDenied;
        return m_inner.writeKey(parent, path, values, replace);
    }
    RegistryResult deleteKey(const RegistryKey &parent, const QString &path) override
    {
        ++deleteCalls;
        if (undeletable.contains(path.section(u'\\', -1), Qt::CaseInsensitive))
            return RegistryResult::AccessDenied;
        return m_inner.deleteKey(parent, path);
    }

private:
    RegistryAccess &m_inner;
};

// Fresh hives and a scripted prompt for each test; `registry` is what the code under
// test uses.
class RegistryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegistryAccess::setCurrent(&registry);
        SetLastErrorNumber(0);
    }
    void TearDown() override { RegistryAccess::setCurrent(nullptr); }

    static RegistryKey machine() { return RegistryKey::rootKey(RegistryRoot::LocalMachine); }

    // Writes a raw value below HKEY_LOCAL_MACHINE (or the given root).
    void put(const QString &path, const QString &name, RegistryType type, const QByteArray &data,
             RegistryRoot root = RegistryRoot::LocalMachine)
    {
        RegistryKey key;
        ASSERT_EQ(store.createKey(RegistryKey::rootKey(root), path, key), RegistryResult::Ok);
        ASSERT_EQ(store.setValue(key, name, type, data), RegistryResult::Ok);
    }
    void putText(const QString &path, const QString &name, const QString &text)
    {
        put(path, name, RegistryType::String, text.toUtf8() + '\0');
    }
    // The raw bytes of a value, or "<missing>".
    QByteArray raw(const QString &path, const QString &name,
                   RegistryRoot root = RegistryRoot::LocalMachine)
    {
        RegistryKey key;
        RegistryValueInfo info;
        if (store.openKey(RegistryKey::rootKey(root), path, key) != RegistryResult::Ok ||
            store.queryValue(key, name, info) != RegistryResult::Ok)
            return "<missing>";
        QByteArray data(info.size, '\0');
        EXPECT_EQ(store.queryValue(key, name, info, &data), RegistryResult::Ok);
        return data;
    }
    bool exists(const QString &path)
    {
        RegistryKey key;
        return store.openKey(machine(), path, key) == RegistryResult::Ok;
    }

    QTemporaryDir folder{testStateDir() + QStringLiteral("/hives-XXXXXX")};
    RegistryStore store{folder.path()};
    RefusingRegistry registry{store};
    ScriptedPrompt prompt;
};
