/*
 * Builds a bordered block with a header row above an optional tree view, and passes later changes
 * of icon, text and button on to the header's widgets. The constructor does all the building: it
 * makes the header first, then styles the view and gives it its delegate, and the layouts make
 * both children of the block. The setters rely on the header's pointers from then on. Pixel sizes
 * and style sheets are scaled when they are applied and are not worked out again here if the scale
 * changes.
 */
#include "component/quil-folder-chooser.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"
#include "component/icon-size.h"
#include "component/item-delegate.h"

namespace {

constexpr int kTreeStyle = 16;
constexpr int kTitleStripStyle = 17;
constexpr int kScrollBarStyle = 21;
// Row accessible_add_folder_button of the text table: "Add new folder".
constexpr int kAddFolderButtonName = 118;

// The fraction is cut off, not rounded: at scale 1.25 the header's 30 pixels become 37 and an
// inset of 1 stays 1.
int Scaled(int pixels) { return static_cast<int>(pixels * UIResourceManager::getInstance()->getScale()); }

QString Scaled(const QString& style) { return UIResourceManager::getInstance()->scaleStyleSheet(style); }

// Callers join the sheets they need first and pass the result through Scaled once.
QString StyleOf(int style_id) { return UIResourceManager::getInstance()->getStyleSheet(style_id, 0); }

}  // namespace

QuilFolderChooser::QuilFolderChooser(QTreeView* view, QWidget* parent) : QWidget(parent), view_(view) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  auto* block = new QWidget(this);
  block->setObjectName(QStringLiteral("WIZARDTREEBLOCK"));
  // The selector must match the object name set above; it keeps the border off the labels, button
  // and tree inside the block.
  block->setStyleSheet(Scaled(QStringLiteral("QObject#WIZARDTREEBLOCK { border: 1px solid #D7E1EB; \n }")));
  auto* block_box = new QVBoxLayout(block);
  block_box->setSpacing(0);
  block_box->setAlignment(Qt::AlignTop);
  // Inside the 1-pixel border.
  const int inset = Scaled(1);
  block_box->setContentsMargins(inset, inset, inset, inset);

  header_ = buildHeader();
  block_box->addWidget(header_);
  // setUpView dereferences view_, so a null view skips it and delegate_ stays null.
  if (view_ != nullptr) {
    setUpView();
    block_box->addWidget(view_);
  }
  outer->addWidget(block);
}

QWidget* QuilFolderChooser::buildHeader() {
  // Made without a parent; the constructor's addWidget hands it to the block.
  auto* header = new QWidget;
  iconLabel_ = new QLabel(header);
  textLabel_ = new QLabel(header);
  // Folder and server names are shown as they are: never read as markup
  // (which could name files to load), and shortened by their plain width.
  textLabel_->setTextFormat(Qt::PlainText);
  textLabel_->setFocusPolicy(Qt::StrongFocus);
  textLabel_->setStyleSheet(Scaled(QStringLiteral("QLabel { color: #505A64; }")));

  auto* title_box = new QHBoxLayout;
  title_box->setSpacing(0);
  title_box->setContentsMargins(0, 0, 0, 0);
  title_box->setAlignment(Qt::AlignLeft);
  title_box->addSpacing(Scaled(18));
  title_box->addWidget(iconLabel_);
  title_box->addSpacing(Scaled(8));
  title_box->addWidget(textLabel_);

  actionButton_ = new QPushButton(header);
  // The added rules follow the title strip's sheet, so they win over equally specific ones and
  // leave the button without border or outline.
  actionButton_->setStyleSheet(Scaled(StyleOf(kTitleStripStyle) +
                                      QStringLiteral("QPushButton { \n\tborder: none; \n\toutline: none; \n} \n"
                                                     "QPushButton::hover {} \nQPushButton::focus {} \n")));
  actionButton_->setAccessibleName(UiStringTable::get(kAddFolderButtonName));
  actionButton_->setToolTip(UiStringTable::get(kAddFolderButtonName));

  auto* row_box = new QHBoxLayout(header);
  row_box->setContentsMargins(0, 0, 0, 0);
  row_box->addLayout(title_box);
  row_box->addWidget(actionButton_);

  header->setFixedHeight(Scaled(30));
  header->setStyleSheet(Scaled(StyleOf(kTitleStripStyle)));
  connect(actionButton_, &QPushButton::clicked, this, &QuilFolderChooser::sigActionBtnClicked);
  return header;
}

void QuilFolderChooser::setUpView() {
  view_->setAutoScroll(false);
  view_->header()->hide();
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setAttribute(Qt::WA_MacShowFocusRect, false);
  view_->setStyleSheet(Scaled(StyleOf(kTreeStyle) + StyleOf(kScrollBarStyle)));
  // setItemDelegate does not take the delegate; the view does, as parent.
  delegate_ = new ItemDelegate(view_);
  view_->setItemDelegate(delegate_);
}

void QuilFolderChooser::setBlockVisible(bool visible) { header_->setVisible(visible); }

void QuilFolderChooser::setIconPixmap(const QPixmap& pixmap) { iconLabel_->setPixmap(pixmap); }

void QuilFolderChooser::setText(const QString& text) { textLabel_->setText(text); }

// Fixing the size stops the layout from stretching the button; a later picture of another size
// resizes it again.
void QuilFolderChooser::setButtonPixmap(const QPixmap& pixmap) {
  const QSize size = logicalIconSize(pixmap);
  actionButton_->setIcon(QIcon(pixmap));
  actionButton_->setIconSize(size);
  actionButton_->setFixedSize(size);
}

void QuilFolderChooser::setButtonEnabled(bool enabled) { actionButton_->setEnabled(enabled); }

// Cuts the label's current text, not a stored original: a text cut to fit 100 pixels stays cut
// when shown again at 300. Text that already fits comes back from elidedText unchanged, so
// repeated shows at one width alter nothing.
void QuilFolderChooser::showEvent(QShowEvent* event) {
  const QFontMetrics metrics(textLabel_->font());
  textLabel_->setText(metrics.elidedText(textLabel_->text(), Qt::ElideRight, textLabel_->width()));
  QWidget::showEvent(event);
}
