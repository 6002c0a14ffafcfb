// An icon button with a drop-down menu (the welcome page's language
// choice): the menu opens on press, and choosing an entry emits its key.
// Several entries may share a key. GUI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class QMenu;
class QSignalMapper;
class QuilIconButton;

class QuilIconMenu : public QWidget {
  Q_OBJECT

 public:
  // The button shows the registry's picture `pixmap_id`, without the
  // drop-down arrow.
  QuilIconMenu(int pixmap_id, QWidget* parent);
  ~QuilIconMenu() override;

  // The button, for its pressed and hover pictures and its accessible name.
  QuilIconButton* button() const { return button_; }

  // Appends an entry showing `text` (no shortcut); choosing it emits
  // sigActionTriggered(key).
  void addAction(const QString& key, const QString& text);

 Q_SIGNALS:
  void sigActionTriggered(const QString& key);

 private:
  QuilIconButton* button_;  // child, in the layout
  // The menu has no parent widget, so that it takes no style or font from
  // the window the icon menu sits in; owned here, it dies with the icon
  // menu.
  std::unique_ptr<QMenu> menu_;
  QSignalMapper* mapper_;   // child
};
