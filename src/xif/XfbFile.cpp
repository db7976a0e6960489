/*
 * Converts a XifInterface to and from the binary XFB form. In the file come the magic bytes, the
 * version, the table of texts, the body and a checksum over all before it; the body names each
 * text by its number in the table. encodeXfb must therefore build the body first, and decodeXfb
 * must read the whole table before it can look up a name. The write functions and Reader's methods
 * mirror each other field by field, so a change to one side needs the same change on the other.
 * Reading faults are thrown as Fault and leave decodeXfb as PlatformError.
 */
#include "XfbFile.h"

#include "Failure.h"
#include "PlatformError.h"
#include "SimErrors.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>

namespace {

constexpr char kMagic[4] = {'T', 'X', 'F', 'B'};
constexpr quint16 kVersion = 1;
// The number of texts is stored in 16 bits, where 65536 would wrap to 0.
constexpr int kMaxTexts = 65535;
constexpr int kMaxName = 64;
constexpr int kMaxDefault = 256;

// The texts of an interface, each stored once and named by its number.
class TextTable
{
public:
    // Gives a text its number, adding it to the table on first use: "a", "b", "a" yield 0, 1, 0. A
    // number is the text's position in `m_texts`, so texts may only be appended.
    quint16 number(const QString &text)
    {
        auto found = m_numbers.constFind(text);
        if (found != m_numbers.constEnd())
            return *found;
        if (m_texts.size() >= kMaxTexts)
            throw PlatformError(SimError::ImportFailed,
                                QStringLiteral("The interface holds too many texts for an XFB."));
        const auto next = quint16(m_texts.size());
        m_numbers.insert(text, next);
        m_texts.append(text);
        return next;
    }
    const QStringList &texts() const { return m_texts; }

private:
    QHash<QString, quint16> m_numbers;
    QStringList m_texts;
};

class Fault : public Failure
{
public:
    using Failure::Failure;
};

// The empty family and any unlisted one become 0, which decodeXfb turns back into an empty string.
quint16 familyCode(const QString &family)
{
    if (family == QStringLiteral("RZT"))
        return 1;
    if (family == QStringLiteral("QX"))
        return 2;
    return 0;
}

// ---- writing ----

void writeProperties(QDataStream &out, TextTable &texts, const QList<XifProperty> &properties)
{
    // The count goes first, since the reader has no end mark to stop at.
    out << quint16(properties.size());
    for (const XifProperty &p : properties)
        out << texts.number(p.name) << quint16(p.typeScope) << quint16(p.typeIndex)
            << texts.number(p.defaultValue);
}

void writeVariables(QDataStream &out, TextTable &texts, const QList<XifVariable> &variables)
{
    out << quint16(variables.size());
    for (const XifVariable &v : variables) {
        out << texts.number(v.name) << quint8(v.input ? 1 : 0) << texts.number(v.type)
            << texts.number(v.defaultValue);
        writeProperties(out, texts, v.properties);
    }
}

// ---- reading ----

class Reader
{
public:
    // Keeps references only, so the stream and the list must outlive the reader. The list may
    // still be filled after construction; decodeXfb does that with the text table.
    Reader(QDataStream &in, const QStringList &texts)
        : m_in(in)
        , m_texts(texts)
    {
    }

    quint16 u16()
    {
        quint16 value = 0;
        m_in >> value;
        // Checked after every read, so that a zero left by a short file is not taken for a value.
        check();
        return value;
    }
    quint8 u8()
    {
        quint8 value = 0;
        m_in >> value;
        check();
        return value;
    }
    QString text() { return textAt(u16()); }
    QString name()
    {
        const QString value = text();
        if (!isXifName(value))
            throw Fault{QStringLiteral("a name breaks the XIF rules")};
        return value;
    }
    QString defaultValue()
    {
        const QString value = text();
        if (value.size() > kMaxDefault)
            throw Fault{QStringLiteral("a default value is too long")};
        return value;
    }
    QList<XifProperty> properties()
    {
        QList<XifProperty> result;
        // The count is read once and then counted down. A count larger than the data ends with a
        // Fault at the first missing byte.
        for (quint16 count = u16(); count > 0; --count) {
            XifProperty p;
            p.name = name();
            p.typeScope = typeNumber();
            p.typeIndex = typeNumber();
            p.defaultValue = defaultValue();
            result.append(p);
        }
        return result;
    }
    QList<XifVariable> variables()
    {
        QList<XifVariable> result;
        for (quint16 count = u16(); count > 0; --count) {
            XifVariable v;
            v.name = name();
            const quint8 direction = u8();
            // Only 0 for output and 1 for input are written, so another value means a malformed
            // file.
            if (direction > 1)
                throw Fault{QStringLiteral("a variable's direction is neither input nor output")};
            v.input = direction == 1;
            v.type = name();
            v.defaultValue = defaultValue();
            v.properties = properties();
            result.append(v);
        }
        return result;
    }

private:
    void check()
    {
        if (m_in.status() != QDataStream::Ok)
            throw Fault{QStringLiteral("the file ends early")};
    }
    qint16 typeNumber()
    {
        const quint16 value = u16();
        // The value must fit the signed 16-bit fields of XifProperty; 32768 would turn negative.
        if (value > 32767)
            throw Fault{QStringLiteral("a type number is above 32767")};
        return qint16(value);
    }
    QString textAt(quint16 number)
    {
        // Numbers start at 0, so a number equal to the table's size is already past its end.
        if (number >= m_texts.size())
            throw Fault{QStringLiteral("a text number points past the text table")};
        return m_texts[number];
    }

