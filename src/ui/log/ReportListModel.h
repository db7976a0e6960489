#pragma once

#include "ListRoles.h"

#include <QAbstractListModel>

// The part that the window's report-style lists share: at most one column, with a
// key, a heading text and a heading tag (ListRole::ColumnKey, ListRole::HeadingTag),
// and selectable rows without children. Subclasses keep the rows.
class ReportListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void removeAllColumns();
    // There is only one column: adding one replaces the one there was.
    void addColumn(const QString &key, const QString &heading = QString());
    QString columnKey() const { return m_columnKey; }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    bool m_hasColumn = false;
    QString m_columnKey;
    QString m_heading;
    QVariant m_headingTag;
};
