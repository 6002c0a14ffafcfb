// Renders the program's pictures from their SVG sources (component/artwork,
// staged as Larkspan.app/images/vector/) at the size in device pixels a
// window needs, so that they stay sharp at every scale and device-pixel
// ratio. Used by the artwork generator, which writes the PNG files at
// their design sizes, and by the UI resource registry, which renders the
// pictures and the scaled copies for the screen.
//
// A look (ui-resource-tables.h) recolours the source before it is drawn:
// the three colours the sources keep for glyphs, frames and accents are
// replaced by those of the state.
//
// Plain functions; any thread that may use QImage and QPainter (no widgets).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "component/ui-resource-tables.h"

// The SVG text `svg` with its state colours replaced for `look` (unchanged
// for ArtLook::kNormal).
QByteArray recolourArtwork(QByteArray svg, ArtLook look);

// The SVG file at `path`, in `look`, drawn over a transparent image of
// exactly `size` device pixels (its view box stretched to it: callers pass
// the fit of the design size). A null image when the file cannot be read
// or is no SVG, or when `size` is empty.
QImage renderArtwork(const QString& path, ArtLook look, const QSize& size);

// `icon` in the look of a file removed at the moment shown: faded to grey,
// with the mark of `mark_path` (an SVG) drawn over it at the same size.
QImage removedLook(const QImage& icon, const QString& mark_path);
