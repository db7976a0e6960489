// The error object and the recovery status of a system in the simulated server.

#include "SimSystemStatus.h"

namespace SimObjects {
namespace {

// Asks the session at each call, so an object taken once also shows later failures. Until the
// session's first failure lastError() is null, and the answers are 0 and an empty text.
class SimErrorObject final : public ErrorObject
{
public:
    SimErrorObject(Session session, Ref<PlatformObject> parent)
        : m_session(std::move(session))
        , m_parent(std::move(parent))
    {
    }
    qint16 objectClass() const override { return ObjectClass::Error; }
    QString name() const override { return className(ObjectClass::Error); }
    Ref<PlatformObject> Parent() const override { return m_parent; }
    qint32 number() const override
    {
        return m_session->lastError() ? m_session->lastError()->number() : 0;
    }
    QString description() const override
    {
        return m_session->lastError() ? m_session->lastError()->description() : QString();
    }

private:
    Session m_session;
    // A strong reference, so Parent() still works after the client has let go of the system.
    Ref<PlatformObject> m_parent;
};

// Needs no session, because its answer is constant and its parent is handed in.
class SimRecoveryStatus final : public RecoveryStatus
{
public:
    explicit SimRecoveryStatus(Ref<PlatformObject> parent)
        : m_parent(std::move(parent))
    {
    }
    qint16 objectClass() const override { return ObjectClass::RecoveryStatus; }
    QString name() const override { return className(ObjectClass::RecoveryStatus); }
    Ref<PlatformObject> Parent() const override { return m_parent; }
    // No database recovery ever runs here.
    qint32 status() const override { return 0; }

private:
    Ref<PlatformObject> m_parent;
};

} // namespace

// The parent is passed in instead of being made from an id, so the client gets back the same
// system object that it asked.
Ref<ErrorObject> makeErrorObject(const Session &session, const Ref<PlatformObject> &parent)
{
    return std::make_shared<SimErrorObject>(session, parent);
}

Ref<RecoveryStatus> makeRecoveryStatus(const Ref<PlatformObject> &parent)
{
    return std::make_shared<SimRecoveryStatus>(parent);
}

} // namespace SimObjects
