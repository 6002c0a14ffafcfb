// FileFilterBar: the restore explorer's search line. A line edit with the
// filter menu's button inside its left edge; Enter hands the line's text to
// the menu as the stored filter's keyword, and the menu sends the whole
// stored filter.
//
// GUI thread only.
#pragma once

#include <QLineEdit>
#include <QPointer>

class FileFilterMenu;
class QuilIconButton;

class FileFilterBar : public QLineEdit {
  Q_OBJECT

 public:
  explicit FileFilterBar(QWidget* parent = nullptr);
  ~FileFilterBar() override;

  // Remembers `menu` (not owned; the body keeps it as long as the bar) and
  // makes it the drop-down of the line's button. The body calls it once.
  void setFilterMenu(FileFilterMenu* menu);

  QuilIconButton* searchButton() const { return search_button_; }

 public Q_SLOTS:
  // Enter: the line's text becomes the menu's keyword (sent). Nothing
  // before a menu is set.
  void keywordChange();

 private:
  QuilIconButton* search_button_;
  QPointer<FileFilterMenu> filter_menu_;
};
