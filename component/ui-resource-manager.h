// The look of every window of larkspan-ui: the scale factor by which the
// GUI's pixel sizes (designed at 96 DPI) grow with the screen, the screen's
// device-pixel ratio, the style sheets by style id (0 to 31), the scaling
// of pixel lengths in a style sheet, the pictures by pixmap id (0 to 72)
// and the file-type icons by extension.
//
// One registry per process (getInstance), built right after the
// QApplication exists; while it is built it writes the scaled copies of
// the seven images the style sheets name into data/tmp_images/. After
// that it never changes. GUI thread only (pixmaps are GUI objects).
//
// Folders, from the program's folder (the bin folder of Larkspan.app):
//   root     = program folder + "/../.." (the per-user base)
//   data     = root + "/data"
//   images   = root + "/Larkspan.app/images/"
//   icons    = images + "files_ext/"
//   scaled   = data + "/tmp_images/"
//   vector   = images + "vector/" (the SVG sources of the pictures)
//
// Where the images folder holds a picture's SVG source, the picture is
// rendered from it at the size asked for, so that it is as sharp at 1.25
// or a device-pixel ratio of 2 as at its design size; otherwise its PNG
// file is scaled.
#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QString>

#include "component/ui-resource-tables.h"

// A text key that orders without regard to letter case, as the extension
// table compares its keys.
struct CaseInsensitiveKey {
  QString text;
  bool operator<(const CaseInsensitiveKey& other) const {
    return QString::compare(text, other.text, Qt::CaseInsensitive) < 0;
  }
};

class UIResourceManager {
 public:
  // The process's registry: on the first call it is built from the
  // desktop's logical DPI and device-pixel ratio and the running program's
  // folder. Needs the QApplication; the first call comes from the start-up.
  static UIResourceManager* getInstance();

  // A registry at a given scale and ratio, for a program in
  // `program_folder`. The program itself uses getInstance(); this builds
  // one apart (a tool writing copies for another scale, the tests). Writes
  // the scaled copies and fills the extension table as getInstance() does.
  UIResourceManager(double scale, double device_pixel_ratio, const QString& program_folder);

  UIResourceManager(const UIResourceManager&) = delete;
  UIResourceManager& operator=(const UIResourceManager&) = delete;

  // The logical horizontal DPI / 96.0 (120 DPI gives 1.25), fixed when the
  // registry is built.
  double getScale() const { return scale_; }
  // The device-pixel ratio (1.0 on an ordinary screen).
  double getDevicePixelRatio() const { return devicePixelRatio_; }

  // The sheet of style id `id`, not scaled (pass it through
  // scaleStyleSheet). `margin` is the right margin of the buttons of ids 7,
  // 8 and 9 (0 for none). An id outside 0-31 gives the empty text. Sheets
  // that name files of the data or program folders are built afresh each
  // call.
  QString getStyleSheet(int id, double margin = 0) const;

  // `sheet` with every "<number>px" multiplied by the scale and truncated
  // toward zero (also at scale 1.0: 1.5px becomes 1px). Text inside
  // url(...) is left as it is: an image path is no length.
  QString scaleStyleSheet(const QString& sheet) const;

  // The picture of pixmap id `id` (0-72) from the images folder, fitted
  // (aspect ratio kept) into qRound(dpr * qRound(scale * design size))
  // device pixels, with its device-pixel ratio set to the registry's:
  // rendered from its vector source, else scaled from its PNG file. A null
  // pixmap for an unknown id or when neither can be read.
  QPixmap getPixmap(int id) const;

  // The same for a file of the images folder that no id names (the
  // warning and error pictures of the sheets), with its design size from
  // the artwork table; null for a file the table does not name.
  QPixmap getPicture(const char* file) const;

  // The icon of a button or item that shows picture `id`: the desktop
  // theme's icon of the picture's freedesktop name (themeIconName, also
  // as "<name>-symbolic") when the theme has one, else our picture of
  // getPixmap. Null for an unknown id.
  QIcon getIcon(int id) const;
  // Only the theme's icon of picture `id`: null when the picture has no
  // freedesktop name or the theme has no icon of it.
  QIcon getThemeIcon(int id) const;
  // The theme's icon of the freedesktop name `name` (or "<name>-symbolic"),
  // null when the theme has neither.
  static QIcon themeIcon(const QString& name);

  // The program's own icon for its windows and the desktop: picture 0 at
  // the screen's scale, with the application icon of every hicolor size
  // the installation holds (Larkspan.app/share/icons/hicolor), so that a
  // task bar or a window switcher picks a size drawn for it.
  QIcon getApplicationIcon() const;

  // The icon of the file named `file_name` in the explorer's lists: the
  // theme's icon of its MIME type by the name's extension (the type's
  // icon, then its generic icon), else our icon of the extension table
  // (getFileTypeIcon); in the removed look when `removed`. Sized as
  // getFileTypeIcon, device-pixel ratio 1.
  QPixmap getFileIcon(const QString& file_name, bool removed) const;

  // The icon of files with extension `extension` (no dot, any letter
  // case), "xxx" for an unknown or empty one; its "_removed" look when
  // `removed`. Fitted into qRound(dpr * qRound(24 * scale)) device pixels
  // square, device-pixel ratio 1. Null when the icon file is missing.
  QPixmap getFileTypeIcon(const QString& extension, bool removed) const;

  // Writes scaled + "tmp_" + name: the image `name` of the images folder
  // fitted into trunc(scale * width) x trunc(scale * height), as PNG. No
  // error is reported: a failed copy leaves its sheets without the image.
  void writeScaledImage(const QString& name, int width, int height) const;
  // Maps every extension of the space-separated `extensions` to `icon`,
  // replacing an earlier mapping.
  void addFileTypes(const QString& icon, const QString& extensions);

  // The folders named above (with no trailing slash but where shown).
  QString rootFolder() const;
  QString dataFolder() const;
  QString scaledImagesFolder() const;   // ends in "/"
  QString programImagesFolder() const;  // ends in "/"
  QString fileTypeIconFolder() const;   // ends in "/"
  QString vectorFolder() const;         // ends in "/"

 private:
  // The picture of `art` fitted into `device` pixels: from its vector
  // source, else from `file` of the images folder; null when neither reads.
  QImage renderPicture(const ArtworkEntry* art, const QString& file, const QSize& device) const;
  // The vector source `source` (below the vector folder) in `look` at
  // exactly `size`, in the removed look when `removed`; rendered once and
  // kept in rendered_. Null when the source cannot be read.
  QImage renderVector(const QString& source, ArtLook look, const QSize& size, bool removed) const;
  void writeScaledImages() const;
  void fillFileTypes();

  const double scale_;
  const double devicePixelRatio_;
  const QString programFolder_;
  QMap<CaseInsensitiveKey, QString> fileTypeIcons_;  // extension -> icon base name
  // Pictures rendered from their vector sources, by source, look and size
  // in device pixels: a window asks for the same few again and again (a
  // sheet's shadow at every paint). The sources are installation files
  // that do not change while the program runs. GUI thread only, as the rest.
  mutable QHash<QString, QImage> rendered_;
};

