/*
 * Shows a model as rows of one height and finds their places by arithmetic on `m_firstRow`, the
 * row at the top. That field is the real scroll position: setFirstRow changes it at once and a
 * queued syncScrollBars brings the bars into line later, while a bar moved by the user feeds it
 * back through scrollContentsBy. updateGeometries lowers it when the model or the viewport leaves
 * fewer rows to scroll. Painting, hit testing and selection divide pixels by `m_rowHeight`, which
 * must therefore stay above zero.
 */
#include "UniformListView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

UniformListView::UniformListView(QWidget *parent)
    : QListView(parent)
{
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);
    setIconSize(QSize(16, 16));
    setEditTriggers(NoEditTriggers);
    // Comes after setIconSize, because the row height is derived from the icon size.
    updateRowHeight();
}

void UniformListView::setModel(QAbstractItemModel *model)
{
    QAbstractItemView::setModel(model);
    // The first row may lie past the end of the new model; this lowers it and sets the scroll
    // ranges for the new row count.
    updateGeometries();
}

void UniformListView::doItemsLayout()
{
    // Nothing to lay out: skip QListView's pass over every row.
    QAbstractItemView::doItemsLayout();
}

void UniformListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QList<int> &roles)
{
    // A row's place does not depend on its content, so changed data calls for no new layout and
    // QListView's own handling is passed over.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void UniformListView::setColumnWidth(int pixels)
{
    m_columnWidth = qMax(0, pixels);
    updateGeometries();
    viewport()->update();
}

int UniformListView::columnWidth() const
{
    return m_columnWidth > 0 ? m_columnWidth : viewport()->width();
}

int UniformListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

void UniformListView::updateRowHeight()
{
    const int text = fontMetrics().height();
    // With 16-pixel icons and a font 15 pixels high, this gives 16 + 3 = 19.
    m_rowHeight = qMax(text, iconSize().height()) + 3;
}

int UniformListView::firstVisibleRow() const
{
    return m_firstRow;
}

int UniformListView::lastFirstRow() const
{
    // With 100 rows of which 10 fit, the last first row is 90, so the view never scrolls past its
    // end; when all rows fit it is 0.
    return qMax(0, rowCount() - fullyVisibleRows());
}

void UniformListView::setFirstRow(int row)
{
    // Callers may pass a row out of range, as scrollTo does near both ends; it is clamped here.
    row = qBound(0, row, lastFirstRow());
    if (row == m_firstRow)
        return;
    m_firstRow = row;
    viewport()->update();
    scheduleScrollBarSync();
}

void UniformListView::scheduleScrollBarSync()
{
    // Many changes within one turn of the event loop share a single queued call; syncScrollBars
    // clears the flag so that the next change can post again.
    if (m_syncPosted)
        return;
    m_syncPosted = true;
    QMetaObject::invokeMethod(this, &UniformListView::syncScrollBars, Qt::QueuedConnection);
}

void UniformListView::syncScrollBars()
{
    m_syncPosted = false;
    // Changing a range or value can call scrollContentsBy, which would overwrite `m_firstRow` with
    // the bar's old or clamped value; the flag stops that.
    m_syncing = true;
    updateScrollRanges();
    // Must follow the new range, since a scroll bar clamps its value: after rows were added, the
    // old maximum would hold the bar back.
    verticalScrollBar()->setValue(m_firstRow);
    m_syncing = false;
}

int UniformListView::fullyVisibleRows() const
{
    // A view that was sized while hidden has not placed its viewport yet.
    const int height = testAttribute(Qt::WA_PendingResizeEvent) ? maximumViewportSize().height()
                                                                : viewport()->height();
    // A row cut off at the bottom is not counted: 200 pixels at 19 per row give 10. The minimum of
    // 1 keeps paging and scrolling moving in a viewport lower than one row.
    return qMax(1, height / m_rowHeight);
}

bool UniformListView::isRowVisible(int row) const
{
    const int first = firstVisibleRow();
    return row >= first && row < first + fullyVisibleRows();
}

QRect UniformListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0)
        return QRect();
    // Rows above the first visible one get a negative top, and rows below the viewport a top past
    // its height; neither is clamped.
    const int top = (index.row() - firstVisibleRow()) * m_rowHeight;
    return QRect(-horizontalOffset(), top, columnWidth(), m_rowHeight);
}

void UniformListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int visible = fullyVisibleRows();
    int first = firstVisibleRow();
    // With 10 rows fitting, row 50 goes to the top with first row 50, to the bottom with 41 and to
    // the centre with 45. EnsureVisible moves only as far as needed, and not at all for a row
    // already in full view.
    switch (hint) {
    case PositionAtTop:
        first = row;
        break;
    case PositionAtBottom:
        first = row - visible + 1;
        break;
    case PositionAtCenter:
        first = row - visible / 2;
        break;
    case EnsureVisible:
        if (row < first)
            first = row;
        else if (row >= first + visible)
            first = row - visible + 1;
        break;
    }
    setFirstRow(first);
}

