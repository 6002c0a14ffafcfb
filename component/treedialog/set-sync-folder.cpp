#include "component/treedialog/set-sync-folder.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include "component/file-system-tree-widget-item.h"
#include "component/item-delegate.h"
#include "component/quil-button.h"
#include "component/quil-folder-chooser.h"
#include "component/quil-tree-widget.h"
#include "component/ui-resource-manager.h"
#include "lib/log.h"
#include "libui/ui-string-table.h"

namespace {

constexpr char kLog[] = "set_sync_folder";

// Rows of the text table.
constexpr int kAppName = 100;
constexpr int kBtnOk = 102;
constexpr int kBtnCancel = 64;

// Pixmap 12: the header's new-folder button.
constexpr int kNewFolderPixmap = 12;
// Style 0: the kit's check box.
constexpr int kCheckBoxStyle = 0;

// The first character may not be a full stop; no character may be one of
// \ / : * ? " < > |.
const char kNamePattern[] = R"(^[^\.\\\/:*?"<>|][^\\\/:*?"<>|]*)";

const char kLabelStyle[] = "QLabel { color: #505A64; font-size: 12px }";
const char kNameEditStyle[] =
    "QLineEdit { \n\tborder: 1px solid #C8D2DC; \n\tcolor: #505A64; \n\tbackground-color: #FFFFFF; \n"
    "\tfont-size: 12px; \n} \n"
    "QLineEdit:hover { \n\tborder: 1px solid #B4BEC8; \n} \n"
    "QLineEdit:focus { \n\tborder: 1px solid #0086E6; \n} \n"
    "QLineEdit:disabled { \n\tborder: 1px solid #C8D2DC; \n\tcolor: #96A0AA; \n\tbackground-color: #F6F8FA; \n}";

UIResourceManager* Look() { return UIResourceManager::getInstance(); }

int Scaled(int pixels) { return static_cast<int>(pixels * Look()->getScale()); }

QString ScaledStyle(const QString& style) { return Look()->scaleStyleSheet(style); }

}  // namespace

bool QuilTreeHelper::canCreateFolder(QTreeWidgetItem* item) { return item != nullptr; }

QuilTreeDialog::QuilTreeDialog(int mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint |
                          Qt::WindowCloseButtonHint),
      context_(new QuilTreeDialogContext(mode, this)) {
  setWindowTitle(UiStringTable::get(kAppName));
  const double scale = Look()->getScale();
  setFixedSize(static_cast<int>(450 * scale), static_cast<int>(395 * scale));
}

QuilTreeDialog::~QuilTreeDialog() = default;

void QuilTreeDialog::initialize() {
  setupUi();
  connectWidgets();
  if (helper_ != nullptr) helper_->populate(this);
}

void QuilTreeDialog::setupUi() {
  QuilTreeDialogContext* c = context_;
  auto* name_row = new QHBoxLayout;
  if (c->mode == 2) {
    c->nameTitleLabel = new QLabel(this);
    c->nameTitleLabel->setStyleSheet(ScaledStyle(kLabelStyle));
    c->nameEdit = new QLineEdit(this);
    c->nameEdit->setContextMenuPolicy(Qt::NoContextMenu);
    c->nameEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    c->nameEdit->setFixedSize(Scaled(164), Scaled(28));
    c->nameTitleLabel->setBuddy(c->nameEdit);
    c->nameEdit->setValidator(new QRegExpValidator(
        QRegExp(QString::fromLatin1(kNamePattern), Qt::CaseSensitive, QRegExp::RegExp), c->nameEdit));
    c->nameEdit->setStyleSheet(ScaledStyle(kNameEditStyle));
    name_row->setContentsMargins(0, 0, 0, 0);
    name_row->addWidget(c->nameTitleLabel, 1);
    name_row->addWidget(c->nameEdit, 0);
  }

  c->tree = new QuilTreeWidget;
  c->tree->setFocusPolicy(Qt::StrongFocus);
  c->tree->setColumnCount(1);
  c->folderChooser = new QuilFolderChooser(c->tree);
  c->folderChooser->setButtonPixmap(Look()->getPixmap(kNewFolderPixmap));
  updateNewFolderButton(c->tree->currentItem(), false);

  if (c->mode == 0) {
    c->checkBox = new QCheckBox(this);
    c->checkBox->setStyleSheet(ScaledStyle(Look()->getStyleSheet(kCheckBoxStyle)));
  }

  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->setContentsMargins(Scaled(10), 0, Scaled(10), 0);
  if (c->mode == 2) {
    column->addLayout(name_row);
    column->addSpacing(Scaled(8));
    c->descriptionLabel = new QLabel(this);
    c->descriptionLabel->setWordWrap(true);
    c->descriptionLabel->setFocusPolicy(Qt::StrongFocus);
    c->descriptionLabel->setStyleSheet(ScaledStyle(kLabelStyle));
    column->addWidget(c->descriptionLabel);
    column->addSpacing(Scaled(8));
  } else {
    delete name_row;
  }
  column->addWidget(c->folderChooser, 1);
  if (c->mode == 0) {
    column->addSpacing(Scaled(8));
    column->addWidget(c->checkBox, 1);
  }

  c->okButton = new QuilButton(UiStringTable::get(kBtnOk), QuilButton::kBlue);
  c->cancelButton = new QuilButton(UiStringTable::get(kBtnCancel), QuilButton::kGrey);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(Scaled(10));
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(c->cancelButton, 1, Qt::AlignRight);
  buttons->addWidget(c->okButton, 0, Qt::AlignRight);

  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  const int margin = Scaled(10);
  outer->setContentsMargins(margin, margin, margin, margin);
  outer->setAlignment(Qt::AlignTop);
  outer->addLayout(column);
  outer->addSpacing(Scaled(26));
  outer->addLayout(buttons);
  setStyleSheet(ScaledStyle("QDialog { background-color: white;}"));
}

