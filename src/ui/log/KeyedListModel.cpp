/*
 * Keeps the rows of a one-column list and answers by role what a view asks about them. Rows are
 * appended one at a time or cleared together, and each change is announced through the model's
 * signals so that attached views stay in step. A row holds only its picture's key; data() turns it
 * into an icon when the decoration is asked for.
 */
#include "KeyedListModel.h"

#include "MiniImages.h"

void KeyedListModel::removeAllRows()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int KeyedListModel::addRow(const QString &key, const QString &text, const QString &pictureKey)
{
    // The count before the append is the new row's number (0 for the first), and beginInsertRows()
    // must hear it before the list grows.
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
    // One key feeds all three roles, so each is named here; a role left out could stay stale in a
    // view.
    Q_EMIT dataChanged(changed, changed,
                       {Qt::DecorationRole, ListRole::PictureKey, Qt::AccessibleDescriptionRole});
}

int KeyedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KeyedListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // A name longer than the list is wide is read whole in its tip.
    case Qt::ToolTipRole:
        return row.text;
    case Qt::DecorationRole:
        return miniImage(row.pictureKey);
    case ListRole::PictureKey:
    // The picture is the row's state (a lit or dark LED): assistive technology reads
    // its key.
    case Qt::AccessibleDescriptionRole:
        return row.pictureKey;
    case ListRole::RowKey:
        return row.key;
    default:
        return QVariant();
    }
}
