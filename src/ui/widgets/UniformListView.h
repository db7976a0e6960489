#pragma once

#include <QListView>

// A one-column list view whose rows all have the same height. It lays out nothing: a
// row's place follows from its number, so inserting, scrolling to and selecting a row
// cost the same at row ten as at row ten million, and the view keeps nothing per row.
// It is a full item view (keyboard, mouse and selection of QAbstractItemView, the
// item-view accessibility), drawing with the item delegate. There is no heading row;
// the column has a fixed width (the viewport's width when none is set), and texts
// longer than the column are cut off with an ellipsis.
//
// It derives from QListView only to be a list to accessibility tools; every part of
// QListView that lays items out is replaced here, and QListView's own layout never
// runs.
class UniformListView : public QListView
{
    Q_OBJECT

public:
    explicit UniformListView(QWidget *parent = nullptr);

    // Width of the one column in pixels; 0 follows the viewport.
    void setColumnWidth(int pixels);
    int columnWidth() const;
    int rowHeight() const { return m_rowHeight; }
    // The first row shown at the top.
    int firstVisibleRow() const;
    // Rows that fit completely into the viewport (at least 1).
    int fullyVisibleRows() const;
    bool isRowVisible(int row) const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void setModel(QAbstractItemModel *model) override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int rowCount() const;
    void updateRowHeight();
    // Scroll bar ranges from the row count and the viewport; nothing else.
    void updateScrollRanges();
    int lastFirstRow() const;
    void setFirstRow(int row);
    // The scroll bars follow the view's own position at the next turn of the event
    // loop: changing their range posts an event each time, which rows added one by
    // one would otherwise pay for every row.
    void scheduleScrollBarSync();
    void syncScrollBars();

    int m_rowHeight = 18;
    int m_columnWidth = 0;
    int m_firstRow = 0;
    bool m_syncPosted = false;
    bool m_syncing = false;
};
