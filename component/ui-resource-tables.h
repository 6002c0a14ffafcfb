// The fixed tables behind the UI resource registry (ui-resource-manager.h):
// the file and design size of every pixmap id, the images copied at scale
// for the style sheets, the extension lists of the file-type icons and the
// names of the built-in images, and the vector source of every picture.
// Plain constant data, no Qt GUI: the artwork generator (artwork-gen.cpp)
// renders every file they name from its source.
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

// How a picture's source is coloured for one state of its widget. The
// sources draw their glyphs in the text grey #505a64, their frames in
// #a0aab4 and their accents in the product's blue #0086e5; a look other
// than kNormal replaces those three colours (artwork-render.h).
enum class ArtLook {
  kNormal,
  kHover,     // glyph and frame in the blue, the blue lighter
  kPress,     // all three in a darker blue
  kDisable,   // all three in a pale grey
  kSelected,  // the glyph in white, on the blue band of a chosen row (a tree arrow)
};

// One picture file and the SVG it is rendered from.
struct ArtworkEntry {
  const char* file;    // PNG name in its folder (images/, files_ext/, tray/ or the built-in bundle)
  const char* source;  // SVG below the artwork folder: "pictures/…", "file-types/…", "built-in/…", "tray/…"
  ArtLook look;
  int width;  // design size in logical pixels
  int height;
};

// The artwork folder's name inside the images folder of Larkspan.app: the
// build stages component/artwork there, so that the registry renders each
// picture at the size the screen needs.
inline constexpr char kVectorFolder[] = "vector/";

// The pictures of the images folder: every pixmap id's file, the sources
// of the scaled copies and the table header's two sort arrows.
extern const ArtworkEntry kProgramImageArtwork[];
extern const int kProgramImageArtworkCount;
// The images of the ":/images/" bundle, by builtInImageNames()'s names.
extern const ArtworkEntry kBuiltInArtwork[];
extern const int kBuiltInArtworkCount;
// The tray's two pictures (images/tray/normal/normal.png and
// images/tray/win-linux-black/normal.png, by "file" as the folder's path).
extern const ArtworkEntry kTrayArtwork[2];

// The entry of `file` in the images folder (not the bundle), or nullptr.
const ArtworkEntry* programImageArtwork(const char* file);

// The source of file-type icon `icon` (an icon base name, "xxx" included)
// below the artwork folder, and the mark laid over its removed look.
QString fileTypeIconSource(const QString& icon);
inline constexpr char kRemovedMarkSource[] = "file-types/removed-mark.svg";

// The program's own icon below the artwork folder (window icon, the
// desktop entry's icon in every hicolor size).
inline constexpr char kApplicationIconSource[] = "pictures/app-logo.svg";
// The hicolor sizes the build renders the application icon at.
inline constexpr int kApplicationIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The freedesktop icon name of a picture that shows a standard action or
// object (go-next, edit-find, folder, dialog-warning, ...), or nullptr for
// the pictures that are the program's own (status, backgrounds, the
// welcome illustration). The GUI asks the desktop's theme for the name
// first and shows our picture when the theme has none.
const char* themeIconName(int pixmap_id);

// The two message pictures beside ids 30 and 31 that the sheets of
// warnings and errors show: files of the images folder, 48 x 48.
inline constexpr char kWarningPictureFile[] = "icon_warning.png";
inline constexpr char kErrorPictureFile[] = "icon_error.png";
// The tray menu's Exit entry, 16 x 16 (its other entries show the program's
// icon and pictures 31 and 17).
inline constexpr char kExitPictureFile[] = "menu_exit.png";
