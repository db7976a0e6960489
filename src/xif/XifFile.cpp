/*
 * Reads the text form of a device interface. readXifFile opens and checks the file and limits its
 * size; parseXif then finds the program-id line and takes each later line as one declaration.
 * Declarations depend on their order: `block` and `device` choose where following variables and
 * properties go, and `nvcp` belongs to the latest variable. Helpers report a bad line as
 * LineError, which parseXif turns into a PlatformError with the file name and line number, so one
 * bad line rejects the whole file.
 */
#include "XifFile.h"

#include "Failure.h"
#include "PlatformError.h"
#include "SimErrors.h"
#include "XifProgramId.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Long enough for any real name; keeps a hostile file from bloating the database.
constexpr int kMaxName = 64;
constexpr int kMaxDefault = 256;
// 1,048,576 bytes.
constexpr qint64 kMaxFileSize = 1 << 20;

bool isName(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxName)
        return false;
    for (QChar c : text) {
        // isLetterOrNumber also accepts letters such as "ü"; the test against 128 narrows it to
        // ASCII.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_')
            return false;
    }
    return true;
}

// Carries only the message; parseXif knows the file and line and adds them.
class LineError : public Failure
{
public:
    using Failure::Failure;
};

// "<scope>:<index>", each 0..32767.
void parseTypeKey(const QString &text, XifProperty &property)
{
    const int colon = text.indexOf(u':');
    bool okScope = false;
    bool okIndex = false;
    // Both flags stay false without a colon or with nothing before it. "3:12" gives 3 and 12,
    // while ":5" and "1:2:3" are refused, the latter because "2:3" is not a number.
    const int scope = colon > 0 ? text.left(colon).toInt(&okScope) : 0;
    const int index = colon > 0 ? text.mid(colon + 1).toInt(&okIndex) : 0;
    if (!okScope || !okIndex || scope < 0 || scope > 32767 || index < 0 || index > 32767)
        throw LineError{QStringLiteral("type numbers must read <scope>:<index>")};
    property.typeScope = qint16(scope);
    property.typeIndex = qint16(index);
}

// Splits "words ... [= default]" into the words and the default text.
QStringList splitDeclaration(const QString &line, QString &defaultValue)
{
    // The spaces are part of the separator, so "a=b" stays one word. The first match counts: "nv x
    // input T = 5 = 6" has the default "5 = 6".
    const int equals = line.indexOf(QStringLiteral(" = "));
    QString head = line;
    defaultValue.clear();
    if (equals >= 0) {
        head = line.left(equals);
        defaultValue = line.mid(equals + 3).trimmed();
        if (defaultValue.size() > kMaxDefault)
            throw LineError{QStringLiteral("default value too long")};
    }
    // Only spaces separate words; a tab stays inside a word, where the later checks refuse it.
    return head.split(u' ', Qt::SkipEmptyParts);
}

XifProperty parseProperty(const QStringList &words, const QString &defaultValue)
{
    // Serves both `cp` and `nvcp`; the first word is the keyword, repeated in the message so that
    // it names the right one.
    if (words.size() != 3 || !isName(words[1]))
        throw LineError{QStringLiteral("expected: %1 <name> <scope>:<index> [= <default>]")
                            .arg(words.value(0))};
    XifProperty property;
    property.name = words[1];
    parseTypeKey(words[2], property);
    property.defaultValue = defaultValue;
    return property;
}

} // namespace

bool isXifName(const QString &text)
{
    return isName(text);
}

QString programIdFromLine(const QString &line)
{
    return ProgramIdFromXifLine(line);
}

// The program id stands on the fourth line or, when that is blank, on the fifth. The result counts
// from 0, so it is 3 or 4, or -1 when the text has too few lines.
int programIdLineIndex(const QStringList &lines)
{
    if (lines.size() < 4)
        return -1;
    if (!lines[3].trimmed().isEmpty())
        return 3;
    return lines.size() < 5 ? -1 : 4;
}

