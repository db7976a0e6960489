/*
 * Turns text commands into D-Bus calls on plug-in objects and prints the outcome. The run method
 * splits off the command word and picks a handler; handlers that talk to an object mostly go
 * through call, which addresses the current object and either prints a failure or, when the
 * plug-in has ended, forgets all its objects. The held names, their creation order and the current
 * name must change together, because releasing walks the order list until it is empty. The two
 * waiting commands run a local event loop and poll until their condition holds or interrupt has
 * been called.
 */
#include "Director.h"

#include "PlugInNames.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <climits>

namespace {

using namespace PlugInNames;
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// What follows this prefix in an error name is the failure code in hex: "Quorvex.Error.X800A4E23"
// is printed as code 0x800A4E23.
const QString kPlugInErrorPrefix = QStringLiteral("Quorvex.Error.X");

// How often the waiting commands look at the window.
constexpr int kWaitPollMs = 250;

// The type of each property of the plug-in object; the rest are texts.
QChar propertyType(const QString &property)
{
    static const QStringList booleans = {QStringLiteral("Visible"), QStringLiteral("Remote"),
                                         QStringLiteral("Minimized")};
    static const QStringList numbers = {QStringLiteral("Height"), QStringLiteral("Width"),
                                        QStringLiteral("Left"), QStringLiteral("Top")};
    if (booleans.contains(property))
        return u'b';
    if (numbers.contains(property))
        return u'i';
    // The lookup is case-sensitive, so "visible" also lands here and is sent as a text; an unknown
    // name is not refused before the call.
    return u's';
}

// Writes `value` only when it returns true. Case and outer blanks don't matter: " YES " gives
// true, while "2" or an empty text is refused.
bool parseBoolean(const QString &text, bool &value)
{
    const QString lower = text.trimmed().toLower();
    if (lower == u"true" || lower == u"1" || lower == u"yes" || lower == u"on") {
        value = true;
        return true;
    }
    if (lower == u"false" || lower == u"0" || lower == u"no" || lower == u"off") {
        value = false;
        return true;
    }
    return false;
}

// Texts are quoted so that an empty one, or one with blanks at its ends, can be seen in the
// output.
QString formatValue(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.metaType().id() == QMetaType::QString)
        return u'"' + value.toString() + u'"';
    return value.toString();
}

// Splits off the first blank-separated word; `rest` gets what follows the blank.
QString firstWord(const QString &text, QString &rest)
{
    // Trimming first keeps a leading blank from producing an empty word. It also drops trailing
    // blanks, so `rest` is not a faithful copy of the input's end; further blanks after the first
    // one stay in `rest`.
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(u' ');
    if (blank < 0) {
        rest.clear();
        return trimmed;
    }
    rest = trimmed.mid(blank + 1);
    return trimmed.left(blank);
}

} // namespace

Director::Director(const QDBusConnection &connection, QTextStream &out)
    : m_connection(connection)
    , m_out(out)
{
}

Director::~Director()
{
    // Covers a caller that did not call releaseAll itself; with nothing held it does nothing.
    // Releasing makes bus calls and prints, so the output stream must outlive this object.
    releaseAll();
}

