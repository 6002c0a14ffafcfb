// The item delegate of the folder trees (installed by QuilFolderChooser)
// and of the restore explorer: rows 28 pixels high (scaled), a name editor
// that refuses slashes and backslashes, Escape reported to the owner, and
// the rectangle of the check box it drew last, which QuilTreeWidget reads to
// draw its own check mark over it.
//
// GUI thread only: the last check-box rectangle is one for the whole process
// and is read by a row's drawing right after that row's check box was drawn.
#pragma once

#include <QItemDelegate>
#include <QRect>

class QKeyEvent;

class ItemDelegate : public QItemDelegate {
  Q_OBJECT

 public:
  // The folder trees' editors accept exactly the names this matches (a
  // QRegExp, which must match the whole text): one character or more, none
  // of them a slash or a backslash.
  static const char kFolderNamePattern[];

  explicit ItemDelegate(QObject* parent = nullptr);

  // The rectangle passed to the last drawCheck of any ItemDelegate of the
  // process; the null rectangle QRect() before the first, or after
  // forgetLastCheckRect().
  static QRect lastCheckRect();
  // Makes lastCheckRect() null again, so a reader can tell whether a
  // drawing it starts draws a check box.
  static void forgetLastCheckRect();

  // The base's width; a height of 28 times the scale factor, truncated.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // For a QLineEdit: a validator of kFolderNamePattern, no border, no
  // focus rectangle; fills it from the index and selects the whole text.
  // Other editors are only filled.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;

 Q_SIGNALS:
  // An Escape key press reached an editor; the event goes on to the base
  // afterwards (which closes the editor). Valid only during the emission.
  void sigKeyPressed(QKeyEvent* event);

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                 Qt::CheckState state) const override;
};
