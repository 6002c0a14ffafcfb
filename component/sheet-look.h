// The look the sheets take from the UI resource registry, the pictures and
// the text table, gathered in one place for the sheets' sources (not a
// public interface). GUI thread only.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>

class QWidget;

namespace sheet_look {

double Scale();
// trunc(px × scale).
int Scaled(double px);
// `style` with every pixel length scaled.
QString ScaledStyle(const QString& style);
// The registry's style `id` with `margin`, scaled.
QString ButtonStyle(int id, double margin);
QPixmap Picture(int id);
// The message pictures: the theme's dialog icon of the kind where the
// desktop's theme has it, else ours (pixmaps 30 and 31, the warning and
// error pictures), at the size of ours.
enum class MessagePicture { kInformation, kQuestion, kWarning, kError };
QPixmap MessagePictureOf(MessagePicture kind);
QString Text(const char* key);
// Every visible widget under `sheet` (not the sheet), in pre-order.
QList<QWidget*> VisibleDescendants(QWidget* sheet);

}  // namespace sheet_look
