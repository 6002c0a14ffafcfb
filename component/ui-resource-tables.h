// The fixed tables behind the UI resource registry (ui-resource-manager.h):
// the file and design size of every pixmap id, the images copied at scale
// for the style sheets, the extension lists of the file-type icons and the
// names of the built-in images. Plain constant data, no Qt GUI: the
// artwork generator (artwork-gen.cpp) draws every file they name.
#pragma once

#include <QStringList>

// The design size and file of a pixmap id, as getPixmap reads them; a null
// name for an id outside 0-72. For the artwork generator and the tests.
struct PixmapEntry {
  const char* file;  // in the images folder; nullptr for an unknown id
  int width;         // design size in logical pixels
  int height;
};
PixmapEntry pixmapEntry(int id);
inline constexpr int kPixmapCount = 73;

// The seven images copied at scale into the scaled-images folder, with
// their design sizes, in the order they are written.
struct ScaledImageEntry {
  const char* file;
  int width;
  int height;
};
extern const ScaledImageEntry kScaledImages[7];

// The icon base names of the extension table, "xxx" included: each has a
// ".png" and a "_removed.png" in the file-type icon folder.
QStringList fileTypeIconNames();

// The 28 images built into the program under ":/images/" (check boxes,
// radio buttons, the combo-box, date and server-search drop-downs), by
// file name.
QStringList builtInImageNames();

// One list of the extension table: the extensions, split at single spaces,
// that show the icon `icon`; a later list replaces an earlier mapping.
struct FileTypeList {
  const char* icon;
  const char* extensions;
};
extern const FileTypeList kFileTypes[20];
// The icon of an extension no list names.
inline constexpr char kUnknownFileTypeIcon[] = "xxx";
// The design side of a file-type icon, in logical pixels.
inline constexpr int kFileTypeIconSide = 24;
