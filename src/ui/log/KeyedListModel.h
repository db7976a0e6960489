#pragma once

#include "ReportListModel.h"

#include <QList>

// A short report-style list of one column: each row has a key, a text and a picture
// key into the window's picture list. The status-bit lists use it (16 rows each).
class KeyedListModel : public ReportListModel
{
    Q_OBJECT

public:
    using ReportListModel::ReportListModel;

    void removeAllRows();
    // Appends a row; returns its number.
    int addRow(const QString &key, const QString &text, const QString &pictureKey);
    QString rowKey(int row) const { return m_rows.at(row).key; }
    QString text(int row) const { return m_rows.at(row).text; }
    QString pictureKey(int row) const { return m_rows.at(row).pictureKey; }
    void setPictureKey(int row, const QString &pictureKey);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        QString key;
        QString text;
        QString pictureKey;
    };
    QList<Row> m_rows;
};
