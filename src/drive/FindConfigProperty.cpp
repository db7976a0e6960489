/*
 * Resolves a locator text to one configuration property by walking from the device to its
 * interface, then to a block or variable where one is named, and on to a property collection. Each
 * step leaves its product in a local handle that a later step checks again, because a step the
 * operator ignored leaves its handle null. The locator is consumed from the left, and what remains
 * after the prefixes is compared with the type numbers of the properties. An Abort before the
 * search returns null at once.
 */
#include "FindConfigProperty.h"

#include "PlatformError.h"
#include "ProductNames.h"
#include "Prompt.h"
#include "RequireObject.h"
#include "TextHelpers.h"

#include <limits>

namespace {

[[noreturn]] void notSet(const char *what)
{
    throw PlatformError(91, QStringLiteral("Object variable not set: %1").arg(QLatin1String(what)));
}

// The number of a block or variable in a locator, as a 32-bit integer.
int locatorNumber(const QString &text)
{
    bool ok = false;
    // Parsing in 64 bits tells a number that is too large from a text that is no number:
    // "3000000000" ends in error 6, "abc" in error 13.
    const qlonglong number = TrimBlanks(text).toLongLong(&ok);
    if (!ok)
        throw PlatformError(
            13, QStringLiteral("Type mismatch: \"%1\" is not a number").arg(text.left(40)));
    if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        throw PlatformError(6, QStringLiteral("Overflow: \"%1\"").arg(text.left(40)));
    return int(number);
}

// Runs the lookup's steps, asking the operator about each one that fails.
class GuardedSteps
{
public:
    explicit GuardedSteps(Prompt &prompt)
        : m_prompt(prompt)
    {
    }

    // False once the operator chose Abort.
    template <typename Step> bool run(Step &&step)
    {
        // Retry runs the whole step again from its start, so a step must be repeatable. Only
        // PlatformError is caught; any other exception leaves the lookup.
        for (;;) {
            try {
                step();
                return true;
            } catch (const PlatformError &error) {
                const Prompt::Answer answer = m_prompt.showMessage(
                    {error.description() + u' ' + QString::number(error.number()),
                     ApplicationTitle(), Prompt::Icon::Critical,
                     Prompt::Buttons::AbortRetryIgnore});
                if (answer == Prompt::Answer::Retry)
                    continue;
                // After Ignore the caller goes on with whatever the step had assigned before it
                // failed, usually a null handle.
                return answer == Prompt::Answer::Ignore;
            }
        }
    }

private:
    Prompt &m_prompt;
};

} // namespace

Ref<ConfigProperty> FindConfigProperty(const QString &locator, const Ref<AppDevice> &device,
                                       const Ref<FendixObject> &block, Prompt &prompt)
{
    GuardedSteps steps(prompt);
    Ref<ConfigProperty> result;
    Ref<DeviceInterface> deviceInterface;
    Ref<Collection<FendixObject>> blocks;
    Ref<Collection<ConfigProperty>> properties;

    if (!steps.run([&] {
            if (!device)
                notSet("no device");
            deviceInterface = device->Interface();
        }))
        return nullptr;
    // One missing device can prompt more than once: when the first step was ignored, the interface
    // is still null here and this step fails in turn.
    if (!steps.run([&] {
            if (!deviceInterface)
                notSet("no device interface");
            blocks = deviceInterface->FendixObjects();
        }))
        return nullptr;

    // For "F:3/C:10:2" the kind is "F" and rest becomes "3/C:10:2"; the number then takes "3", and
    // dropping the "C" leaves "10:2". For "C:10:2" the first split already leaves "10:2".
    QString rest;
    const QString kind = NextToken(locator, QStringLiteral(":"), rest);
    if (kind == u"C") {
        if (!steps.run([&] {
                if (!deviceInterface)
                    notSet("no device interface");
                properties = deviceInterface->ConfigProperties();
            }))
            return nullptr;
    } else if (kind == u"F" || kind == u"N") {
        const QString number = NextToken(rest, QStringLiteral("/"), rest);
        Ref<FendixObject> ownerBlock;
        Ref<NetworkVariable> ownerVariable;
        // The number is parsed inside the step so that a bad one is also put to the operator
        // instead of being thrown at the caller.
        if (!steps.run([&] {
                const int n = locatorNumber(number);
                if (kind == u"F") {
                    if (!blocks)
                        notSet("no functional blocks");
                    ownerBlock = blocks->Item(n);
                } else {
                    if (!block)
                        notSet("no functional block");
                    ownerVariable = requireObject(block->NetworkVariables())->Item(n);
                }
            }))
            return nullptr;
        // Both owners are null when the step before was ignored; that becomes an error of its own
        // here.
        if (!steps.run([&] {
                if (ownerBlock)
                    properties = ownerBlock->ConfigProperties();
                else if (ownerVariable)
                    properties = ownerVariable->ConfigProperties();
                else
                    notSet("no block or variable");
            }))
            return nullptr;
        NextToken(rest, QStringLiteral(":"), rest);
    }

    // The answer of this last step is not needed, since result is null unless a match was found. A
    // locator of an unknown kind also arrives here without properties and raises error 91.
    steps.run([&] {
        if (!properties)
            throw PlatformError(91, QStringLiteral("Object variable not set: no configuration "
                                                   "properties for \"%1\"")
                                        .arg(locator.left(60)));
        const int count = properties->Count();
        // The collection counts from 1, and the first match ends the search.
        for (int i = 1; i <= count; ++i) {
            const Ref<ConfigProperty> property = requireObject(properties->Item(i));
            const QString typeKey = QString::number(property->typeScope()) + u':' +
                                    QString::number(property->typeIndex());
            // The comparison is by text, so "010:2" does not find a property with the numbers 10
            // and 2.
            if (typeKey == rest) {
                result = property;
                return;
            }
        }
    });
    return result;
}
