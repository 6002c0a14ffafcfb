#include "component/ui-resource-manager.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QRegExp>
#include <QStringList>

#include "component/style-sheets.h"

// The built-in images (":/images/") are in this library's resource bundle;
// a static library drops a resource object nothing names.
static void ensureImageResources() {
  static const bool registered = [] {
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
    const double scale = desktop->logicalDpiX() / 96.0;
    const double ratio = static_cast<double>(desktop->devicePixelRatio());
    return new UIResourceManager(scale, ratio, QCoreApplication::applicationDirPath());
  }();
  return instance;
}

UIResourceManager::UIResourceManager(double scale, double device_pixel_ratio, const QString& program_folder)
    : scale_(scale), devicePixelRatio_(device_pixel_ratio), programFolder_(program_folder) {
  ensureImageResources();
  writeScaledImages();
  fillFileTypes();
}

QString UIResourceManager::rootFolder() const { return QDir::cleanPath(programFolder_ + "/" + "../.."); }
QString UIResourceManager::dataFolder() const { return QDir::cleanPath(rootFolder() + "/" + "data"); }
QString UIResourceManager::scaledImagesFolder() const { return dataFolder() + "/tmp_images/"; }
QString UIResourceManager::programImagesFolder() const {
  return QDir::cleanPath(rootFolder() + "/" + "Larkspan.app") + "/images/";
}
QString UIResourceManager::fileTypeIconFolder() const {
  return QDir::cleanPath(rootFolder() + "/" + "Larkspan.app") + "/" + "images/files_ext/";
}

QString UIResourceManager::getStyleSheet(int id, double margin) const {
  StyleSheetPaths paths;
  paths.scaledImages = dataFolder() + "/tmp_images/tmp_";
  paths.appFolder = QDir::cleanPath(rootFolder() + "/" + "Larkspan.app");
  return styleSheetText(id, margin, paths);
}

QString UIResourceManager::scaleStyleSheet(const QString& sheet) const {
  QRegExp pattern(QStringLiteral("(\\d+\\.?\\d*)(px)"), Qt::CaseSensitive, QRegExp::RegExp);
  const QStringList parts = sheet.split(pattern, Qt::KeepEmptyParts);
  QString result;
  int count = 0;
  int position = 0;
  while ((position = pattern.indexIn(sheet, position)) != -1) {
    result += parts.value(count);
    const int scaled = static_cast<int>(pattern.cap(1).toDouble() * scale_);
    result += QStringLiteral("%1px").arg(scaled);
    ++count;
    position += pattern.matchedLength();
  }
  if (count < parts.size()) result += parts[count];
  return result;
}

QPixmap UIResourceManager::getPixmap(int id) const {
  const PixmapEntry entry = pixmapEntry(id);
  if (entry.file == nullptr) return QPixmap(QString());
  QPixmap pixmap(programImagesFolder() + QString::fromLatin1(entry.file));
  const int width = qRound(devicePixelRatio_ * qRound(scale_ * entry.width));
  const int height = qRound(devicePixelRatio_ * qRound(scale_ * entry.height));
  pixmap = pixmap.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  pixmap.setDevicePixelRatio(devicePixelRatio_);
  return pixmap;
}

QPixmap UIResourceManager::getFileTypeIcon(const QString& extension, bool removed) const {
  QString name = fileTypeIcons_.value(CaseInsensitiveKey{extension}, QString::fromLatin1(kUnknownFileTypeIcon));
  name += removed ? QStringLiteral("_removed.png") : QStringLiteral(".png");
  QPixmap pixmap(fileTypeIconFolder() + name);
  const int side = qRound(devicePixelRatio_ * qRound(24 * scale_));
  return pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void UIResourceManager::writeScaledImage(const QString& name, int width, int height) const {
  QPixmap pixmap(programImagesFolder() + name);
  pixmap = pixmap.scaled(static_cast<int>(scale_ * width), static_cast<int>(scale_ * height), Qt::KeepAspectRatio,
                         Qt::SmoothTransformation);
  QFile file(scaledImagesFolder() + "tmp_" + name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  pixmap.save(&file, "PNG");
  file.close();
}

void UIResourceManager::writeScaledImages() const {
  const QString folder = scaledImagesFolder();
  if (!QDir(folder).exists()) QDir().mkdir(folder);
  for (const ScaledImageEntry& image : kScaledImages) {
    writeScaledImage(QString::fromLatin1(image.file), image.width, image.height);
  }
}

void UIResourceManager::addFileTypes(const QString& icon, const QString& extensions) {
  for (const QString& extension : extensions.split(QLatin1Char(' '), Qt::KeepEmptyParts)) {
    fileTypeIcons_.insert(CaseInsensitiveKey{extension}, icon);
  }
}

void UIResourceManager::fillFileTypes() {
  for (const FileTypeList& list : kFileTypes) {
    addFileTypes(QString::fromLatin1(list.icon), QString::fromLatin1(list.extensions));
  }
}
