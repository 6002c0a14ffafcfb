/*
 * Turns a scale factor, a device-pixel ratio and a program folder into scaled style sheets,
 * pictures and icons. The constructor first registers the built-in images, then writes the sheets'
 * image copies and fills the extension table; lookups after that change nothing but the cache of
 * rendered vectors. Picture requests by id, by file name and for the copies meet in renderPicture,
 * which tries the vector source through renderVector and falls back to the PNG. Icon requests ask
 * the desktop theme first and use the program's own artwork when it has nothing.
 */
#include "component/ui-resource-manager.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QRegExp>
#include <QStringList>

#include "component/artwork-render.h"
#include "component/style-sheets.h"
#include "lib/platform/owner-only.h"

// The built-in images (":/images/") are in this library's resource bundle;
// a static library drops a resource object nothing names.
static void ensureImageResources() {
  static const bool registered = [] {
    // This macro declares a function, so it has to be expanded outside any namespace; that is why
    // the helper is a global static.
    Q_INIT_RESOURCE(larkspan_images);
    return true;
  }();
  (void)registered;
}

UIResourceManager* UIResourceManager::getInstance() {
  // Built once, on the GUI thread, right after the QApplication: the
  // desktop's metrics are read then and never again.
  static UIResourceManager* const instance = [] {
    // logicalDpiX and devicePixelRatio are the paint-device metrics
    // PdmDpiX and PdmDevicePixelRatio, both ints.
    const QWidget* desktop = QApplication::desktop();
    // The divisor is a double on purpose: with an int 96, a desktop of 120 DPI would give 1
    // instead of 1.25.
    const double scale = desktop->logicalDpiX() / 96.0;
    const double ratio = static_cast<double>(desktop->devicePixelRatio());
    return new UIResourceManager(scale, ratio, QCoreApplication::applicationDirPath());
  }();
  // The object is never deleted, so a caller may keep the pointer for as long as the process runs.
  return instance;
}

UIResourceManager::UIResourceManager(double scale, double device_pixel_ratio, const QString& program_folder)
    : scale_(scale), devicePixelRatio_(device_pixel_ratio), programFolder_(program_folder) {
  ensureImageResources();
  // Needs scale_ and programFolder_, and may already add renderings to rendered_; all members are
  // constructed before this body runs.
  writeScaledImages();
  fillFileTypes();
}

// cleanPath works on the text alone and does not look at the disk: "/a/Larkspan.app/bin" gives
// "/a", even where a part of the path is a symbolic link.
QString UIResourceManager::rootFolder() const { return QDir::cleanPath(programFolder_ + "/" + "../.."); }
QString UIResourceManager::dataFolder() const { return QDir::cleanPath(rootFolder() + "/" + "data"); }
QString UIResourceManager::scaledImagesFolder() const { return dataFolder() + "/tmp_images/"; }
QString UIResourceManager::programImagesFolder() const {
  // cleanPath drops a trailing slash, so the part that must end in one is appended after it.
  return QDir::cleanPath(rootFolder() + "/" + "Larkspan.app") + "/images/";
}
QString UIResourceManager::fileTypeIconFolder() const {
  return QDir::cleanPath(rootFolder() + "/" + "Larkspan.app") + "/" + "images/files_ext/";
}

QString UIResourceManager::vectorFolder() const { return programImagesFolder() + QString::fromLatin1(kVectorFolder); }

QString UIResourceManager::getStyleSheet(int id, double margin) const {
  StyleSheetPaths paths;
  // A file name prefix, not a folder: a sheet appends "tab.png" to it. It has to agree with the
  // name that writeScaledImage gives its copies.
  paths.scaledImages = dataFolder() + "/tmp_images/tmp_";
  paths.appFolder = QDir::cleanPath(rootFolder() + "/" + "Larkspan.app");
  return styleSheetText(id, margin, paths);
}

