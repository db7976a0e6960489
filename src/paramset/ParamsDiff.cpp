/*
 * Compares two parameter sets, file against file or file against drive, and prints a table of what
 * differs. Both commands read their two sides, check that the families go together, and end in the
 * same comparison and the same printing. For a drive, only the parameters that the comparison will
 * look at are read, so the choice made when reading and the choice made when comparing must stay
 * alike. A network run uses the reading and the comparison too, but words its own result.
 */
#include "ParamsDiff.h"

#include "ParameterList.h"

#include <QFileInfo>
#include <QTextStream>

QString DiffCommand::shown(const ParameterSetEntry *entry)
{
    // "-" means the set has no entry for the parameter; "?" means it has one without a value.
    if (!entry)
        return QStringLiteral("-");
    return entry->value ? QString::number(*entry->value) : QStringLiteral("?");
}

// Rows of the parameters that differ; a parameter that is missing or unreadable
// on either side differs (nothing can be said to match).
QList<DiffCommand::DiffRow> DiffCommand::differences(const ParameterSet &left,
                                                     const ParameterSet &right) const
{
    const ParameterList &leftList = ParameterList::family(left.family);
    const ParameterList &rightList = ParameterList::family(right.family);
    QList<DiffRow> rows;
    // Goes by the right side's list, so rows come in its order and point to its parameters. With a
    // file and a drive, the drive is the right side.
    for (const DriveParameter &parameter : rightList.parameters()) {
        if (!m_run.compared(parameter))
            continue;
        const bool sameFamily = left.family == right.family;
        // Across families a parameter counts only if the left family has a counterpart. Both sets
        // are then searched under the same number.
        if (!sameFamily && !m_run.counterpart(rightList, leftList, parameter.number))
            continue;
        const ParameterSetEntry *a = left.find(parameter.number);
        const ParameterSetEntry *b = right.find(parameter.number);
        // Two values are needed for a match: "?" against "?" is still a row, while 50 against 50
        // is none.
        const bool same = a && b && a->value && b->value && *a->value == *b->value;
        if (!same)
            rows.append({&parameter, shown(a), shown(b)});
    }
    return rows;
}

int DiffCommand::printDifferences(const QList<DiffRow> &rows, const QString &leftName,
                                  const QString &rightName)
{
    QTextStream &out = m_run.console.out();
    // Only an empty table gives Done; a difference ends in NotProven, so a script can tell the two
    // by the exit code.
    if (rows.isEmpty()) {
        out << "No differences.\n";
        return ParamsExit::Done;
    }
    const int nameWidth = 44;
    // At least 12 wide, else two more than the longer name: a name of 20 characters gives 22.
    const int valueWidth = qMax<int>(12, int(qMax(leftName.size(), rightName.size())) + 2);
    out << QStringLiteral("parameter").leftJustified(11)
        << QStringLiteral("name").leftJustified(nameWidth) << leftName.leftJustified(valueWidth)
        << rightName << '\n';
    // Labels are cut to 42 characters in a column of 44, so two spaces always part the name from
    // the value.
    for (const DiffRow &row : rows)
        out << QString::number(row.parameter->number).leftJustified(11)
            << row.parameter->label().left(nameWidth - 2).leftJustified(nameWidth)
            << row.left.leftJustified(valueWidth) << row.right << '\n';
    out << rows.size() << (rows.size() == 1 ? " parameter differs.\n" : " parameters differ.\n");
    return ParamsExit::NotProven;
}

int DiffCommand::diffFiles(const QString &leftFile, const QString &rightFile)
{
    const ParameterSet left = m_run.readFile(leftFile);
    const ParameterSet right = m_run.readFile(rightFile);
    m_run.checkFamily(left, leftFile, right.family, EscapedText(rightFile, 200));
    return printDifferences(differences(left, right),
                            EscapedText(QFileInfo(leftFile).fileName(), 40),
                            EscapedText(QFileInfo(rightFile).fileName(), 40));
}

int DiffCommand::diffDrive(const QString &network, const QString &path, const QString &fileName)
{
    // The file comes first, so one that cannot be read costs no connection to the drive.
    const ParameterSet file = m_run.readFile(fileName);
    std::unique_ptr<DriveSession> drive = m_run.openDrive(network, path);
    m_run.checkFamily(file, fileName, drive->link().family(), QStringLiteral("the drive"));
    m_run.checkSameDrive(file, fileName, *drive, false);
    ParameterSet onDrive;
    // After a restart the drive is read anew as a whole, so the comparison never mixes values from
    // both sides of it.
    for (int round = 1;; ++round) {
        onDrive = m_run.wait<ParameterSet>(
            [&](auto done) { readComparedAsync(*drive, file, QString(), true, done); });
        if (!m_run.repeatAfterRestart(*drive, round, QStringLiteral("reading it again")))
            break;
    }
    m_run.console.clearProgress();
    m_run.reportStopped(*drive);
    return printDifferences(differences(file, onDrive),
                            EscapedText(QFileInfo(fileName).fileName(), 40),
                            QStringLiteral("drive"));
}

// The compared parameters of the drive, as a set of its family.
void DiffCommand::readComparedAsync(DriveSession &drive, const ParameterSet &file,
                                    const QString &prefix, bool showProgress,
                                    std::function<void(ParameterSet)> done)
{
    const ParameterList &list = ParameterList::family(drive.link().family());
    const ParameterList &fileList = ParameterList::family(file.family);
    QList<const DriveParameter *> wanted;
    for (const DriveParameter &parameter : list.parameters()) {
        // The same choice as in differences(), with the drive as the right side. A parameter left
        // out only here would show there as "-" for the drive.
        if (m_run.compared(parameter) && (file.family == drive.link().family() ||
                                          m_run.counterpart(list, fileList, parameter.number)))
            wanted.append(&parameter);
    }
    // The count of unread values is dropped, since differences() finds entries without a value by
    // itself.
    m_run.readParameters(drive, wanted, prefix, showProgress,
                         [done = std::move(done)](ParameterSet set, int) { done(std::move(set)); });
}