    QDataStream &m_in;
    const QStringList &m_texts;
};

} // namespace

QByteArray encodeXfb(const XifInterface &xif)
{
    // The body first, collecting the texts; the table goes before it in the file.
    TextTable texts;
    QByteArray body;
    {
        // The inner scope ends this stream before the finished body is copied into the file.
        QDataStream out(&body, QIODevice::WriteOnly);
        out << familyCode(xif.family) << texts.number(xif.programId);
        writeProperties(out, texts, xif.deviceProperties);
        writeVariables(out, texts, xif.deviceVariables);
        out << quint16(xif.blocks.size());
        for (const XifBlock &block : xif.blocks) {
            out << texts.number(block.name);
            writeVariables(out, texts, block.variables);
            writeProperties(out, texts, block.properties);
        }
    }
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Raw, because the stream operator for byte arrays would add a length of its own.
    out.writeRawData(kMagic, sizeof kMagic);
    out << kVersion << quint16(texts.texts().size());
    for (const QString &text : texts.texts()) {
        const QByteArray utf8 = text.toUtf8();
        out << quint16(utf8.size());
        out.writeRawData(utf8.constData(), int(utf8.size()));
    }
    out.writeRawData(body.constData(), int(body.size()));
    // The checksum is worked out before it is written, so it covers everything from the magic
    // bytes to the end of the body but not itself.
    out << qChecksum(QByteArrayView(data));
    return data;
}

XifInterface decodeXfb(const QByteArray &data, const QString &fileName)
{
    try {
        // The size is tested first: the lines below take the last two bytes, which need not exist
        // in shorter data.
        if (data.size() < qsizetype(sizeof kMagic) + 2 ||
            !data.startsWith(QByteArrayView(kMagic, 4)))
            throw Fault{QStringLiteral("not an XFB file")};
        const QByteArrayView content(data.constData(), data.size() - 2);
        // QDataStream writes the high byte first: the bytes 0x12 and 0x34 make 0x1234.
        const auto stored = quint16((quint8(data[data.size() - 2]) << 8) | quint8(data.back()));
        if (qChecksum(content) != stored)
            throw Fault{QStringLiteral("the checksum does not match; the file is damaged")};

        // Holds the data without its checksum, so that atEnd below means the end of the body. It
        // must outlive the stream reading it.
        const QByteArray inner = content.toByteArray();
        QDataStream in(inner);
        in.skipRawData(sizeof kMagic);
        QStringList texts;
        Reader read(in, texts);
        if (read.u16() != kVersion)
            throw Fault{QStringLiteral("an XFB version that this network does not know")};
        for (quint16 count = read.u16(); count > 0; --count) {
            const quint16 size = read.u16();
            QByteArray utf8(size, Qt::Uninitialized);
            // A raw read does not go through Reader's check, so a short one has to be noticed
            // here.
            if (in.readRawData(utf8.data(), size) != size)
                throw Fault{QStringLiteral("the file ends early")};
            texts.append(QString::fromUtf8(utf8));
        }

        XifInterface xif;
        const quint16 family = read.u16();
        if (family > 2)
            throw Fault{QStringLiteral("an unknown drive family")};
        xif.family = family == 1   ? QStringLiteral("RZT")
                     : family == 2 ? QStringLiteral("QX")
                                   : QString();
        // Read as plain text, not through name(), so the XIF name rules do not apply to it; only
        // its length is limited.
        xif.programId = read.text();
        if (xif.programId.size() > 16)
            throw Fault{QStringLiteral("the program id is too long")};
        xif.deviceProperties = read.properties();
        xif.deviceVariables = read.variables();
        for (quint16 count = read.u16(); count > 0; --count) {
            XifBlock block;
            block.name = read.name();
            block.variables = read.variables();
            block.properties = read.properties();
            xif.blocks.append(block);
        }
        // The counts alone decide where the body ends, so bytes left over show that they do not
        // fit the file.
        if (!in.atEnd())
            throw Fault{QStringLiteral("data after the last block")};
        return xif;
    } catch (const Fault &fault) {
        // The fault knows only what is wrong; the file's name is added here.
        throw PlatformError(SimError::ImportFailed,
                            QStringLiteral("%1: %2").arg(fileName, fault.message()));
    }
}