void QuilTreeDialog::connectWidgets() {
  QuilTreeDialogContext* c = context_;
  connect(c->tree, &QTreeWidget::itemExpanded, this, &QuilTreeDialog::slotItemExpanded);
  connect(c->tree, &QTreeWidget::itemSelectionChanged, this, &QuilTreeDialog::slotSelectionChanged);
  connect(c->tree, &QTreeWidget::currentItemChanged, this, &QuilTreeDialog::slotItemChanged);
  connect(c->tree, &QuilTreeWidget::sigKeyPressEvent, this, &QuilTreeDialog::slotKeyPressed);
  if (ItemDelegate* delegate = c->folderChooser->delegate()) {
    connect(delegate, &ItemDelegate::sigKeyPressed, this, &QuilTreeDialog::slotKeyPressed);
    // After the view's own closeEditor slot (connected when the delegate
    // was set), so the editor is gone and its text committed when the
    // filler looks.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, &QuilTreeDialog::slotEditingItemClosed);
  }
  connect(c->folderChooser, &QuilFolderChooser::sigActionBtnClicked, this, &QuilTreeDialog::slotAddNewFolder);
  connect(c->okButton, &QPushButton::clicked, this, &QuilTreeDialog::slotApplyBtnClicked);
  connect(c->cancelButton, &QPushButton::clicked, this, &QDialog::close);
  if (c->nameEdit != nullptr) {
    connect(c->nameEdit, &QLineEdit::textEdited, this, &QuilTreeDialog::slotEnableSaveButton);
  }
  if (c->checkBox != nullptr) {
    connect(c->checkBox, &QCheckBox::clicked, this, &QuilTreeDialog::slotEnableSaveButton);
  }
}

void QuilTreeDialog::setNameTitle(const QString& text) {
  if (context_->nameTitleLabel != nullptr) context_->nameTitleLabel->setText(text);
}

void QuilTreeDialog::setName(const QString& text) {
  if (context_->nameEdit != nullptr) context_->nameEdit->setText(text);
}

void QuilTreeDialog::setDescription(const QString& text) {
  if (context_->descriptionLabel != nullptr) context_->descriptionLabel->setText(text);
}

void QuilTreeDialog::setChooserText(const QString& text) {
  if (context_->folderChooser != nullptr) context_->folderChooser->setText(text);
}

void QuilTreeDialog::setChooserPixmap(const QPixmap& pixmap) {
  if (context_->folderChooser != nullptr) context_->folderChooser->setIconPixmap(pixmap);
}

void QuilTreeDialog::setCheckBoxText(const QString& text) {
  if (context_->checkBox != nullptr) context_->checkBox->setText(text);
}

void QuilTreeDialog::setCheckBoxChecked(bool checked) {
  if (context_->checkBox != nullptr) context_->checkBox->setChecked(checked);
}

void QuilTreeDialog::updateNewFolderButton(QTreeWidgetItem* item, bool wanted) {
  if (context_->folderChooser == nullptr) return;
  const bool allowed = helper_ != nullptr ? helper_->canCreateFolder(item) : item != nullptr;
  context_->folderChooser->setButtonEnabled(allowed && wanted);
}

void QuilTreeDialog::slotItemExpanded(QTreeWidgetItem* tree_item) {
  context_->expandedItem = dynamic_cast<FileSystemTreeWidgetItem*>(tree_item);
  if (helper_ == nullptr) return;
  helper_->prepareExpand(this);
  helper_->loadChildren(this);
}

void QuilTreeDialog::slotSelectionChanged() {
  QuilTreeWidget* tree = context_->tree;
  if (QTreeWidgetItem* current = tree->currentItem()) scrollTreeToItem(tree, current);
}

