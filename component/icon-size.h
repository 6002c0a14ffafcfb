// The size in logical pixels at which a picture of the resource registry is
// shown: its pixel size divided by the screen's device-pixel ratio, each
// side rounded (qRound). Buttons and labels set it as their icon size, so a
// picture is shown at the size it was scaled for. GUI thread only.
#pragma once

#include <QSize>

class QPixmap;

QSize logicalIconSize(const QPixmap& pixmap);
