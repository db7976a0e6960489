#pragma once

#include "ReportListModel.h"

#include <memory>
#include <vector>

// The rows of the activity log: each one a text and one of three pictures, newest
// last. Built to hold any number of rows: texts are packed into large shared blocks
// and a row adds 16 bytes of bookkeeping (plus the vector's spare capacity) to its
// text. Rows are only appended; the whole log is emptied when the window loads.
//
// The one column has a key ("LOG" once prepared), a heading text and a heading tag
// (ListRole::HeadingTag), like the columns of the window's other lists. Rows answer
// ListRole::PictureKey with "REQ", "RESP_OK" or "RESP_ERR".
class ActivityLogModel : public ReportListModel
{
    Q_OBJECT

public:
    enum class Picture : quint8 { Request, ResponseOK, ResponseError };

    explicit ActivityLogModel(QObject *parent = nullptr);
    ~ActivityLogModel() override;

    // Appends a row; returns its number.
    int append(const QString &text, Picture picture);
    QString text(int row) const;
    Picture picture(int row) const;
    static QString pictureKey(Picture picture);

    // Removes every row.
    void removeAllRows();

    // Bytes held for bookkeeping beyond the texts' own characters (for measuring).
    size_t overheadBytes() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        quint32 block;
        quint32 offset;
        quint32 length;
        Picture picture;
    };
    static_assert(sizeof(Row) == 16);

    std::vector<Row> m_rows;
    // Blocks of UTF-16 text; each row's text lies whole within one block.
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    std::vector<quint32> m_blockSizes;
    quint32 m_blockUsed = 0;
};
