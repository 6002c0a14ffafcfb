/*
 * Lays a drop-down button over the left edge of a fixed-size line edit and turns Return into a
 * keyword for the filter menu. The line emits no request itself: the menu stores the text and
 * sends it.
 */
#include "ui-backup/explorer/file-filter-bar.h"

#include "component/quil-icon-button.h"
#include "ui-backup/explorer/explorer-look.h"
#include "ui-backup/explorer/file-filter-menu.h"

namespace {

constexpr int kPixmapSearch = 43;  // icon_advanced_search.png
constexpr int kPixmapSearchHover = 44;
constexpr int kPixmapSearchPressed = 45;
constexpr int kStyleBareToolButton = 23;
// Lengths at 96 DPI.
constexpr int kButtonWidth = 34;
constexpr int kButtonHeight = 24;
constexpr int kButtonLeft = 1;
constexpr int kButtonTop = 3;
constexpr int kLineHeight = 28;
constexpr int kLineWidth = 212;

using explorer_look::Px;
using explorer_look::Style;
using explorer_look::Text;

}  // namespace

FileFilterBar::FileFilterBar(QWidget* parent) : QLineEdit(parent), search_button_(new QuilIconButton(kPixmapSearch)) {
  search_button_->setParent(this);
  search_button_->setHoverIcon(kPixmapSearchHover);
  search_button_->setPressedIcon(kPixmapSearchPressed);
  search_button_->setStyleSheet(Style(kStyleBareToolButton));
  // Without a cursor of its own the button would inherit the line edit's text beam.
  search_button_->setCursor(Qt::ArrowCursor);
  search_button_->setToolTip(Text("filter_search"));
  search_button_->setAccessibleName(Text("filter_search"));
  search_button_->setFixedSize(Px(kButtonWidth), Px(kButtonHeight));
  // No layout places the button. Unscaled it spans 1 to 35 across and 3 to 27 down in the 212 by
  // 28 line.
  search_button_->move(Px(kButtonLeft), Px(kButtonTop));

  // The text starts right of the button.
  setStyleSheet(explorer_look::Scaled(FileFilterMenu::lineEditStyle() +
                                      QStringLiteral("QLineEdit {padding-left: %1px;}").arg(kButtonWidth)));
  setFixedSize(Px(kLineWidth), Px(kLineHeight));
  connect(this, &QLineEdit::returnPressed, this, &FileFilterBar::keywordChange);
}

FileFilterBar::~FileFilterBar() = default;

void FileFilterBar::setFilterMenu(FileFilterMenu* menu) {
  filter_menu_ = menu;
  search_button_->setMenu(menu);
}

void FileFilterBar::keywordChange() {
  // An empty line is passed on too and clears the stored keyword. The QPointer is also null once
  // the menu is destroyed.
  if (filter_menu_ != nullptr) filter_menu_->setKeyword(text());
}