// Walks the lengths from left to right and copies the text between them unchanged. At 1.25,
// "width: 22px;" has its length at offset 7: "width: " is copied, "27px" is appended, copied
// becomes 11, and the final ";" follows after the loop.
QString UIResourceManager::scaleStyleSheet(const QString& sheet) const {
  // Every "<digits>[.<digits>]px" is a length, but inside url(...): a
  // folder of the user's named "shots12px" must keep its name, or every
  // picture under it is lost.
  const QRegExp url(QStringLiteral("url\\([^)]*\\)"), Qt::CaseSensitive, QRegExp::RegExp);
  // The point may stand without digits after it, so "10.px" counts as 10 and gives 15px at 1.5.
  QRegExp length(QStringLiteral("(\\d+\\.?\\d*)(px)"), Qt::CaseSensitive, QRegExp::RegExp);
  QString result;
  int copied = 0;  // sheet[0, copied) is in result
  int url_start = url.indexIn(sheet, 0);
  int position = 0;
  while ((position = length.indexIn(sheet, position)) != -1) {
    // Drops every url(...) that ends at or before this length; both searches only move forward, so
    // one pass over the sheet is enough.
    while (url_start != -1 && url_start + url.matchedLength() <= position) {
      url_start = url.indexIn(sheet, url_start + url.matchedLength());
    }
    // The length lies inside a url(...): go on behind it. `copied` stays where it is, so the path
    // reaches the result with the next piece of plain text.
    if (url_start != -1 && url_start <= position) {
      position = url_start + url.matchedLength();
      continue;
    }
    result += sheet.midRef(copied, position - copied);
    // Truncated toward zero: 27.5 gives 27, and 1.5px at scale 1.0 gives 1.
    result += QString::number(static_cast<int>(length.cap(1).toDouble() * scale_)) + QLatin1String("px");
    // Offsets count in `sheet`, not in `result`, whose lengths may have gained or lost digits.
    position += length.matchedLength();
    copied = position;
  }
  result += sheet.midRef(copied);
  return result;
}

namespace {

}  // namespace

// Themes such as Adwaita keep many actions in the symbolic form only.
QIcon UIResourceManager::themeIcon(const QString& name) {
  // Without this test an empty name would go on to be looked up as "-symbolic".
  if (name.isEmpty()) return QIcon();
  if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  const QString symbolic = name + QStringLiteral("-symbolic");
  if (QIcon::hasThemeIcon(symbolic)) return QIcon::fromTheme(symbolic);
  return QIcon();
}

