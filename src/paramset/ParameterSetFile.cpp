/*
 * Turns the text form of a drive's parameter set into a ParameterSet and back. The parser first
 * walks the lines, sorting them into headers, parameter lines and the end line while a running
 * checksum takes them in; then it settles the family, checks the end line and tests the parameter
 * lines against that family's list. Problems found on the way are gathered in one list, and a
 * single one makes it throw, so a caller gets a whole set or none. The file reader guards what is
 * opened and how much is read before it hands the text to the parser. The writer feeds its lines
 * through the same checksum class, which keeps both sides in step.
 */
#include "ParameterSetFile.h"

#include "TextHelpers.h"
#include "WholeFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reader and the writer both take their keys from here. A key has to fit the header pattern,
// lower-case letters and hyphens, or a written file could not be read back.
const QString kFormatKey = QStringLiteral("format");
const QString kEndKey = QStringLiteral("end");
// The format that has the end line.
const QString kFormat = QStringLiteral("2");
const QString kFamilyKey = QStringLiteral("family");
const QString kPathKey = QStringLiteral("path");
const QString kProgramIdKey = QStringLiteral("program-id");
const QString kTimeKey = QStringLiteral("time");

// Reading a file stops listing bad lines after this many.
constexpr int kMaxMessages = 20;

// The text goes in last, so a "%1" quoted from the file stays as it is and is not taken for a
// place to fill.
QString lineMessage(int line, const QString &text)
{
    return QStringLiteral("line %1: %2").arg(line).arg(text);
}

// The checksum of the end line: the first 64 bits of the SHA-256 of the lines above
// it, each ended by "\n" (a line's "\r" before its end does not count).
class BodyChecksum
{
public:
    void addLine(QStringView line)
    {
        if (line.endsWith(u'\r'))
            line.chop(1);
        m_hash.addData(line.toUtf8());
        // Splitting the text took the line ends away. Without putting one back, the lines "ab",
        // "c" and "a", "bc" would give the same checksum.
        m_hash.addData(QByteArrayView("\n"));
    }
    // Eight bytes become 16 lower-case hex digits, the form the end line pattern in
    // ParseParameterSet asks for.
    QString text() const { return QString::fromLatin1(m_hash.result().left(8).toHex()); }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

QString endLine(qsizetype count, const QString &checksum)
{
    // A count of 1 is written as "1 parameter"; the reader's pattern takes the word with or
    // without the "s".
    return QStringLiteral("%1: %2 %3, checksum %4")
        .arg(kEndKey)
        .arg(count)
        .arg(count == 1 ? QStringLiteral("parameter") : QStringLiteral("parameters"), checksum);
}

} // namespace

// Goes through the entries in order and gives the first match, or null. The pointer leads into the
// list, so it must not be kept over a change to the entries.
const ParameterSetEntry *ParameterSet::find(int number) const
{
    for (const ParameterSetEntry &entry : entries) {
        if (entry.number == number)
            return &entry;
    }
    return nullptr;
}