QModelIndex UniformListView::indexAt(const QPoint &point) const
{
    // A negative y is refused before the division, which rounds towards zero: -5 / 19 is 0 and
    // would hit the first visible row.
    if (!model() || point.y() < 0 || point.x() + horizontalOffset() >= columnWidth())
        return QModelIndex();
    const int row = firstVisibleRow() + point.y() / m_rowHeight;
    if (row >= rowCount())
        return QModelIndex();
    return model()->index(row, 0, rootIndex());
}

QModelIndex UniformListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    // Without a current row the start is -1, so moving down or up both lead to row 0. Steps past
    // either end are clamped at the return.
    int row = current.isValid() ? current.row() : -1;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = row < 0 ? 0 : row - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = row + 1;
        break;
    case MovePageUp:
        row = qMax(0, row) - fullyVisibleRows();
        break;
    case MovePageDown:
        row = qMax(0, row) + fullyVisibleRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        return current;
    }
    return model()->index(qBound(0, row, rows - 1), 0, rootIndex());
}

int UniformListView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int UniformListView::verticalOffset() const
{
    // In pixels, although the vertical scroll bar counts rows.
    return firstVisibleRow() * m_rowHeight;
}

bool UniformListView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void UniformListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = rowCount();
    if (!selectionModel() || rows == 0)
        return;
    // Normalising puts the top above the bottom, so that `first` cannot come after `last`. Both
    // are then clamped to existing rows.
    const QRect normal = rect.normalized();
    const int first = qBound(0, firstVisibleRow() + normal.top() / m_rowHeight, rows - 1);
    const int last = qBound(0, firstVisibleRow() + normal.bottom() / m_rowHeight, rows - 1);
    const QItemSelection selection(model()->index(first, 0, rootIndex()),
                                   model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int first = firstVisibleRow();
    // One more than the last row in full view, so that a row cut off at the bottom is included:
    // with first row 20 and 10 fitting, rows 20 to 30.
    const int last = first + fullyVisibleRows();
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        // Only the visible part is ever repainted.
        const int top = qMax(range.top(), first);
        const int bottom = qMin(range.bottom(), last);
        if (top > bottom)
            continue;
        region += QRect(-horizontalOffset(), (top - first) * m_rowHeight, columnWidth(),
                        (bottom - top + 1) * m_rowHeight);
    }
    return region;
}

void UniformListView::updateGeometries()
{
    // Removed rows or a taller viewport can leave the first row too far down; it is lowered before
    // the bars are set from it.
    m_firstRow = qMin(m_firstRow, lastFirstRow());
    syncScrollBars();
    QAbstractItemView::updateGeometries();
}

void UniformListView::updateScrollRanges()
{
    const int rows = rowCount();
    const int visible = fullyVisibleRows();
    QScrollBar *vertical = verticalScrollBar();
    // The vertical bar counts rows, so its value is a first row; the horizontal bar counts pixels
    // and has nothing to scroll while the column follows the viewport.
    vertical->setRange(0, qMax(0, rows - visible));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, qMax(0, columnWidth() - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(m_rowHeight);
}

void UniformListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    // Only the scroll bar changes, and it may follow later: the full geometry update
    // would post a layout request and start a timer for every inserted row.
    scheduleScrollBarSync();
    const int first = firstVisibleRow();
    // New rows below the visible part change nothing on screen but the scroll bar.
    if (start <= first + fullyVisibleRows() && end >= first)
        viewport()->update();
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // Only schedules a paint, so nothing is drawn while the removal is under way.
    viewport()->update();
}

void UniformListView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    const int rows = rowCount();
    const int first = firstVisibleRow();
    const QRect area = event->rect();
    // Only rows touching the area to repaint are drawn, partly covered ones included. At 19 pixels
    // per row and first row 100, an area from y 38 to 75 gives rows 102 to 103. An empty model
    // makes `to` -1 and the loop does not run.
    const int from = first + qMax(0, area.top()) / m_rowHeight;
    const int to = qMin(rows - 1, first + area.bottom() / m_rowHeight);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const QItemSelectionModel *selection = selectionModel();
    const bool focus = hasFocus();
    for (int row = from; row <= to; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        // A fresh copy for each row, so that flags changed for one row do not carry over to the
        // next.
        QStyleOptionViewItem item = option;
        item.rect = visualRect(index);
        item.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        if (selection && selection->isSelected(index))
            item.state |= QStyle::State_Selected;
        if (focus && index == current)
            item.state |= QStyle::State_HasFocus;
        if (!(model()->flags(index) & Qt::ItemIsEnabled))
            item.state &= ~QStyle::State_Enabled;
        itemDelegateForIndex(index)->paint(&painter, item, index);
    }
}

void UniformListView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

void UniformListView::changeEvent(QEvent *event)
{
    // The height is renewed before the base class handles the event, so that whatever it does in
    // response already uses the new height.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateRowHeight();
    QAbstractItemView::changeEvent(event);
}

// The distances are ignored: the new first row is read from the vertical bar, whose value is a row
// number.
void UniformListView::scrollContentsBy(int, int)
{
    // The user moved a scroll bar (or the view synchronised it with itself).
    if (!m_syncing)
        m_firstRow = qBound(0, verticalScrollBar()->value(), lastFirstRow());
    // Repaint instead of moving pixels: the visible rows are few and cheap to draw,
    // and many scrolls between two paints then cost one paint.
    viewport()->update();
}
