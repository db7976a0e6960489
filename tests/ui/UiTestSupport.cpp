/*
 * Helpers for the UI tests: log rows flattened to strings, a text table that overlays the resource
 * texts, and a fake about box that can fail on demand.
 */
#include "TestSupport.h"

#include "UiTestSupport.h"

#include "ActivityLogModel.h"
#include "PlatformError.h"
#include "ResourceTexts.h"

QStringList LogRows(const ActivityLogModel &model, int from)
{
    static const char *const kinds[] = {"REQ ", "OK ", "ERR "};
    QStringList rows;
    // The picture value indexes the prefixes, so it must stay within 0 to 2 and match their order.
    for (int row = from; row < model.rowCount(); ++row)
        rows.append(QLatin1String(kinds[int(model.picture(row))]) + model.text(row));
    return rows;
}

ScopedTexts &ScopedTexts::set(int id, const QString &text)
{
    m_texts.insert(id, text);
    m_removed.remove(id);
    return *this;
}

ScopedTexts &ScopedTexts::remove(int id)
{
    m_removed.insert(id);
    return *this;
}

QString ScopedTexts::text(int id) const
{
    // Removal is tested first, so it hides both an override and the resource text.
    if (m_removed.contains(id))
        throw PlatformError(326, QStringLiteral("Resource with identifier '%1' not found").arg(id));
    const auto it = m_texts.constFind(id);
    return it != m_texts.cend() ? *it : ResourceTexts::text(id);
}

QString ScopedTexts::joinedText(int id) const
{
    // A trailing underscore continues at the next id: "ab_" followed by "cd" gives "abcd".
    QString result;
    for (;; ++id) {
        const QString part = text(id);
        if (!part.endsWith(u'_'))
            return result + part;
        result += part.chopped(1);
    }
}

void FakeObjectServer::AboutBox()
{
    ++aboutBoxCalls;
    if (aboutBoxFails)
        throw PlatformError(-2147418113, QStringLiteral("Catastrophic failure"));
}