ParameterSet ParseParameterSet(const QString &text, EndLineCheck check)
{
    // The key ends at the first colon, so a value may hold more of them, as the time 09:50:12
    // does. A parameter line starts with a digit and cannot match.
    static const QRegularExpression header(QStringLiteral("^([a-z-]+):[ \\t]*(.*)$"));
    // Ten digits are enough for any 32-bit value but also let larger ones through, such as
    // 9999999999; the conversion further down catches those.
    static const QRegularExpression parameter(
        QStringLiteral("^([0-9]{1,5})[ \\t]+([-+]?[0-9]{1,10}|\\?)[ \\t]*(#.*)?$"));
    static const QRegularExpression end(
        QStringLiteral("^([0-9]{1,6}) parameters?, checksum ([0-9a-f]{16})$"));

    ParameterSet set;
    QStringList messages;
    // Messages past the limit are dropped, but the list is then far from empty, so the file is
    // still refused.
    auto bad = [&](int line, const QString &why) {
        if (messages.size() < kMaxMessages)
            messages.append(lineMessage(line, why));
    };
    // Parameter lines wait here until the whole text has been walked: the family line may come
    // after them, and the end line's count needs their total.
    QList<std::pair<int, QString>> parameterLines;
    int familyLine = 0;
    int formatLine = 0;
    // Line numbers start at 1, so 0 stands for "not seen" in these three.
    int endLineNumber = 0;
    QString endValue;
    QString checksumAbove;
    BodyChecksum checksum;

    // A text ending in "\n" gives one empty last element. After an end line it passes as a blank
    // line.
    const QStringList lines = text.split(u'\n');
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const int lineNumber = int(at + 1);
        const QString line = lines.at(at).trimmed();
        // Blank lines may follow the end line. Anything else is reported, a second end line too,
        // and this holds even when the end line itself is not checked.
        if (endLineNumber != 0) {
            if (!line.isEmpty())
                bad(lineNumber,
                    QStringLiteral("text after the end line (line %1)").arg(endLineNumber));
            continue;
        }
        const QRegularExpressionMatch headerMatch = header.match(line);
        // Taken before the line reaches the checksum, because the end line cannot be part of the
        // sum it carries.
        if (headerMatch.hasMatch() && headerMatch.captured(1) == kEndKey) {
            endLineNumber = lineNumber;
            endValue = headerMatch.captured(2).trimmed();
            checksumAbove = checksum.text();
            continue;
        }
        // The line goes in untrimmed and before comments and blank lines are skipped, so a changed
        // comment or an added space at a line's end also breaks the match.
        checksum.addLine(lines.at(at));
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (headerMatch.hasMatch()) {
            const QString key = headerMatch.captured(1);
            const QString value = headerMatch.captured(2).trimmed();
            if (key == kFormatKey) {
                if (formatLine != 0)
                    bad(lineNumber, QStringLiteral("a second format line"));
                else if (value != kFormat)
                    bad(lineNumber,
                        QStringLiteral("unknown format \"%1\" (this tool reads format %2)")
                            .arg(EscapedText(value, 20), kFormat));
                // Set for an unknown format as well, since any format line means that an end line
                // is due.
                formatLine = lineNumber;
                continue;
            }
            // The family is refused when given twice because it picks the list that all parameter
            // lines are checked against.
            QString *field = key == kFamilyKey      ? &set.family
                             : key == kPathKey      ? &set.path
                             : key == kProgramIdKey ? &set.programId
                             : key == kTimeKey      ? &set.time
                                                    : nullptr;
            if (!field) {
                bad(lineNumber, QStringLiteral("unknown header \"%1\"").arg(key.left(40)));
            } else if (key == kFamilyKey && familyLine != 0) {
                bad(lineNumber, QStringLiteral("a second family line"));
            } else {
                *field = value;
                if (key == kFamilyKey)
                    familyLine = lineNumber;
            }
            continue;
        }
        // Whatever is left counts as a parameter line, even if it is malformed; its form is judged
        // once the family is known.
        parameterLines.append({lineNumber, line});
    }

    // Without a known family there is no list to check against, so this stops here. The message
    // goes in front of those already gathered, past their limit.
    if (familyLine == 0) {
        messages.prepend(QStringLiteral("no \"family:\" line: the file names no drive family"));
        throw ParameterSetError{messages};
    }
    const ParameterList &list = ParameterList::family(set.family);
    if (list.isEmpty()) {
        messages.prepend(
            lineMessage(familyLine, QStringLiteral("unknown drive family \"%1\" (RZT or QX)")
                                        .arg(EscapedText(set.family, 40))));
        throw ParameterSetError{messages};
    }

    // Form, count and checksum are tested in that order and the first failure is reported. A file
    // that lost a parameter line fails both of the last two and gets the message about the count.
    if (check == EndLineCheck::Required) {
        if (endLineNumber != 0) {
            const QRegularExpressionMatch match = end.match(endValue);
            if (!match.hasMatch()) {
                bad(endLineNumber,
                    QStringLiteral("not \"end: <count> parameters, checksum <16 hex digits>\": "
                                   "\"%1\"")
                        .arg(EscapedText(endValue)));
            } else if (match.captured(1).toLongLong() != parameterLines.size()) {
                bad(endLineNumber,
                    QStringLiteral("the end line counts %1 parameter lines, the file "
                                   "holds %2: it was cut short or changed")
                        .arg(match.captured(1))
                        .arg(parameterLines.size()));
            } else if (match.captured(2) != checksumAbove) {
                bad(endLineNumber,
                    QStringLiteral("the checksum of the end line does not match the lines above "
                                   "it: the file was cut short or changed after it was written "
                                   "(after an edit by hand, \"vsd-params seal FILE\" writes the "
                                   "end line again)"));
            }
        } else if (formatLine != 0) {
            messages.prepend(QStringLiteral("no end line: the file was cut short (a file of "
                                            "format %1 ends in \"end: <count> parameters, "
                                            "checksum ...\")")
                                 .arg(kFormat));
        } else {
            set.warnings.append(QStringLiteral(
                "no end line: a file written before end lines were added, read as it is "
                "(a file cut short cannot be told from a whole one; \"vsd-params seal FILE\" "
                "gives it an end line)"));
        }
    }

    // A bad line is reported and left out, and the loop goes on, so one run shows the problems of
    // many lines.
    for (const auto &[lineNumber, line] : std::as_const(parameterLines)) {
        const QRegularExpressionMatch match = parameter.match(line);
        if (!match.hasMatch()) {
            bad(lineNumber,
                QStringLiteral("not \"<number> <value> # <name>\": \"%1\"").arg(EscapedText(line)));
            continue;
        }
        ParameterSetEntry entry;
        entry.line = lineNumber;
        entry.number = match.captured(1).toInt();
        const DriveParameter *known = list.find(entry.number);
        if (!known) {
            bad(lineNumber, QStringLiteral("%1 is not a parameter of the %2 family")
                                .arg(entry.number)
                                .arg(set.family));
            continue;
        }
        // Looks among the entries taken so far, which is why the new entry is appended last.
        if (const ParameterSetEntry *earlier = set.find(entry.number)) {
            bad(lineNumber, QStringLiteral("parameter %1 is given again (first on line %2)")
                                .arg(entry.number)
                                .arg(earlier->line));
            continue;
        }
        if (match.captured(2) != u'?') {
            bool ok = false;
            // 2147483648 fits the ten digits of the pattern but is one too large for a qint32, so
            // the conversion fails here.
            const qint32 value = match.captured(2).toInt(&ok);
            if (!ok) {
                bad(lineNumber, QStringLiteral("the value of parameter %1 does not fit in 32 bits")
                                    .arg(entry.number));
                continue;
            }
            // The range binds values that could be written to a drive. A read-only parameter keeps
            // whatever the drive reported.
            if (known->isWritable() && (value < known->minimum || value > known->maximum)) {
                bad(lineNumber, QStringLiteral("parameter %1 (%2): %3 is outside %4..%5")
                                    .arg(entry.number)
                                    .arg(known->label())
                                    .arg(value)
                                    .arg(known->minimum)
                                    .arg(known->maximum));
                continue;
            }
            entry.value = value;
        }
        set.entries.append(entry);
    }
    if (!messages.isEmpty())
        throw ParameterSetError{messages};
    return set;
}

