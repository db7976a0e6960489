#pragma once

// Geometry of the Monitor tab's bit-list detail frame (twips), shared by the window's
// construction and by showing and hiding the frame. Tops are measured from the tab
// control's top edge, as the designer gives them; the page starts below the headings.
namespace DetailFrameLayout {
constexpr int kTabHeadingHeight = 360;
// Where the frame and the lists lie while they are not shown.
constexpr int kOutOfSight = -20000;
// Shown over the network-variables frame.
constexpr int kFrameLeft = 120;
constexpr int kFrameTop = 480;
constexpr int kFrameWidth = 2535;
constexpr int kFrameHeight = 5055;
// A bit list inside the frame, as wide as the frame's border lets it be, so that the
// names are cut as little as the frame allows.
constexpr int kListLeft = 45;
constexpr int kListTop = 240;
constexpr int kListWidth = kFrameWidth - 2 * kListLeft;
constexpr int kListHeight = 4215;
} // namespace DetailFrameLayout
