#pragma once

class QWidget;

// Some controls of the design wait at a far position until they are wanted (a detail
// frame, lists). Such a control is visible to Qt, so it would still take its access
// keys and keyboard focus from the controls in sight. This keeps `widget` disabled
// while it lies wholly outside its parent and enables it again when it is moved into
// sight. A control that was disabled already when it went out of sight stays so.
void disableWhileOutOfSight(QWidget *widget);

// Applies the rule at once after `widget` was placed. A move of a control that is not
// shown (its tab page hidden, the window not yet shown) is only delivered when it
// shows, so a placement made meanwhile would otherwise leave it disabled in sight.
void followOutOfSight(QWidget *widget);
