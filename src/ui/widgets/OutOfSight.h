#pragma once

class QWidget;

// Some controls of the design wait at a far position until they are wanted (a detail
// frame, lists). Such a control is visible to Qt, so it would still take its access
// keys and keyboard focus from the controls in sight. This keeps `widget` disabled
// while it lies wholly outside its parent and enables it again when it is moved into
// sight. A control that was disabled already when it went out of sight stays so.
void disableWhileOutOfSight(QWidget *widget);
