// Renders the program's artwork from its SVG sources (component/artwork)
// into an installation tree: every picture the UI resource registry and
// the tray name, at its design size, the built-in images of the style
// sheets into a folder of their own (compiled into the program as
// resources), the application icon in the hicolor sizes, and a copy of
// every source, from which the registry renders at the screen's scale.
// Runs in the build; no display needed.
//
//   larkspan-artwork SOURCE_FOLDER APP_FOLDER BUILTIN_FOLDER
//
// APP_FOLDER/images/            the pixmaps, the sources of the scaled
//                               copies, the sort arrows of the table header
// APP_FOLDER/images/files_ext/  <icon>.png and <icon>_removed.png
// APP_FOLDER/images/tray/normal/normal.png, .../win-linux-black/normal.png
// APP_FOLDER/images/vector/     the SVG sources the tables name
// APP_FOLDER/share/icons/hicolor/<n>x<n>/apps/larkspan-backup.png and
//                               scalable/apps/larkspan-backup.svg
// BUILTIN_FOLDER/               the 28 images of ":/images/"
//
// Exit code 0, 1 when a source cannot be rendered or a file written, 2 on
// a wrong command line.
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QString>

#include "component/artwork-render.h"
#include "component/ui-resource-tables.h"

namespace {

constexpr char kApplicationIconName[] = "larkspan-backup";

class Writer {
 public:
  Writer(QString sources, QString vector) : sources_(std::move(sources)), vector_(std::move(vector)) {}

  bool ok() const { return ok_; }

  // Renders `source` in `look` at `size` into `target` and stages the source.
  void render(const QString& source, ArtLook look, const QSize& size, const QString& target) {
    if (!stage(source)) return;
    save(renderArtwork(sources_ + source, look, size), target, source);
  }

  void save(const QImage& image, const QString& target, const QString& source) {
    if (image.isNull()) {
      fail("cannot render", source);
    } else if (!image.save(target, "PNG")) {
      fail("cannot write", target);
    }
  }

  // Copies `source` into the staged vector folder (once).
  bool stage(const QString& source) {
    if (staged_.contains(source)) return true;
    staged_.insert(source);
    return copy(sources_ + source, vector_ + source);
  }

  bool copy(const QString& from, const QString& to) {
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) return fail("cannot create the folder of", to);
    QFile::remove(to);
    if (!QFile::copy(from, to)) return fail("cannot copy", from);
    return true;
  }

  bool fail(const char* what, const QString& path) {
    std::fprintf(stderr, "larkspan-artwork: %s %s\n", what, qPrintable(path));
    ok_ = false;
    return false;
  }

  QString sourcePath(const QString& source) const { return sources_ + source; }

 private:
  const QString sources_;
  const QString vector_;
  QSet<QString> staged_;
  bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: larkspan-artwork SOURCE_FOLDER APP_FOLDER BUILTIN_FOLDER\n");
    return 2;
  }
  // Painting on images needs a GUI application; the offscreen platform
  // opens no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString sources = QString::fromLocal8Bit(argv[1]) + "/";
  const QString app_folder = QString::fromLocal8Bit(argv[2]);
  const QString images = app_folder + "/images/";
  const QString builtin = QString::fromLocal8Bit(argv[3]) + "/";
  const QString icons = app_folder + "/share/icons/hicolor/";
  for (const QString& folder : {images + "files_ext", images + "tray/normal", images + "tray/win-linux-black", builtin}) {
    if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "larkspan-artwork: cannot create %s\n", qPrintable(folder));
      return 1;
    }
  }
  Writer writer(sources, images + kVectorFolder);

  for (int id = 0; id < kPixmapCount; ++id) {
    const PixmapEntry pixmap = pixmapEntry(id);
    const ArtworkEntry* art = programImageArtwork(pixmap.file);
    if (art == nullptr || art->width != pixmap.width || art->height != pixmap.height) {
      writer.fail("no source of its design size for", QString::fromLatin1(pixmap.file));
    }
  }
  for (int i = 0; i < kProgramImageArtworkCount; ++i) {
    const ArtworkEntry& art = kProgramImageArtwork[i];
    writer.render(art.source, art.look, QSize(art.width, art.height), images + art.file);
  }
  for (const ArtworkEntry& art : kTrayArtwork) {
    writer.render(art.source, art.look, QSize(art.width, art.height), images + "tray/" + art.file);
  }
  writer.stage(QString::fromLatin1(kRemovedMarkSource));
  for (const QString& icon : fileTypeIconNames()) {
    const QString source = fileTypeIconSource(icon);
    if (!writer.stage(source)) continue;
    const QImage image = renderArtwork(writer.sourcePath(source), ArtLook::kNormal,
                                       QSize(kFileTypeIconSide, kFileTypeIconSide));
    writer.save(image, images + "files_ext/" + icon + ".png", source);
    writer.save(removedLook(image, writer.sourcePath(kRemovedMarkSource)),
                images + "files_ext/" + icon + "_removed.png", source);
  }
  for (int i = 0; i < kBuiltInArtworkCount; ++i) {
    const ArtworkEntry& art = kBuiltInArtwork[i];
    writer.render(art.source, art.look, QSize(art.width, art.height), builtin + art.file);
  }
  for (const QString& name : builtInImageNames()) {
    bool found = false;
    for (int i = 0; i < kBuiltInArtworkCount && !found; ++i) found = name == QLatin1String(kBuiltInArtwork[i].file);
    if (!found) writer.fail("no source for the built-in image", name);
  }
  for (int side : kApplicationIconSizes) {
    const QString folder = icons + QString("%1x%1/apps/").arg(side);
    if (!QDir().mkpath(folder)) {
      writer.fail("cannot create", folder);
      continue;
    }
    writer.render(kApplicationIconSource, ArtLook::kNormal, QSize(side, side),
                  folder + kApplicationIconName + ".png");
  }
  writer.copy(writer.sourcePath(kApplicationIconSource),
              icons + "scalable/apps/" + kApplicationIconName + ".svg");
  return writer.ok() ? 0 : 1;
}
