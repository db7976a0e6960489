#include "Prompt.h"
#include "WalkDir.h"
#include "XifProgramId.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

// Any bytes as an XIF file below an import folder: the plug-in reads the program id
// as a plain model of the format says (line 4, or 5 when 4 is blank; lines end at
// LF, CR LF or a lone CR; the first 23 characters, as Latin-1), and the search finds
// the file exactly when that id is the one asked for.
namespace {

std::unique_ptr<QTemporaryDir> folder;
std::unique_ptr<ScriptedPrompt> prompt;

// The program-id line as the format describes it, or nothing when the file is too short.
bool modelIdLine(const QByteArray &bytes, QString &line)
{
    QList<QByteArray> lines;
    QByteArray current;
    bool started = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.append(current);
            current.clear();
            started = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            continue;
        }
        current.append(c);
        started = true;
    }
    if (started)
        lines.append(current);
    auto blank = [](const QByteArray &text) { return text.count(' ') == text.size(); };
    qsizetype index = 3;
    if (lines.size() > 3 && blank(lines[3]))
        index = 4;
    if (lines.size() <= index)
        return false;
    line = QString::fromLatin1(lines[index].left(23));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every input is a file write and a folder walk: memory-backed storage where there is one.
    const QString shm = QStringLiteral("/dev/shm");
    folder = QFileInfo(shm).isWritable()
                 ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/vsd-xif-fuzz-XXXXXX"))
                 : std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        std::abort();
    prompt = std::make_unique<ScriptedPrompt>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = QDir(folder->path()).filePath(QStringLiteral("model.xif"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
    }
    prompt->messages.clear();

    const QString id = GetProgramIdFromXIF(path);
    QString line;
    if (modelIdLine(bytes, line)) {
        if (id != ProgramIdFromXifLine(line) || !prompt->messages.isEmpty())
            std::abort();
    } else if (!id.isEmpty() || prompt->messages.size() != 1) {
        // A file without its program-id line says so in a box and gives no id.
        std::abort();
    }
    const bool hexForm = !line.isEmpty() && line.at(0).unicode() >= u'8';
    if (!id.isEmpty() && !hexForm && id.size() != 16)
        std::abort();
    if (id.size() > 16)
        std::abort();

    // The search asks with the upper-case form of the id, so it finds the file exactly
    // when the id has no lower-case letter (a file without an id has the empty one).
    QString asked = id;
    const QString found = FindXifByProgramId(folder->path() + u'/', asked);
    if ((id == id.toUpper()) != (found == path) || (found != path && !found.isEmpty()))
        std::abort();
    return 0;
}