QString Director::help()
{
    return QStringLiteral(
        "usage: vsd-director [--file FILE] [COMMAND ...]\n"
        "\n"
        "Creates plug-in objects of Quorvex.TarvosPlugInAPI on the session bus and runs\n"
        "commands against them: each argument is one command, or each line of FILE\n"
        "(\"-\" reads standard input; blank lines and lines starting with \"#\" are\n"
        "skipped). Commands run in order; a failed command is reported and the next one\n"
        "runs. The objects are released when the commands are done, or when the\n"
        "director is interrupted. The exit status is 0 when every command succeeded,\n"
        "1 when one failed, 2 for a usage error.\n"
        "\n"
        "Commands:\n"
        "  create [NAME]         create a plug-in object and make it current (names\n"
        "                        o1, o2, ... when not given); prints its bus path\n"
        "  use NAME              make the object NAME current\n"
        "  set PROPERTY VALUE    set a property of the current object. Visible, Remote\n"
        "                        and Minimized take true/false, Height, Width, Left and\n"
        "                        Top a number, the others the text that follows the\n"
        "                        property name (it may be empty or hold blanks)\n"
        "  get PROPERTY          print \"PROPERTY = value\"\n"
        "  get-all               print every property of the current object\n"
        "  send ID CLASS [PATH]  SendCommand(ID, CLASS, PATH) on the current object; PATH\n"
        "                        is the rest of the line\n"
        "  show, hide            set Visible to true or false\n"
        "  error-info            print the last error raised on the current object\n"
        "  release [NAME]        release an object (the current one when not given)\n"
        "  wait-window           wait until the drive window is hidden or closed\n"
        "  hold                  keep the objects until interrupted (Ctrl+C) or until\n"
        "                        the plug-in ends\n"
        "  help                  print this text\n"
        "\n"
        "An error prints its failure code, source and description:\n"
        "  error: send 0 0 x: code 0x800A4E23 source \"...\" description \"...\"\n"
        "An error of the bus itself prints its name and message instead. When the\n"
        "plug-in has ended (its window's Exit), the first call on one of its objects\n"
        "says so once and its objects are forgotten; a new plug-in is not started.\n");
}

bool Director::run(const QString &line)
{
    // Kept for the error messages of the handlers below, which quote the command they failed on.
    m_line = line.trimmed();
    QString rest;
    const QString command = firstWord(line, rest);
    const auto usage = [this](const QString &text) {
        m_out << "error: " << m_line << ": " << text << Qt::endl;
        return false;
    };

    if (command == u"create")
        return create(rest.trimmed());
    if (command == u"use")
        return use(rest.trimmed());
    if (command == u"set") {
        QString value;
        const QString property = firstWord(rest, value);
        if (property.isEmpty())
            return usage(QStringLiteral("set needs a property name"));
        // A text value keeps its blanks: everything after the one blank that follows
        // the name.
        const qsizetype start = line.indexOf(property, line.indexOf(u"set") + 3) + property.size();
        // Cut from the untrimmed line, as firstWord has lost the trailing blanks. For "set P  a "
        // the search starts at 3, finds P at 4 and sets start to 5; the cut gives "  a " and
        // dropping one blank leaves " a ". With nothing after the name the value is an empty text.
        value = line.mid(start);
        if (value.startsWith(u' '))
            value.remove(0, 1);
        return setProperty(property, value);
    }
    if (command == u"get")
        return getProperty(rest.trimmed());
    if (command == u"get-all")
        return getAll();
    if (command == u"send")
        return send(rest);
    if (command == u"show")
        return setProperty(QStringLiteral("Visible"), QStringLiteral("true"));
    if (command == u"hide")
        return setProperty(QStringLiteral("Visible"), QStringLiteral("false"));
    if (command == u"error-info")
        return errorInfo();
    if (command == u"release")
        return release(rest.trimmed());
    if (command == u"wait-window")
        return waitWindow();
    if (command == u"hold")
        return hold();
    if (command == u"help") {
        m_out << help();
        return true;
    }
    return usage(QStringLiteral("unknown command (see --help)"));
}

bool Director::create(const QString &requested)
{
    // The number counts successful creates, named ones included, and does not go down on release:
    // after "create a" the next default name is o2.
    const QString name = requested.isEmpty() ? QStringLiteral("o%1").arg(m_created + 1) : requested;
    if (m_objects.contains(name)) {
        m_out << "error: " << m_line << ": an object named " << name << " exists" << Qt::endl;
        return false;
    }
    // Auto-start stays on for this message, unlike in objectCall, so the bus may launch the
    // plug-in here if it can be activated.
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kFactoryPath, kFactoryInterface,
                                                          QStringLiteral("CreateInstance"));
    const QDBusMessage reply = m_connection.call(message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        printError(reply);
        return false;
    }
    const QString path = reply.arguments().at(0).value<QDBusObjectPath>().path();
    ++m_created;
    // The reply comes from the plug-in process that holds the object.
    m_objects.insert(name, {path, reply.service().isEmpty() ? kService : reply.service()});
    // A name is in m_order exactly when it is in m_objects. Keep the two in step wherever objects
    // come or go.
    m_order.append(name);
    m_current = name;
    m_out << "created " << name << ' ' << path << Qt::endl;
    return true;
}

