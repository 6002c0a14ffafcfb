#include "component/style-sheets.h"

QString styleSheetText(int id, double margin, const StyleSheetPaths& paths) {
  (void)margin;
  (void)paths;
  if (id < 0 || id >= kStyleSheetCount) return QString();
  return QStringLiteral("QWidget { font-size: 12px; color: #505A64; }");
}