ParameterSet ReadParameterSetFile(const QString &fileName, EndLineCheck check)
{
    // Opened without waiting: a FIFO would otherwise hang the open until a writer
    // comes; only a regular file is read.
    const int fd =
        ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ParameterSetError{
            {QStringLiteral("cannot read %1: %2")
                 .arg(EscapedText(fileName, 200), QString::fromLocal8Bit(strerror(errno)))}};
    // Asks about the open descriptor and not the name, so the file that is checked is the one that
    // is read, even if the name is given to another file meanwhile.
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const mode_t mode = info.st_mode;
        ::close(fd);
        const QString kind = FileKindName(mode);
        throw ParameterSetError{{QStringLiteral("%1 is %2: only a regular file is read")
                                     .arg(EscapedText(fileName, 200), kind)}};
    }
    QFile file;
    // From here the QFile owns the descriptor, and the throws below close it through the
    // destructor. Until then it has to be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ParameterSetError{{QStringLiteral("cannot read %1: %2")
                                     .arg(EscapedText(fileName, 200), file.errorString())}};
    }
    if (info.st_size > kMaxParameterSetBytes)
        throw ParameterSetError{
            {QStringLiteral("%1 is larger than a parameter set can be (%2 bytes)")
                 .arg(EscapedText(fileName, 200))
                 .arg(kMaxParameterSetBytes)}};
    // Asks for one byte more than allowed, 1048577, so a file that grew after its size was taken
    // is noticed. One of exactly 1048576 bytes still passes.
    const QByteArray data = file.read(kMaxParameterSetBytes + 1);
    if (data.size() > kMaxParameterSetBytes)
        throw ParameterSetError{{QStringLiteral("%1 is larger than a parameter set can be")
                                     .arg(EscapedText(fileName, 200))}};
    return ParseParameterSet(QString::fromUtf8(data), check);
}

