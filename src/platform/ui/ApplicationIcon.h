#pragma once

#include <QIcon>

// The plug-in's icon, carried by every window of the plug-in: the drive window and
// its companions as well as the register window. Painted once.
QIcon applicationIcon();