bool Director::use(const QString &name)
{
    // A failed use leaves the current object as it was. An empty name fails too, since create
    // replaces it with a default one.
    if (!m_objects.contains(name)) {
        m_out << "error: " << m_line << ": no object named " << name << Qt::endl;
        return false;
    }
    m_current = name;
    return true;
}

bool Director::needObject()
{
    // The current name is empty only when no object is held: create sets it, and the removing
    // methods move it to the newest object left.
    if (!m_current.isEmpty())
        return true;
    m_out << "error: " << m_line << ": no current object (use create first)" << Qt::endl;
    return false;
}

QDBusMessage Director::objectCall(const QString &name, const QString &interface,
                                  const QString &member, const QVariantList &arguments) const
{
    // `name` must be held; an unknown one would yield an empty owner and path.
    const HeldObject object = m_objects.value(name);
    QDBusMessage message =
        QDBusMessage::createMethodCall(object.owner, object.path, interface, member);
    message.setArguments(arguments);
    // This matters when the stored owner is the service name itself, used when the create reply
    // named no sender: a message to that name could otherwise start a new plug-in process.
    message.setAutoStartService(false);
    return message;
}

bool Director::call(const QString &interface, const QString &member, const QVariantList &arguments,
                    QDBusMessage *reply, int timeoutMs)
{
    if (!needObject())
        return false;
    // A copy, because forgetEnded removes the entry this comes from while still comparing against
    // the owner.
    const QString owner = m_objects.value(m_current).owner;
    const QDBusMessage answer = m_connection.call(
        objectCall(m_current, interface, member, arguments), QDBus::Block, timeoutMs);
    // The answer is handed over on failure too, so callers must look at the return value before
    // reading arguments from it.
    if (reply)
        *reply = answer;
    if (answer.type() == QDBusMessage::ReplyMessage)
        return true;
    // Asking the bus whether the owner is still there separates a dead plug-in, reported once for
    // all its objects, from an error that leaves the objects held.
    if (hasEnded(owner))
        forgetEnded(owner);
    else
        printError(answer);
    return false;
}

bool Director::hasEnded(const QString &owner) const
{
    // With no bus interface to ask, the plug-in counts as not ended, so call prints the plain
    // error and forgets nothing.
    const QDBusConnectionInterface *bus = m_connection.interface();
    return bus && !bus->isServiceRegistered(owner).value();
}

void Director::forgetEnded(const QString &owner)
{
    // Names are collected first because removing them during the walk would change the list being
    // iterated.
    QStringList gone;
    for (const QString &name : std::as_const(m_order))
        if (m_objects.value(name).owner == owner)
            gone.append(name);
    for (const QString &name : std::as_const(gone)) {
        m_objects.remove(name);
        m_order.removeAll(name);
    }
    // Objects of another plug-in process may remain; the newest of them becomes current if the old
    // current one is gone.
    if (!m_objects.contains(m_current))
        m_current = m_order.isEmpty() ? QString() : m_order.last();
    m_out << "error: " << m_line
          << ": the plug-in has ended; its objects are gone: " << gone.join(QStringLiteral(", "))
          << Qt::endl;
}