namespace {

// `pixmap` at exactly `side` device pixels square, device-pixel ratio 1.
QPixmap squareOf(QPixmap pixmap, int side) {
  if (pixmap.isNull()) return pixmap;
  // The icon may hand out a pixmap with a higher ratio; at 1 its logical size equals its device
  // pixels.
  pixmap.setDevicePixelRatio(1.0);
  if (pixmap.size() != QSize(side, side)) {
    pixmap = pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return pixmap;
}

}  // namespace

QImage UIResourceManager::renderVector(const QString& source, ArtLook look, const QSize& size, bool removed) const {
  // All that changes the pixels must be part of the key; a normal and a removed icon of 24 x 24
  // differ only in the last field, 0 or 1.
  const QString key = QStringLiteral("%1/%2/%3x%4/%5")
                          .arg(source)
                          .arg(static_cast<int>(look))
                          .arg(size.width())
                          .arg(size.height())
                          .arg(removed);
  const auto found = rendered_.constFind(key);
  if (found != rendered_.constEnd()) return *found;
  QImage image = renderArtwork(vectorFolder() + source, look, size);
  // A failure is not remembered, so the next request tries the source again.
  if (image.isNull()) return image;
  if (removed) image = removedLook(image, vectorFolder() + QString::fromLatin1(kRemovedMarkSource));
  rendered_.insert(key, image);
  return image;
}

QImage UIResourceManager::renderPicture(const ArtworkEntry* art, const QString& file, const QSize& device) const {
  // A file without an entry in the artwork table arrives here as null and goes straight to its
  // PNG.
  if (art != nullptr) {
    // The fit of the design size, as the PNG's scaling would give it.
    const QSize fit = QSize(art->width, art->height).scaled(device, Qt::KeepAspectRatio);
    const QImage image = renderVector(QString::fromLatin1(art->source), art->look, fit, false);
    if (!image.isNull()) return image;
  }
  // A missing or unreadable file stays null (scaling it would only warn).
  const QImage image(programImagesFolder() + file);
  if (image.isNull()) return image;
  return image.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QPixmap UIResourceManager::getPixmap(int id) const {
  const PixmapEntry entry = pixmapEntry(id);
  if (entry.file == nullptr) return QPixmap(QString());
  // Rounded twice, to logical pixels and then to device pixels: 18 at scale 1.25 and ratio 2 gives
  // 22.5, 23 and then 46, where a single rounding would give 45.
  const int width = qRound(devicePixelRatio_ * qRound(scale_ * entry.width));
  const int height = qRound(devicePixelRatio_ * qRound(scale_ * entry.height));
  QPixmap pixmap = QPixmap::fromImage(
      renderPicture(programImageArtwork(entry.file), QString::fromLatin1(entry.file), QSize(width, height)));
  if (!pixmap.isNull()) pixmap.setDevicePixelRatio(devicePixelRatio_);
  return pixmap;
}

QPixmap UIResourceManager::getPicture(const char* file) const {
  const ArtworkEntry* art = programImageArtwork(file);
  if (art == nullptr) return QPixmap();
  const int width = qRound(devicePixelRatio_ * qRound(scale_ * art->width));
  const int height = qRound(devicePixelRatio_ * qRound(scale_ * art->height));
  QPixmap pixmap = QPixmap::fromImage(renderPicture(art, QString::fromLatin1(file), QSize(width, height)));
  if (!pixmap.isNull()) pixmap.setDevicePixelRatio(devicePixelRatio_);
  return pixmap;
}

QIcon UIResourceManager::getThemeIcon(int id) const { return themeIcon(QString::fromLatin1(themeIconName(id))); }

QIcon UIResourceManager::getIcon(int id) const {
  const PixmapEntry entry = pixmapEntry(id);
  // An unknown id ends here, before the theme is asked.
  if (entry.file == nullptr) return QIcon();
  const QIcon themed = getThemeIcon(id);
  if (!themed.isNull()) return themed;
  const QPixmap pixmap = getPixmap(id);
  return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

QIcon UIResourceManager::getApplicationIcon() const {
  QIcon icon;
  const QPixmap logo = getPixmap(0);
  if (!logo.isNull()) icon.addPixmap(logo);
  const QString hicolor = QDir::cleanPath(rootFolder() + "/Larkspan.app/share/icons/hicolor") + "/";
  for (int side : kApplicationIconSizes) {
    // One arg() fills both places: 48 gives "48x48/apps/...".
    const QString file = hicolor + QString("%1x%1/apps/larkspan-backup.png").arg(side);
    if (QFile::exists(file)) icon.addFile(file, QSize(side, side));
  }
  return icon;
}

QPixmap UIResourceManager::getFileTypeIcon(const QString& extension, bool removed) const {
  // The key ignores case, so "JPG" and "jpg" find the same icon; value() returns the default
  // without adding the unknown extension.
  const QString icon = fileTypeIcons_.value(CaseInsensitiveKey{extension}, QString::fromLatin1(kUnknownFileTypeIcon));
  const int side = qRound(devicePixelRatio_ * qRound(kFileTypeIconSide * scale_));
  const QImage image = renderVector(fileTypeIconSource(icon), ArtLook::kNormal, QSize(side, side), removed);
  if (!image.isNull()) return QPixmap::fromImage(image);
  // The PNG fallback has its removed look in a file of its own, whereas the vector path draws it
  // over the normal picture.
  QPixmap pixmap(fileTypeIconFolder() + icon + (removed ? QStringLiteral("_removed.png") : QStringLiteral(".png")));
  if (pixmap.isNull()) return pixmap;
  return pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QPixmap UIResourceManager::getFileIcon(const QString& file_name, bool removed) const {
  const int side = qRound(devicePixelRatio_ * qRound(kFileTypeIconSide * scale_));
  static const QMimeDatabase mime_database;
  // Only the name is matched; the file is not opened and need not exist.
  const QMimeType mime = mime_database.mimeTypeForFile(file_name, QMimeDatabase::MatchExtension);
  // The default type stands for an extension the database does not know; such a file gets its icon
  // from the extension table.
  if (mime.isValid() && !mime.isDefault()) {
    for (const QString& name : {mime.iconName(), mime.genericIconName()}) {
      const QIcon themed = themeIcon(name);
      if (themed.isNull()) continue;
      // Themed icons are not kept in rendered_, so a change of theme shows at the next call.
      QPixmap pixmap = squareOf(themed.pixmap(QSize(side, side)), side);
      if (pixmap.isNull()) continue;
      if (removed) {
        pixmap = QPixmap::fromImage(
            removedLook(pixmap.toImage(), vectorFolder() + QString::fromLatin1(kRemovedMarkSource)));
      }
      return pixmap;
    }
  }
  const int dot = file_name.lastIndexOf(QLatin1Char('.'));
  // Only the text after the last dot counts: "a.tar.gz" gives "gz". A name without a dot, or
  // ending in one, gives the empty extension and so the unknown icon.
  return getFileTypeIcon(dot < 0 ? QString() : file_name.mid(dot + 1), removed);
}

void UIResourceManager::writeScaledImage(const QString& name, int width, int height) const {
  const QByteArray file = name.toLatin1();
  // The target is truncated and leaves out the device-pixel ratio: 16 x 10 at 1.25 gives 20 x 12,
  // and the fit into that is 19 x 12.
  const QImage image =
      renderPicture(programImageArtwork(file.constData()), name,
                    QSize(static_cast<int>(scale_ * width), static_cast<int>(scale_ * height)));
  // Replaced at every start, so a copy never keeps an earlier scale: with
  // the source missing the copy is left empty and its sheets show nothing.
  QFile copy(scaledImagesFolder() + "tmp_" + name);
  if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  (void)copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);  // not the umask's
  // Saved through the open file, so the permissions are set before the first byte of the picture
  // is written.
  if (!image.isNull()) image.save(&copy, "PNG");
  copy.close();
}

void UIResourceManager::writeScaledImages() const {
  const QString folder = scaledImagesFolder();
  // Only its last level, in the data folder that start-up made: the
  // user's alone, as every folder of the base. Without either nothing is
  // written.
  if (!QDir(dataFolder()).exists()) return;
  // A result other than 0 means there is no usable folder; the registry is still built, just
  // without copies.
  if (platform::MakeOwnerOnlyFolder(QFile::encodeName(folder).toStdString()) != 0) return;
  for (const ScaledImageEntry& image : kScaledImages) {
    writeScaledImage(QString::fromLatin1(image.file), image.width, image.height);
  }
}

void UIResourceManager::addFileTypes(const QString& icon, const QString& extensions) {
  // Empty parts are kept, so the lists need exactly one space between extensions: a doubled one
  // would map the empty extension to this icon.
  for (const QString& extension : extensions.split(QLatin1Char(' '), Qt::KeepEmptyParts)) {
    fileTypeIcons_.insert(CaseInsensitiveKey{extension}, icon);
  }
}

void UIResourceManager::fillFileTypes() {
  // The order of the table matters: "ac3" stands in more than one list and gets the icon of the
  // last, "mp3".
  for (const FileTypeList& list : kFileTypes) {
    addFileTypes(QString::fromLatin1(list.icon), QString::fromLatin1(list.extensions));
  }
}
