/*
 * Narrows a parameter table to the rows that pass the group, both switches and the search words
 * together. A setter refilters only when its setting really changes, and filterAcceptsRow() then
 * reads what it needs through the roles and columns of ParameterTableModel, which the source model
 * must therefore provide.
 */
#include "ParameterFilter.h"

#include "ParameterTableModel.h"

void ParameterFilter::setSearch(const QString &text)
{
    // simplified() leaves single spaces, so text typed with stray blanks gives the same words and
    // no new filtering.
    const QStringList words = text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words == m_words)
        return;
    m_words = words;
    invalidateRowsFilter();
}

void ParameterFilter::setGroup(int group)
{
    if (group == m_group)
        return;
    m_group = group;
    invalidateRowsFilter();
}

void ParameterFilter::setChangedOnly(bool on)
{
    if (on == m_changedOnly)
        return;
    m_changedOnly = on;
    invalidateRowsFilter();
}

void ParameterFilter::setDifferencesOnly(bool on)
{
    if (on == m_differencesOnly)
        return;
    m_differencesOnly = on;
    invalidateRowsFilter();
}

bool ParameterFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *model = sourceModel();
    const QModelIndex number = model->index(sourceRow, ParameterTableModel::Number, sourceParent);
    if (m_group >= 0 && number.data(ParameterTableModel::GroupRole).toInt() != m_group)
        return false;
    if (m_changedOnly && !number.data(ParameterTableModel::ChangedRole).toBool())
        return false;
    if (m_differencesOnly && !number.data(ParameterTableModel::DiffersRole).toBool())
        return false;
    if (m_words.isEmpty())
        return true;
    const QString digits = number.data(Qt::DisplayRole).toString();
    const QString name =
        model->index(sourceRow, ParameterTableModel::Name, sourceParent).data().toString();
    for (const QString &word : m_words) {
        // "20" lets 201 and 2010 through but not 120, unless its name holds "20".
        if (!digits.startsWith(word) && !name.contains(word, Qt::CaseInsensitive))
            return false;
    }
    return true;
}
