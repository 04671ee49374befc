// Every picture the windows show, looked up by the resource id the dialog
// templates give it: button icons, the status pictures of the power-flow
// view, the battery frames and the moving flow lines.
//
// Pictures are drawn here, not loaded from image files: the device, panel,
// grid, load and icon artwork is SVG (artwork/*.svg, compiled in), the flow
// lines, junction dots and battery frames are painted in code so that every
// animation frame sits on exact pixels. Everything is drawn with a
// transparent background for the main window's white panel.
//
// Pixmaps and icons are made on first use and kept, so the animation can ask
// for the same frame every 20 ms at no cost. Call from the GUI thread only.
// An id without artwork gives a null pixmap or icon.
#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>

#include "artwork_ids.h"

namespace Artwork {

// The picture for a bitmap resource id; null when the id has none.
QPixmap bitmap(int resourceId);

// Size in pixels of that picture; invalid (QSize()) when the id has none.
QSize bitmapSize(int resourceId);
bool hasBitmap(int resourceId);

// The icon for an icon resource id, with pixmaps from 16 to 48 px (up to
// 256 px for the application icon); null when the id has none.
QIcon icon(int resourceId);
bool hasIcon(int resourceId);

// All ids that have artwork, ascending (for the contact sheet and tests).
QList<int> bitmapIds();
QList<int> iconIds();

} // namespace Artwork