QString FormatParameterSet(const ParameterSet &set)
{
    // Header values come from the command line and the network: one line each.
    auto oneLine = [](QString value) {
        // A line break inside a value would start a line of its own: a path "a", break, "family:
        // QX" would add a second family line. As a space it stays within the value.
        for (QChar &c : value) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = u' ';
        }
        return value;
    };
    const ParameterList &list = ParameterList::family(set.family);
    QString text = QStringLiteral(
        "# Drive parameter set written by vsd-params: number, value, and the parameter's\n"
        "# name as a comment. \"?\" marks a parameter that could not be read. The end\n"
        "# line counts the parameters and holds a checksum of every line above it.\n");
    // Makes the reader insist on the end line; without it a cut file would pass as an old one.
    text += kFormatKey + QStringLiteral(": ") + kFormat + u'\n';
    text += kFamilyKey + QStringLiteral(": ") + oneLine(set.family) + u'\n';
    text += kPathKey + QStringLiteral(": ") + oneLine(set.path) + u'\n';
    text += kProgramIdKey + QStringLiteral(": ") + oneLine(set.programId) + u'\n';
    text += kTimeKey + QStringLiteral(": ") + oneLine(set.time) + u'\n';
    text += u'\n';
    for (const ParameterSetEntry &entry : set.entries) {
        const DriveParameter *known = list.find(entry.number);
        // The reader goes by the number and skips the name, so a number that the list does not
        // know is still written, with an empty name.
        QString line = QString::number(entry.number) + u'\t' +
                       (entry.value ? QString::number(*entry.value) : QStringLiteral("?")) +
                       QStringLiteral("\t# ") + (known ? known->label() : QString());
        if (!entry.note.isEmpty())
            line += QStringLiteral(": ") + oneLine(entry.note);
        text += line + u'\n';
    }
    // Every line above the end line, as the reader counts them (the text ends in "\n").
    BodyChecksum checksum;
    QList<QStringView> lines = QStringView(text).split(u'\n');
    // The text ends in "\n", so "a\nb\n" splits into "a", "b" and an empty piece. Hashing that
    // piece would add a line the reader does not see above the end line.
    lines.removeLast();
    for (const QStringView line : std::as_const(lines))
        checksum.addLine(line);
    // Each entry made exactly one line, so the number of entries is the count the reader will
    // find.
    return text + endLine(set.entries.size(), checksum.text()) + u'\n';
}