void QuilTreeDialog::slotItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* /*previous*/) {
  if (current == nullptr) return;
  context_->okButton->setEnabled(true);
  updateNewFolderButton(current, true);
  QTreeWidgetItem* editing = context_->editingItem;
  if (editing != nullptr && editing->text(0).isEmpty() && helper_ != nullptr) helper_->cancelNewFolder(this);
}

void QuilTreeDialog::slotKeyPressed(QKeyEvent* event) {
  QTreeWidgetItem* current = context_->tree->currentItem();
  if (event->key() == Qt::Key_F2) {
    updateNewFolderButton(current, context_->mode != 0);
    if (helper_ != nullptr) helper_->renameRequested(this);
  } else if (event->key() == Qt::Key_Escape) {
    if (helper_ != nullptr) helper_->cancelNewFolder(this);
    updateNewFolderButton(context_->tree->currentItem(), true);
  }
}

void QuilTreeDialog::slotEditingItemClosed() {
  if (helper_ != nullptr) {
    if (context_->isNewFolder) {
      helper_->commitNewFolder(this);
    } else {
      helper_->renameFinished(this);
    }
  }
  updateNewFolderButton(context_->tree->currentItem(), true);
}

void QuilTreeDialog::slotAddNewFolder() {
  QuilTreeWidget* tree = context_->tree;
  QTreeWidgetItem* current = tree->currentItem();
  // The button is enabled only for a current item; a click that arrives
  // without one (queued behind a change) makes nothing.
  if (current == nullptr || helper_ == nullptr) return;
  const bool was_blocked = tree->blockSignals(true);
  updateNewFolderButton(current, false);
  if (!current->isExpanded()) {
    // Loaded here, then expanded: with the signals blocked the expansion
    // does not load the children a second time.
    slotItemExpanded(current);
    current->setExpanded(true);
  }
  helper_->beginNewFolder(this);
  tree->blockSignals(was_blocked);
}

void QuilTreeDialog::slotApplyBtnClicked() {
  QuilTreeWidget* tree = context_->tree;
  if (QTreeWidgetItem* editing = context_->editingItem) {
    // Closing the editor commits the typed name (slotEditingItemClosed,
    // with whatever the filler does, its wait sheet included); the choice
    // is judged on the next turn of the event loop.
    if (QWidget* editor = tree->itemWidget(editing, 0)) {
      QAbstractItemDelegate* delegate = tree->itemDelegate();
      Q_EMIT delegate->commitData(editor);
      Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    } else {
      // No editor shows (it closed without reaching the filler): commit
      // what the item holds.
      slotEditingItemClosed();
    }
    // A filler that keeps the item in editing would have OK post itself
    // for ever: the user presses OK again instead.
    if (context_->editingItem == nullptr) QTimer::singleShot(0, this, &QuilTreeDialog::slotApplyBtnClicked);
    return;
  }
  auto* item = dynamic_cast<FileSystemTreeWidgetItem*>(tree->currentItem());
  if (item == nullptr) {
    LK_LOG(Logger::L_INFO, kLog, "No current item is chosen in QuilTreeDialog\n");
    return;
  }
  if (helper_ != nullptr && helper_->acceptItem(this, item)) {
    close();
    return;
  }
  LK_LOG(Logger::L_INFO, kLog, "Chosen item is invalid\n");
}

void QuilTreeDialog::slotEnableSaveButton() {
  if (context_->tree->currentItem() != nullptr) context_->okButton->setEnabled(true);
}

void splitServerPath(const QString& path, QString* share, QString* sub_path) {
  const int slash = path.indexOf(QLatin1Char('/'));
  if (slash < 0) {
    *share = path;
    *sub_path = QStringLiteral("/");
    return;
  }
  *share = path.left(slash);
  *sub_path = path.mid(slash);
}

QString makeServerPath(const QString& share, const QString& sub_path) {
  if (share == QLatin1String("home")) return QStringLiteral("/home/Larkspan") + sub_path;
  return QStringLiteral("/") + share + sub_path;
}

QString trimTrailingDotsAndSpaces(const QString& text) {
  int end = text.size();
  while (end > 0 && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('.'))) --end;
  return text.left(end);
}

QString defaultFolderName(QTreeWidgetItem* parent) {
  QSet<QString> taken;
  if (parent != nullptr) {
    for (int i = 0; i < parent->childCount(); ++i) taken.insert(parent->child(i)->text(0).toCaseFolded());
  }
  const QString base = QStringLiteral("Larkspan");
  if (!taken.contains(base.toCaseFolded())) return base;
  for (int n = 1;; ++n) {
    const QString candidate = base + QString::number(n);
    if (!taken.contains(candidate.toCaseFolded())) return candidate;
  }
}
