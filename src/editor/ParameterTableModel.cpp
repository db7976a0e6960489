/*
 * Holds what is known of each parameter, in the order of the parameter list, and turns it into
 * cell texts, colours and roles for views and filters. The map from number to row is built once,
 * so calls by parameter number find their row directly, and those that change a row ignore an
 * unknown number. Typed values leave through editRequested() and come back, if at all, through
 * setValue() or setState(). Changes are announced with dataChanged() and then countsChanged(), on
 * which a display of the totals can recount.
 */
#include "ParameterTableModel.h"

#include <algorithm>

#include <QBrush>
#include <QColor>

QString AccessName(DriveParameter::Access access)
{
    switch (access) {
    case DriveParameter::Access::ReadWrite:
        return QStringLiteral("read/write");
    case DriveParameter::Access::ReadOnly:
        return QStringLiteral("read-only");
    case DriveParameter::Access::Command:
        return QStringLiteral("command");
    }
    return QString();
}

ParameterTableModel::ParameterTableModel(const ParameterList &list, QObject *parent)
    : QAbstractTableModel(parent)
    , m_list(list)
{
    // A row of m_data stands at the same index as its parameter in the list; parameterAt() relies
    // on that pairing, so m_data must not be sorted or resized on its own.
    m_data.resize(m_list.size());
    for (qsizetype row = 0; row < m_list.size(); ++row)
        m_rows.insert(m_list.parameters().at(row).number, int(row));
}

int ParameterTableModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children; a count for a valid parent would make it look like a tree.
    return parent.isValid() ? 0 : int(m_data.size());
}

int ParameterTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ParameterTableModel::valueText(int row) const
{
    const Row &r = m_data.at(row);
    return r.value ? QString::number(*r.value) : QStringLiteral("?");
}

QString ParameterTableModel::stateText(int row) const
{
    const Row &r = m_data.at(row);
    QString text;
    switch (r.state) {
    case RowState::NotRead:
        text = QStringLiteral("not read");
        break;
    case RowState::Waiting:
        text = QStringLiteral("waiting");
        break;
    case RowState::Reading:
        text = QStringLiteral("reading");
        break;
    case RowState::Read:
        text = QStringLiteral("read");
        break;
    case RowState::Failed:
        text = QStringLiteral("no value");
        break;
    case RowState::Confirmed:
        text = QStringLiteral("confirmed");
        break;
    case RowState::NotTaken:
        text = QStringLiteral("not taken");
        break;
    case RowState::Unproven:
        text = QStringLiteral("not proven");
        break;
    case RowState::Stale:
        text = QStringLiteral("changed by another program");
        break;
    }
    // A failed read with the note "no answer" shows as "no value: no answer".
    if (!r.note.isEmpty())
        text += QStringLiteral(": ") + r.note;
    return text;
}

// Tells three cases without a number apart: empty while no comparison is open, "not in it" for a
// parameter the other side does not name, and "?" for one it names without a value.
QString ParameterTableModel::comparedText(int row) const
{
    const Row &r = m_data.at(row);
    if (!hasComparison())
        return QString();
    if (!r.inComparison)
        return QStringLiteral("not in it");
    return r.compared ? QString::number(*r.compared) : QStringLiteral("?");
}

QVariant ParameterTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_data.size())
        return {};
    const int row = index.row();
    const DriveParameter &p = parameterAt(row);
    // The model's own four roles answer for the row whatever the column, so a filter may ask any
    // cell of it.
    switch (role) {
    case ParameterNumberRole:
        return p.number;
    case ChangedRole:
        return isChanged(row);
    case DiffersRole:
        return differs(row);
    case GroupRole:
        // Integer division: 201 gives 2, 2015 gives 20.
        return p.number / 100;
    case Qt::TextAlignmentRole:
        if (index.column() == Number || index.column() == Value || index.column() == Default ||
            index.column() == Compared)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::BackgroundRole:
        if (differs(row))
            return QBrush(QColor(255, 226, 160));
        return {};
    case Qt::ToolTipRole:
        return stateText(row);
    case Qt::EditRole:
        // An unknown value opens as an empty editor, not with the "?" shown in the cell, which
        // would have to be deleted before typing. Other columns fall through and give their
        // display text.
        if (index.column() == Value)
            return m_data.at(row).value ? QVariant(QString::number(*m_data.at(row).value))
                                        : QVariant(QString());
        [[fallthrough]];
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        break;
    default:
        return {};
    }
    const bool spoken = role == Qt::AccessibleTextRole;
    switch (index.column()) {
    case Number:
        return QString::number(p.number);
    case Name:
        return p.name;
    case Value:
        // A screen reader hears what the value is worth, not only its digits.
        if (spoken)
            return QString(
                valueText(row) + QStringLiteral(", ") + stateText(row) +
                (isChanged(row) ? QStringLiteral(", changed from the default") : QString()));
        return valueText(row);
    case Unit:
        // A unit of "-" means the parameter has none.
        return p.unit == u'-' ? QString() : p.unit;
    case Range:
        return QString(QString::number(p.minimum) + QStringLiteral(" … ") +
                       QString::number(p.maximum));
    case Default:
        return QString::number(p.defaultValue);
    case Access:
        return AccessName(p.access);
    case State:
        return stateText(row);
    case Compared:
        if (spoken && hasComparison())
            return QString(comparedText(row) +
                           (differs(row) ? QStringLiteral(", differs") : QStringLiteral(", same")));
        return comparedText(row);
    default:
        return {};
    }
}

