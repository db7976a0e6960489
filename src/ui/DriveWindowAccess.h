#pragma once

class fMain;
class QWidget;
class QString;

// What the drive window tells keyboard users and assistive tools beyond its captions:
// value boxes named by the labels beside them, names for the controls that have no
// caption (instruments, lists, the channel list), and the roles of the instruments.
void DescribeDriveWindow(fMain &window);

// Says on a disabled control why it is disabled (tool tip and status tip); an
// enabled control gets its own tool tip back.
void ExplainDisabled(QWidget *control, bool enabled, const QString &reason);
