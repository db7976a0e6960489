#include "KeyedListModel.h"

#include "MiniImages.h"

void KeyedListModel::removeAllColumns()
{
    if (!m_hasColumn)
        return;
    beginRemoveColumns(QModelIndex(), 0, 0);
    m_hasColumn = false;
    m_columnKey.clear();
    m_heading.clear();
    m_headingTag.clear();
    endRemoveColumns();
}

void KeyedListModel::addColumn(const QString &key, const QString &heading)
{
    removeAllColumns();
    beginInsertColumns(QModelIndex(), 0, 0);
    m_hasColumn = true;
    m_columnKey = key;
    m_heading = heading;
    endInsertColumns();
}

void KeyedListModel::removeAllRows()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int KeyedListModel::addRow(const QString &key, const QString &text, const QString &pictureKey)
{
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(Row{key, text, pictureKey});
    endInsertRows();
    return row;
}

void KeyedListModel::setPictureKey(int row, const QString &pictureKey)
{
    Row &entry = m_rows[row];
    if (entry.pictureKey == pictureKey)
        return;
    entry.pictureKey = pictureKey;
    const QModelIndex changed = index(row, 0);
    Q_EMIT dataChanged(changed, changed, {Qt::DecorationRole, ListRole::PictureKey});
}

int KeyedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int KeyedListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_hasColumn ? 0 : 1;
}

QVariant KeyedListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case Qt::DecorationRole:
        return miniImage(row.pictureKey);
    case ListRole::PictureKey:
        return row.pictureKey;
    case ListRole::RowKey:
        return row.key;
    default:
        return QVariant();
    }
}

QVariant KeyedListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section != 0 || !m_hasColumn)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_heading;
    case ListRole::ColumnKey:
        return m_columnKey;
    case ListRole::HeadingTag:
        return m_headingTag;
    default:
        return QVariant();
    }
}

bool KeyedListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                   int role)
{
    if (orientation != Qt::Horizontal || section != 0 || !m_hasColumn)
        return false;
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        m_heading = value.toString();
    else if (role == ListRole::HeadingTag)
        m_headingTag = value;
    else if (role == ListRole::ColumnKey)
        m_columnKey = value.toString();
    else
        return false;
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags KeyedListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
