#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>

// The rows of a parameter table that the search box, the group list and the switches
// let through. Search: every word typed must match, either the start of the number or a
// part of a word of the name, case ignored ("max freq", "20", "motor").
class ParameterFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setSearch(const QString &text);
    // -1 for every group, else the hundred (2: parameters 200 to 299).
    void setGroup(int group);
    void setChangedOnly(bool on);
    void setDifferencesOnly(bool on);

    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QStringList m_words;
    int m_group = -1;
    bool m_changedOnly = false;
    bool m_differencesOnly = false;
};