XifInterface parseXif(const QString &text, const QString &fileName)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        // Files with CR LF line ends leave a CR on each line, which must not reach the program id.
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    const int idLine = programIdLineIndex(lines);
    if (idLine < 0)
        throw PlatformError(SimError::ImportFailed,
                            QStringLiteral("%1: no program-id line").arg(fileName));

    XifInterface result;
    result.programId = programIdFromLine(lines[idLine]);

    QSet<QString> variableNames;
    QSet<QString> blockNames;
    XifBlock *block = nullptr;
    XifVariable *lastVariable = nullptr;
    for (int i = idLine + 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        try {
            QString defaultValue;
            const QStringList words = splitDeclaration(line, defaultValue);
            // A first word exists: the line is trimmed and not empty, so it cannot begin with the
            // separator of the default.
            const QString &keyword = words[0];
            if (keyword == QStringLiteral("family")) {
                if (words.size() != 2 ||
                    (words[1] != QStringLiteral("RZT") && words[1] != QStringLiteral("QX")))
                    throw LineError{QStringLiteral("expected: family RZT|QX")};
                result.family = words[1];
            } else if (keyword == QStringLiteral("block")) {
                if (words.size() != 2 || !isName(words[1]))
                    throw LineError{QStringLiteral("expected: block <name>")};
                if (blockNames.contains(words[1]))
                    throw LineError{QStringLiteral("block %1 declared twice").arg(words[1])};
                blockNames.insert(words[1]);
                result.blocks.append(XifBlock{words[1], {}, {}});
                // Points into the list, whose blocks may move at the next append; each append sets
                // the pointer anew. The variable pointer is dropped too, so that an `nvcp` cannot
                // reach back across a `block` line.
                block = &result.blocks.last();
                lastVariable = nullptr;
            } else if (keyword == QStringLiteral("device")) {
                if (words.size() != 1)
                    throw LineError{QStringLiteral("expected: device")};
                // With no current block, the following declarations belong to the device again.
                block = nullptr;
                lastVariable = nullptr;
            } else if (keyword == QStringLiteral("nv")) {
                if (words.size() != 4 || !isName(words[1]) || !isName(words[3]) ||
                    (words[2] != QStringLiteral("input") && words[2] != QStringLiteral("output")))
                    throw LineError{
                        QStringLiteral("expected: nv <name> input|output <type> [= <default>]")};
                // One set serves the device and all blocks, so a variable name is unique in the
                // whole file.
                if (variableNames.contains(words[1]))
                    throw LineError{QStringLiteral("variable %1 declared twice").arg(words[1])};
                variableNames.insert(words[1]);
                XifVariable variable{
                    words[1], words[2] == QStringLiteral("input"), words[3], defaultValue, {}};
                auto &list = block ? block->variables : result.deviceVariables;
                list.append(variable);
                // Set after the append, which may have moved the list's earlier variables.
                lastVariable = &list.last();
            } else if (keyword == QStringLiteral("cp")) {
                // The latest variable stays as it is, so an `nvcp` after a `cp` still belongs to
                // the variable before both.
                const XifProperty property = parseProperty(words, defaultValue);
                (block ? block->properties : result.deviceProperties).append(property);
            } else if (keyword == QStringLiteral("nvcp")) {
                if (!lastVariable)
                    throw LineError{QStringLiteral("nvcp without a variable before it")};
                lastVariable->properties.append(parseProperty(words, defaultValue));
            } else {
                // Shortened, since an unknown keyword can be as long as the line.
                throw LineError{QStringLiteral("unknown keyword %1").arg(keyword.left(kMaxName))};
            }
        } catch (const LineError &error) {
            // Lines are counted from 0 here but from 1 in messages.
            throw PlatformError(
                SimError::ImportFailed,
                QStringLiteral("%1:%2: %3").arg(fileName).arg(i + 1).arg(error.message()));
        }
    }
    return result;
}

XifInterface readXifFile(const QString &path)
{
    // Without blocking: opening a pipe would wait for a writer. What is open is then
    // checked, not the name, which could be swapped in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw PlatformError(SimError::ImportFailed,
                            QStringLiteral("Cannot read %1: %2")
                                .arg(path, QString::fromLocal8Bit(strerror(errno))));
    struct stat status = {};
    // No QFile owns the descriptor yet, so it is closed by hand before throwing.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw PlatformError(SimError::ImportFailed,
                            QStringLiteral("%1 is not a regular file").arg(path));
    }
    QFile file;
    // Once this succeeds, the QFile closes the descriptor, also when a later line throws; if it
    // fails, closing is still up to this function.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw PlatformError(SimError::ImportFailed,
                            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    // Read one byte past the limit: a file that grows while it is read is caught too.
    const QByteArray data = file.read(kMaxFileSize + 1);
    // A file of exactly the limit passes; the one extra byte shows that there is more.
    if (data.size() > kMaxFileSize)
        throw PlatformError(SimError::ImportFailed, QStringLiteral("%1 is too large").arg(path));
    return parseXif(QString::fromUtf8(data), path);
}
