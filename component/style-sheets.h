// The texts of the registry's style sheets (UIResourceManager::getStyleSheet),
// unscaled, by style id 0 to 31. Pixel lengths are written "<n>px" so that
// UIResourceManager::scaleStyleSheet scales them.
#pragma once

#include <QString>

// The folders a few sheets name.
struct StyleSheetPaths {
  QString scaledImages;  // data folder + "/tmp_images/tmp_": put before a copy's name
  QString appFolder;     // the clean Larkspan.app folder: + "/images/..."
};

inline constexpr int kStyleSheetCount = 32;

// The sheet of `id`, or the empty text for an id outside 0-31. `margin` is
// the right margin of the buttons of 7, 8 and 9, written in Qt's 'g' form.
QString styleSheetText(int id, double margin, const StyleSheetPaths& paths);