void Director::printError(const QDBusMessage &reply)
{
    m_out << "error: " << m_line << ": ";
    if (!reply.errorName().startsWith(kPlugInErrorPrefix)) {
        m_out << reply.errorName() << ": " << reply.errorMessage() << Qt::endl;
        return;
    }
    // The plug-in's own error: the code is in the name; source and description come
    // from the object, which keeps its last error.
    QString source;
    // The message of the error stays as the description, with an empty source, when there is no
    // current object or ErrorInfo gives no usable answer.
    QString description = reply.errorMessage();
    if (!m_current.isEmpty()) {
        // Sent directly and not through call, which would come back to printError if ErrorInfo
        // failed as well.
        const QDBusMessage info =
            m_connection.call(objectCall(m_current, kObjectInterface, QStringLiteral("ErrorInfo")));
        if (info.type() == QDBusMessage::ReplyMessage && info.arguments().size() == 3) {
            source = info.arguments().at(1).toString();
            description = info.arguments().at(2).toString();
        }
    }
    m_out << "code 0x" << reply.errorName().mid(kPlugInErrorPrefix.size()) << " source \"" << source
          << "\" description \"" << description << '"' << Qt::endl;
}

bool Director::setProperty(const QString &property, const QString &text)
{
    // Bad booleans and numbers are refused here, before any bus call. The type stored in `value`
    // decides the D-Bus type sent: boolean, 32-bit integer or string.
    QVariant value;
    const QChar type = propertyType(property);
    if (type == u'b') {
        bool flag = false;
        if (!parseBoolean(text, flag)) {
            m_out << "error: " << m_line << ": " << property << " takes true or false" << Qt::endl;
            return false;
        }
        value = flag;
    } else if (type == u'i') {
        bool ok = false;
        // Decimal only: "3.5", "0x10" and an empty text are all refused.
        const int number = text.trimmed().toInt(&ok);
        if (!ok) {
            m_out << "error: " << m_line << ": " << property << " takes a whole number" << Qt::endl;
            return false;
        }
        value = number;
    } else {
        value = text;
    }
    // Set expects its third argument as a D-Bus variant. Without the QDBusVariant wrapper the bare
    // value would be sent and the signature would not match.
    return call(kProperties, QStringLiteral("Set"),
                {kObjectInterface, property, QVariant::fromValue(QDBusVariant(value))});
}

bool Director::getProperty(const QString &property)
{
    QDBusMessage reply;
    if (!call(kProperties, QStringLiteral("Get"), {kObjectInterface, property}, &reply))
        return false;
    // Get answers with a variant, so the value has to be unwrapped before formatValue can tell its
    // type.
    const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
    m_out << property << " = " << formatValue(value) << Qt::endl;
    return true;
}

bool Director::getAll()
{
    QDBusMessage reply;
    if (!call(kProperties, QStringLiteral("GetAll"), {kObjectInterface}, &reply))
        return false;
    // Qt delivers the dictionary still marshalled, so it is streamed into a map here. That also
    // unwraps each value, and the map's key order makes the output sorted by property name.
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    QVariantMap values;
    argument >> values;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_out << it.key() << " = " << formatValue(it.value()) << Qt::endl;
    return true;
}

bool Director::send(const QString &arguments)
{
    // Two splits leave the path as the remainder, inner blanks included: "3 7 a b" gives command
    // 3, class 7 and path "a b". A missing path is sent as an empty string.
    QString rest;
    const QString commandText = firstWord(arguments, rest);
    QString objectName;
    const QString classText = firstWord(rest, objectName);
    bool commandOk = false;
    bool classOk = false;
    const qint32 commandId = commandText.toInt(&commandOk);
    // Read as 16 bits, so 40000 is refused rather than cut down. The value is later wrapped with
    // its own type, because a plain int would go out as a 32-bit argument.
    const qint16 classId = classText.toShort(&classOk);
    if (!commandOk || !classOk) {
        m_out << "error: " << m_line << ": send takes a command id and an object class id"
              << Qt::endl;
        return false;
    }
    // The command may wait on the operator; no time limit.
    return call(kObjectInterface, QStringLiteral("SendCommand"),
                {commandId, QVariant::fromValue(classId), objectName}, nullptr, INT_MAX);
}

bool Director::errorInfo()
{
    QDBusMessage reply;
    if (!call(kObjectInterface, QStringLiteral("ErrorInfo"), {}, &reply))
        return false;
    const QVariantList values = reply.arguments();
    // Padded to eight hex digits, so 31 prints as 0x0000001F; only the digits pass through
    // toUpper, which keeps the "0x" small.
    m_out << "code 0x"
          << QStringLiteral("%1").arg(values.value(0).toUInt(), 8, 16, QLatin1Char('0')).toUpper()
          << " source \"" << values.value(1).toString() << "\" description \""
          << values.value(2).toString() << '"' << Qt::endl;
    return true;
}

