// The XIF search of the template import over a large import tree, against `find`
// listing the same tree and `head` reading the first five lines of each XIF: the
// plug-in's own walk must not be slower than those standard tools doing the least
// the search has to do.
//
// Usage: bench_xifsearch [--files N] [--xifs N] [--rounds N] [--keep DIR]
//   The tree has N files in all (100,000 by default), of which --xifs are XIF files
//   (1,000); one of them carries the program id searched for, in the folder that the
//   search reaches last, one level deeper than any other file.

#include "BenchFigure.h"
#include "Prompt.h"
#include "WalkDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <dirent.h>

#include <algorithm>
#include <vector>

namespace {

const QString kWanted = QStringLiteral("8000083C0A040404");

QByteArray xifText(int number, bool wanted)
{
    const QByteArray id = wanted ? QByteArray("80:00:08:3C:0A:04:04:04")
                                 : QStringLiteral("80:00:08:%1:%2:04:01:02")
                                       .arg(number / 256 % 256, 2, 16, QLatin1Char('0'))
                                       .arg(number % 256, 2, 16, QLatin1Char('0'))
                                       .toUpper()
                                       .toLatin1();
    return "File: model" + QByteArray::number(number) + ".XIF\nA drive model\nheader\n" + id +
           " 2 64 1 0 5 0\n\nfamily RZT\nblock VSD\nnv nviStartStop input UNVT_state_text\n";
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Folders in the order a depth-first walk in directory order meets them: the last
// one is where the search ends.
QString lastFolderInWalkOrder(const QString &top)
{
    QString last = top;
    std::vector<QString> stack{top};
    while (!stack.empty()) {
        const QString folder = stack.back();
        stack.pop_back();
        last = folder;
        std::vector<QString> subfolders;
        if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
            while (const dirent *entry = ::readdir(dir)) {
                if (entry->d_name[0] != '.' && entry->d_type == DT_DIR)
                    subfolders.push_back(folder + u'/' + QFile::decodeName(entry->d_name));
            }
            ::closedir(dir);
        }
        // The first subfolder is entered first, so it goes on the stack last.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            stack.push_back(*it);
    }
    return last;
}

// 10 x 10 x 10 folders, the files spread evenly over the 1,000 leaves; one XIF in
// every (files / xifs)-th file.
void buildTree(const QString &top, int files, int xifs)
{
    const int leaves = 1000;
    const int perLeaf = (files - 1 + leaves - 1) / leaves;
    const int xifEvery = std::max(1, (files - 1) / std::max(1, xifs - 1));
    int made = 0;
    int xifsMade = 0;
    for (int leaf = 0; leaf < leaves && made < files - 1; ++leaf) {
        const QString folder = QStringLiteral("%1/area%2/line%3/cell%4")
                                   .arg(top)
                                   .arg(leaf / 100)
                                   .arg(leaf / 10 % 10)
                                   .arg(leaf % 10);
        QDir().mkpath(folder);
        for (int i = 0; i < perLeaf && made < files - 1; ++i, ++made) {
            if (made % xifEvery == 0 && xifsMade < xifs - 1) {
                writeFile(QStringLiteral("%1/model%2.XIF").arg(folder).arg(made),
                          xifText(xifsMade++, false));
            } else {
                writeFile(QStringLiteral("%1/data%2.txt").arg(folder).arg(made),
                          QByteArray("a data file of the import tree\n"));
            }
        }
    }
    const QString deepest = lastFolderInWalkOrder(top) + QStringLiteral("/deeper");
    QDir().mkpath(deepest);
    writeFile(deepest + QStringLiteral("/wanted.XIF"), xifText(xifsMade, true));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    int files = 100000;
    int xifs = 1000;
    int rounds = 5;
    QString keep;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--files"))
            files = std::max(2, args[i + 1].toInt());
        else if (args[i] == QStringLiteral("--xifs"))
            xifs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QStringLiteral("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QStringLiteral("--keep"))
            keep = args[i + 1];
    }
    QTextStream out(stdout);
    ScriptedPrompt quiet; // a damaged file must not wait for a click here

    QTemporaryDir temporary;
    const QString top = keep.isEmpty() ? temporary.path() + QStringLiteral("/import") : keep;
    QElapsedTimer timer;
    timer.start();
    if (!QDir(top).exists() || keep.isEmpty()) {
        QDir().mkpath(top);
        buildTree(top, files, xifs);
    }
    out << "Tree: " << files << " files, " << xifs << " XIF files, below " << top << " (built in "
        << timer.elapsed() << " ms)\n";
    out.flush();

    auto search = [&] {
        QString id = kWanted;
        const QString found = FindXifByProgramId(top + u'/', id);
        if (!found.endsWith(QStringLiteral("/deeper/wanted.XIF")))
            qFatal("the search found \"%s\"", qPrintable(found));
    };
    // find lists every file of the tree and hands each XIF to head for five lines.
    auto baseline = [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("find"),
                      {top, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-print"),
                       QStringLiteral("-iname"), QStringLiteral("*.xif"), QStringLiteral("-exec"),
                       QStringLiteral("head"), QStringLiteral("-q"), QStringLiteral("-n"),
                       QStringLiteral("5"), QStringLiteral("{}"), QStringLiteral("+")});
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            qFatal("find failed");
    };
    // Warm the page cache for both alike.
    search();
    baseline();

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        search();
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        baseline();
        theirs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double oursMs = bench::median(ours);
    const double theirsMs = bench::median(theirs);
    out << "XIF search (median of " << rounds << "): " << QString::number(oursMs, 'f', 1) << " ms\n"
        << "find + head (median of " << rounds << "): " << QString::number(theirsMs, 'f', 1)
        << " ms\n"
        << "Ratio search / baseline: " << QString::number(oursMs / theirsMs, 'f', 2)
        << " (goal: at most 1)\n";
    out.flush();
    return bench::reportFigure(QStringLiteral("XIF search, %L1 files, %L2 XIF (vs find + head)")
                                   .arg(files)
                                   .arg(xifs),
                               oursMs, theirsMs, QStringLiteral("ms"), {1, true})
               ? 0
               : 1;
}
