/*
 * Keeps log rows for Qt views as small records that point into shared character blocks. append()
 * copies a text into the last block, or into a new one when it does not fit, and text() rebuilds
 * the string from block, offset and length. data() answers views from these records. Blocks are
 * not freed singly; removeAllRows() drops them together with the rows.
 */
#include "ActivityLogModel.h"

#include "MiniImages.h"

#include <cstring>

namespace {
// Texts share blocks of this many characters; a longer text gets a block of its own.
constexpr quint32 kBlockChars = 64 * 1024;
} // namespace

ActivityLogModel::ActivityLogModel(QObject *parent)
    : ReportListModel(parent)
{
}

ActivityLogModel::~ActivityLogModel() = default;

int ActivityLogModel::append(const QString &text, Picture picture)
{
    const auto length = quint32(text.size());
    // Only the last block is filled further. With 65000 of 65536 characters used, a text of 1000
    // opens a new block and the remaining 536 stay unused.
    const bool fits = !m_blocks.empty() && m_blockUsed + length <= m_blockSizes.back();
    if (!fits) {
        const quint32 size = qMax(kBlockChars, length);
        m_blocks.push_back(std::make_unique<char16_t[]>(size));
        m_blockSizes.push_back(size);
        m_blockUsed = 0;
    }
    const auto block = quint32(m_blocks.size() - 1);
    if (length > 0)
        std::memcpy(m_blocks.back().get() + m_blockUsed, text.utf16(), length * sizeof(char16_t));

    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    // The row takes m_blockUsed as its offset, so the counter may advance only afterwards.
    m_rows.push_back(Row{block, m_blockUsed, length, picture});
    m_blockUsed += length;
    endInsertRows();
    return row;
}

QString ActivityLogModel::text(int row) const
{
    const Row &entry = m_rows.at(size_t(row));
    // This constructor copies the characters, so the string stays valid after removeAllRows(). A
    // row out of range makes at() throw.
    return QString(reinterpret_cast<const QChar *>(m_blocks[entry.block].get() + entry.offset),
                   qsizetype(entry.length));
}

ActivityLogModel::Picture ActivityLogModel::picture(int row) const
{
    return m_rows.at(size_t(row)).picture;
}

QString ActivityLogModel::pictureKey(Picture picture)
{
    switch (picture) {
    case Picture::Request:
        return QStringLiteral("REQ");
    case Picture::ResponseOK:
        return QStringLiteral("RESP_OK");
    case Picture::ResponseError:
        return QStringLiteral("RESP_ERR");
    }
    return QString();
}

void ActivityLogModel::removeAllRows()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_blocks.clear();
    m_blockSizes.clear();
    m_blockUsed = 0;
    endResetModel();
}

size_t ActivityLogModel::overheadBytes() const
{
    size_t blockChars = 0;
    for (quint32 size : m_blockSizes)
        blockChars += size;
    size_t textChars = 0;
    for (const Row &row : m_rows)
        textChars += row.length;
    // Unused block space counts as overhead: characters allocated minus characters in rows.
    return sizeof(*this) + m_rows.capacity() * sizeof(Row) +
           m_blocks.capacity() * sizeof(m_blocks[0]) + m_blockSizes.capacity() * sizeof(quint32) +
           (blockChars - textChars) * sizeof(char16_t);
}

int ActivityLogModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, as in every flat list model.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ActivityLogModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes, so text() and picture() get an existing row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return text(index.row());
    case Qt::DecorationRole:
        return miniImage(pictureKey(picture(index.row())));
    case ListRole::PictureKey:
        return pictureKey(picture(index.row()));
    default:
        return QVariant();
    }
}
