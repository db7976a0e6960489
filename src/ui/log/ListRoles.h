#pragma once

#include <Qt>

// Item-data roles shared by the window's report-style lists (the activity log and the
// status-bit lists), so the text binder and tests read them alike.
namespace ListRole {
enum : int {
    // A row's picture key in the window's picture list ("REQ", "LED_ON", ...).
    PictureKey = Qt::UserRole + 1,
    // A row's own key ("bit0", ...).
    RowKey,
    // Heading data: the column's key and the text id held in the heading's Tag.
    ColumnKey,
    HeadingTag,
};
}
