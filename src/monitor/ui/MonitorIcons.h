#pragma once
// The monitor's pictures, drawn at run time and found by their resource numbers.

#include <QIcon>
#include <QPixmap>

#include "monitor/model/OmbrelMonitor.h"

// Icons 130 to 135 (several sizes each).
QIcon MonitorIcon(Ombrel::IconId id);
// The About box's picture (bitmap 139).
QPixmap AboutPicture();