bool Director::release(const QString &requested)
{
    const QString name = requested.isEmpty() ? m_current : requested;
    if (!m_objects.contains(name)) {
        m_out << "error: " << m_line << ": no object to release" << Qt::endl;
        return false;
    }
    const QString previous = m_current;
    // The call method works on the current object only, so the one to release becomes current for
    // the moment.
    m_current = name;
    // A failed release forgets the object too; after an ended plug-in, its others too.
    const bool ok = call(kObjectInterface, QStringLiteral("Release"), {});
    // After an ended plug-in forgetEnded has already removed the name; removing it again does no
    // harm.
    m_objects.remove(name);
    m_order.removeAll(name);
    // With o1, o2 and o3 held and o3 current, releasing o1 keeps o3 current, while releasing o3
    // makes o2 current. The earlier object is checked again because it may have gone with its
    // plug-in.
    m_current = previous != name && m_objects.contains(previous)
                    ? previous
                    : (m_order.isEmpty() ? QString() : m_order.last());
    if (ok)
        m_out << "released " << name << Qt::endl;
    return ok;
}

bool Director::plugInsGone() const
{
    // With nothing held there is no owner to ask about, so the service name stands in: hold goes
    // on while some process owns it.
    if (m_objects.isEmpty())
        return !m_connection.interface() ||
               !m_connection.interface()->isServiceRegistered(kService).value();
    for (const HeldObject &object : m_objects)
        if (!hasEnded(object.owner))
            return false;
    return true;
}

bool Director::waitWindow()
{
    if (!needObject())
        return false;
    const QString owner = m_objects.value(m_current).owner;
    QDBusMessage failure;
    bool closed = false;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kWaitPollMs);
    // The captured locals stay valid because loop.exec below keeps this function running while the
    // timer fires. The first look comes after one interval, not at once.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (m_interrupted) {
            loop.quit();
            return;
        }
        const QDBusMessage reply =
            m_connection.call(objectCall(m_current, kProperties, QStringLiteral("Get"),
                                         {kObjectInterface, QStringLiteral("Visible")}));
        if (reply.type() == QDBusMessage::ReplyMessage) {
            closed = !reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
        } else if (hasEnded(owner)) {
            // The window went with its plug-in; the objects' release says the rest.
            closed = true;
        } else {
            failure = reply;
        }
        // A default-constructed message has the type InvalidMessage, so ErrorMessage here means
        // that a poll really failed.
        if (closed || failure.type() == QDBusMessage::ErrorMessage)
            loop.quit();
    });
    poll.start();
    loop.exec();
    if (failure.type() == QDBusMessage::ErrorMessage) {
        printError(failure);
        return false;
    }
    // Interrupted, the window may well be open still: nothing to tell.
    if (closed)
        m_out << "window closed" << Qt::endl;
    return closed || m_interrupted;
}

bool Director::hold()
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kWaitPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (m_interrupted || plugInsGone())
            loop.quit();
    });
    // Qt::endl flushes, so a program reading the output sees this line before the wait begins.
    m_out << "holding" << Qt::endl;
    poll.start();
    loop.exec();
    return true;
}

void Director::interrupt()
{
    // Only sets a flag, which a waiting command sees at its next poll, within about 250 ms. It is
    // not reset, so later waits end at their first poll too.
    m_interrupted = true;
}

bool Director::releaseAll()
{
    bool allReleased = true;
    // A release may take other objects with it (those of an ended plug-in).
    while (!m_order.isEmpty()) {
        // The loop ends because release drops the name from m_order even when its call fails.
        const QString name = m_order.first();
        m_line = QStringLiteral("release ") + name;
        // The release call stands on the left so that an earlier failure does not short-circuit it
        // and leave objects held.
        allReleased = release(name) && allReleased;
    }
    return allReleased;
}
