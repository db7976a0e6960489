/*
 * Holds the single optional column of a list model together with its heading. m_hasColumn decides
 * everything: while it is false the column count is 0 and heading reads and writes are refused.
 * addColumn() first goes through removeAllColumns(), so the old heading tag is lost and has to be
 * set again with setHeaderData() afterwards.
 */
#include "ReportListModel.h"

void ReportListModel::removeAllColumns()
{
    // With no column there is nothing to announce; views would otherwise be told of a removal that
    // did not happen.
    if (!m_hasColumn)
        return;
    beginRemoveColumns(QModelIndex(), 0, 0);
    m_hasColumn = false;
    m_columnKey.clear();
    m_heading.clear();
    m_headingTag.clear();
    endRemoveColumns();
}

void ReportListModel::addColumn(const QString &key, const QString &heading)
{
    removeAllColumns();
    beginInsertColumns(QModelIndex(), 0, 0);
    m_hasColumn = true;
    m_columnKey = key;
    m_heading = heading;
    endInsertColumns();
}

int ReportListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_hasColumn ? 0 : 1;
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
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

bool ReportListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                    int role)
{
    if (orientation != Qt::Horizontal || section != 0 || !m_hasColumn)
        return false;
    // EditRole is the default role of this call, so a caller who names no role sets the heading
    // text.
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

Qt::ItemFlags ReportListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