QVariant ParameterTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Number:
        return QStringLiteral("No.");
    case Name:
        return QStringLiteral("Name");
    case Value:
        return QStringLiteral("Value");
    case Unit:
        return QStringLiteral("Unit");
    case Range:
        return QStringLiteral("Range");
    case Default:
        return QStringLiteral("Default");
    case Access:
        return QStringLiteral("Access");
    case State:
        return QStringLiteral("State");
    case Compared:
        // This text changes with the source, which is why setComparison() announces the header
        // too.
        return m_source.isEmpty() ? QStringLiteral("Compared") : m_source;
    default:
        return {};
    }
}

Qt::ItemFlags ParameterTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Every value cell opens for typing, so that typing into a read-only one is answered
    // with why it is refused rather than with silence.
    if (index.isValid() && index.column() == Value)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool ParameterTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != Value || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    // The editor closed without a change: nothing to ask.
    if (m_data.at(index.row()).value &&
        text.trimmed() == QString::number(*m_data.at(index.row()).value))
        return false;
    // The cell is left as it was, and false says so: a new value appears when setValue() is called
    // for it, after whoever listens has dealt with the request.
    Q_EMIT editRequested(parameterAt(index.row()).number, text);
    return false;
}

std::optional<qint32> ParameterTableModel::value(int number) const
{
    // An unknown number and an unknown value look alike to the caller: both give nullopt.
    const int row = rowOf(number);
    return row < 0 ? std::nullopt : m_data.at(row).value;
}

ParameterTableModel::RowState ParameterTableModel::state(int number) const
{
    const int row = rowOf(number);
    return row < 0 ? RowState::NotRead : m_data.at(row).state;
}

QString ParameterTableModel::note(int number) const
{
    const int row = rowOf(number);
    return row < 0 ? QString() : m_data.at(row).note;
}

void ParameterTableModel::rowChanged(int row)
{
    // The whole row is announced, not the value cell alone, since a new value can also change the
    // state text, the tooltip and the background that marks a difference.
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    Q_EMIT countsChanged();
}

void ParameterTableModel::setState(int number, RowState state, const QString &note)
{
    const int row = rowOf(number);
    if (row < 0)
        return;
    Row &r = m_data[row];
    r.state = state;
    // Replaced even when empty, so that the reason for an earlier failure does not stay beside a
    // new state.
    r.note = note;
    // A row that gave no value shows it has none: an older value would pass for the
    // drive's.
    if (state == RowState::Failed || state == RowState::Unproven)
        r.value.reset();
    rowChanged(row);
}

void ParameterTableModel::setValue(int number, qint32 value, RowState state, const QString &note)
{
    const int row = rowOf(number);
    if (row < 0)
        return;
    Row &r = m_data[row];
    r.value = value;
    r.state = state;
    r.note = note;
    rowChanged(row);
}

// An open comparison stays open; this side alone is forgotten, so differs() is false for a row
// until its value comes again.
void ParameterTableModel::clearValues(const QString &note)
{
    for (Row &r : m_data) {
        r.value.reset();
        r.state = RowState::NotRead;
        r.note = note;
    }
    // An empty table has no last row: index() would be asked for row -1.
    if (!m_data.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_data.size()) - 1, ColumnCount - 1));
    Q_EMIT countsChanged();
}

void ParameterTableModel::setComparison(const QString &source,
                                        const QHash<int, std::optional<qint32>> &values)
{
    // hasComparison() is just a test for a non-empty source, so an empty one closes the
    // comparison, which is how clearComparison() works.
    m_source = source;
    for (qsizetype row = 0; row < m_data.size(); ++row) {
        // The hash holds optionals, so a number can be missing, present without a value or present
        // with one; inComparison keeps the first two apart for comparedText().
        const auto it = values.constFind(parameterAt(int(row)).number);
        m_data[row].inComparison = it != values.cend();
        m_data[row].compared = it != values.cend() ? *it : std::nullopt;
    }
    Q_EMIT headerDataChanged(Qt::Horizontal, Compared, Compared);
    if (!m_data.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_data.size()) - 1, ColumnCount - 1));
    Q_EMIT countsChanged();
}

void ParameterTableModel::setCompared(int number, std::optional<qint32> value)
{
    const int row = rowOf(number);
    // A value that arrives after the comparison was closed is dropped, or it would leave data
    // behind a closed column.
    if (row < 0 || !hasComparison())
        return;
    m_data[row].inComparison = true;
    m_data[row].compared = value;
    rowChanged(row);
}

void ParameterTableModel::clearComparison()
{
    setComparison(QString(), {});
}

std::optional<qint32> ParameterTableModel::compared(int number) const
{
    const int row = rowOf(number);
    return row < 0 ? std::nullopt : m_data.at(row).compared;
}

// An unknown value does not count as changed; unknownCount() covers those rows. With a default of
// 500, a value of 500 gives false and 400 gives true.
bool ParameterTableModel::isChanged(int row) const
{
    const Row &r = m_data.at(row);
    return r.value && *r.value != parameterAt(row).defaultValue;
}

// Needs a known value on both sides: 50 against 60 is a difference, 50 against "?" is not.
bool ParameterTableModel::differs(int row) const
{
    const Row &r = m_data.at(row);
    return hasComparison() && r.value && r.compared && *r.value != *r.compared;
}

int ParameterTableModel::changedCount() const
{
    int count = 0;
    for (int row = 0; row < m_data.size(); ++row)
        count += isChanged(row) ? 1 : 0;
    return count;
}

int ParameterTableModel::unknownCount() const
{
    return int(std::count_if(m_data.cbegin(), m_data.cend(),
                             [](const Row &row) { return !row.value.has_value(); }));
}

int ParameterTableModel::differenceCount() const
{
    int count = 0;
    for (int row = 0; row < m_data.size(); ++row)
        count += differs(row) ? 1 : 0;
    return count;
}
