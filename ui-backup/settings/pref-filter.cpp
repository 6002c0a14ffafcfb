/*
 * Edits a black-list filter file through a sorted list of text entries, a size field and check
 * boxes. The constructor builds the widgets and reads a filter into loaded_. A show copies loaded_
 * into entries_ and the widgets, and the add and delete slots then change entries_ and the table
 * together, row for row. apply goes the other way: it fills a copy of loaded_ from the page,
 * writes it, and only on success stores the two options, takes the copy as the new loaded_ and
 * emits the signal. Because edits never touch loaded_, showing the page again discards them.
 */
#include "ui-backup/settings/pref-filter.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "component/message-helpers.h"
#include "component/quil-button.h"
#include "component/quil-icon-button.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "libui/app-folders.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/settings/black-name-del-btn.h"
#include "ui-backup/settings/page-look.h"
#include "ui-backup/wizard/connection-fields.h"

namespace {

using settings_look::KitStyle;
using settings_look::Scaled;
using settings_look::ScaledSheet;
using settings_look::Text;

constexpr const char* kLog = "preference_debug";
constexpr int kCheckBoxStyle = 0;
constexpr int kTableHeaderStyle = 18;
constexpr int kScrollBarStyle = 21;
// "bt_icon_create2.png".
constexpr int kAddIcon = 28;
// 64 bits wide so that the conversion to bytes does not overflow: the largest limit, 10240000 MB,
// is 10737418240000 bytes, far beyond 32 bits.
constexpr uint64_t kBytesPerMb = 1048576;
constexpr int kMaxSizeMb = 10240000;
// Counted in UTF-16 units, as QLineEdit counts its maximum length, so the UTF-8 text stored in the
// filter can be longer in bytes.
constexpr int kMaxEntryChars = 255;
// This and the sizes below are for scale 1 and go through Scaled before they reach a widget.
constexpr int kRowHeight = 28;
constexpr int kEditHeight = 28;
constexpr int kAddButtonWidth = 36;
constexpr int kBoxLabelWidth = 380;
constexpr int kSizeGap = 12;
constexpr int kSizeUnitGap = 6;
constexpr int kEditorGap = 10;
constexpr int kListSpacing = 6;
constexpr int kPageSpacing = 10;

// An optional star, a name without star, colon, question mark, double
// quote, angle brackets, bar or slashes, an optional star.
const char kEntryPattern[] = R"(\*?[^*:?"<>|\\/]+\*?)";

const char kTableStyle[] =
    "QTableWidget { background: #FFFFFF; color: #505A64; font-size: 12px; border: 1px solid #D7E1EB; padding: 0px; "
    "margin: 0px; "
    "outline: none; }"
    "QTableWidget::item { border: none; border-bottom: 1px solid #EBF0F5; padding: 0px; margin: 0px; }"
    "QTableWidget::item:selected { background: #E6F5FF; color: #505A64; }";

// The filter holds UTF-8 and the page QString. This and FromUtf8 are the two directions, so an
// entry that is loaded and written back keeps its characters.
ustring U(const QString& text) { return ustring(text.toUtf8().toStdString()); }

QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

// The filter files of this process (GUI thread only).
struct FilterFiles {
  // False until setFolders has run. The path getters test it, so a caller that asks first gets the
  // running program's folders.
  bool set = false;
  QString user;
  QString fallback;
};

// A local static is built on the first call, so the paths can be used from any start-up code
// without depending on the order in which globals are built. All pages of the process share them.
FilterFiles& Files() {
  static FilterFiles files;
  return files;
}

// Destroys the set's contents and initialises it again, so that it can take new values at once.
void ClearSet(value_type_string_set* set) {
  vt_string_set_destroy(set);
  (void)vt_string_set_init(set, 0);
}

// An entry's rule, by where its stars are.
int AddEntryRule(FileSection* file, const QString& entry) {
  // Only the number and the place of the stars decide. "draft*" becomes the prefix "draft" and
  // "*name" the suffix "name", while "*a*" (two stars) and "a*b" (one inside) fall through to the
  // glob rule with their stars kept.
  const int stars = entry.count(QLatin1Char('*'));
  if (stars == 0) return BlackList2::InsertFilter(file, BlackList2::FILTER_KEY_NAME, U(entry));
  if (stars == 1 && entry.endsWith(QLatin1Char('*'))) {
    return BlackList2::InsertFilter(file, BlackList2::FILTER_KEY_PREFIX, U(entry.left(entry.size() - 1)));
  }
  // The star is cut off, but a full stop after it stays: "*.iso" gives the suffix ".iso".
  if (stars == 1 && entry.startsWith(QLatin1Char('*'))) {
    return BlackList2::InsertFilter(file, BlackList2::FILTER_KEY_SUFFIX, U(entry.mid(1)));
  }
  return BlackList2::InsertFilter(file, BlackList2::FILTER_KEY_GLOB, U(entry));
}

// Also true for an empty text, where both counts are 0; slotAddFilter has already returned by
// then.
bool StarsOnly(const QString& text) { return text.count(QLatin1Char('*')) == text.size(); }

// QIntValidator leaves a number above its top as unfinished input, which
// the field would then hold; a number can only grow as it is typed, so it
// is refused here.
class SizeValidator : public QIntValidator {
 public:
  // The bounds go to the base class, and validate reads the upper one back through top(), so the
  // limit is held in one place.
  SizeValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}
  // Invalid makes the line edit drop the keystroke. With "1024000" in the field a further "1"
  // would give 10240001, above the top, so the field stays at 1024000.
  State validate(QString& input, int& pos) const override {
    const State state = QIntValidator::validate(input, pos);
    if (state != Intermediate) return state;
    // An empty field does not parse as a number and keeps the base class's answer, so the user can
    // clear the field before typing a new limit.
    bool is_number = false;
    const qlonglong value = input.toLongLong(&is_number);
    return is_number && value > top() ? Invalid : state;
  }
};

}  // namespace

// cleanPath removes a trailing slash and doubled separators before the file name is added. A later
// call replaces both paths; a page already built keeps the rules it read but would write to the
// new user path, since apply asks for the path again.
void FileFilterPage::setFolders(const AppFolders& folders) {
  FilterFiles& files = Files();
  files.user = QDir::cleanPath(folders.data) + "/blacklist.filter";
  files.fallback = QDir::cleanPath(folders.app) + "/conf/blacklist.filter";
  files.set = true;
}

QString FileFilterPage::userFilterPath() {
  if (!Files().set) setFolders(AppFoldersOfThisProgram());
  return Files().user;
}

QString FileFilterPage::defaultFilterPath() {
  if (!Files().set) setFolders(AppFoldersOfThisProgram());
  return Files().fallback;
}

// The layout must exist before the build methods run, since they append to it, and the order of
// the calls is the order on the page.
FileFilterPage::FileFilterPage(QWidget* dialog) : PreferencePage(dialog) {
  layout_ = new QVBoxLayout(this);
  layout_->setSpacing(Scaled(kPageSpacing));
  layout_->setContentsMargins(Scaled(10), Scaled(15), Scaled(10), Scaled(10));
  layout_->setAlignment(Qt::AlignTop);
  buildSizeRow();
  buildListSection();
  // QString::replace changes the string it is called on, so two copies are needed: the accessible
  // name gets a bare full stop between blanks, the visible label one in double quotes.
  QString dot_name = Text("setting_filter_point_prefix");
  QString dot_label = dot_name;
  dot_prefix_box_ = addBoxRow(dot_name.replace(QLatin1String("%1"), QLatin1String(" . ")),
                              dot_label.replace(QLatin1String("%1"), QLatin1String("\".\"")));
  temp_files_box_ = addBoxRow(Text("sync_temp_file"), Text("sync_temp_file"));
  // Keeping deleted files is no rule about which files match: it stands
  // apart, below the rules, under a heading of its own.
  local_delete_title_ = new QLabel(Text("setting_filter_local_delete_title"), this);
  local_delete_title_->setStyleSheet(settings_look::LabelStyle());
  local_delete_title_->setFocusPolicy(Qt::StrongFocus);
  layout_->addSpacing(Scaled(kPageSpacing));
  layout_->addWidget(local_delete_title_);
  keep_remote_box_ = addBoxRow(Text("setting_filter_ignore_local_delete"), Text("setting_filter_ignore_local_delete"));

  connect(this, &FileFilterPage::sigSyncRuleChanged, GlobalConnecter::getInstance(),
          &GlobalConnecter::sigSyncRuleChanged);
  connect(add_button_, &QPushButton::clicked, this, &FileFilterPage::slotAddFilter);
  // textEdited and clicked come from the user only. The setText and setChecked calls in showEvent
  // do not raise them, so filling the page does not count as a change.
  connect(size_edit_, &QLineEdit::textEdited, this, &PreferencePage::sigContentChanged);
  for (QCheckBox* box : {dot_prefix_box_, temp_files_box_, keep_remote_box_}) {
    connect(box, &QCheckBox::clicked, this, &PreferencePage::sigContentChanged);
  }
  // Installed once the widgets exist, because eventFilter uses rule_table_ for whichever object it
  // watches.
  description_label_->installEventFilter(this);
  rule_table_->installEventFilter(this);
  name_editor_->installEventFilter(this);
  // Fills loaded_ only; the table, the field and the boxes get their values in showEvent.
  loadRules();
}

FileFilterPage::~FileFilterPage() = default;

void FileFilterPage::buildSizeRow() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  size_label_ = new QLabel(Text("setting_filter_max_size"), this);
  size_unit_label_ = new QLabel(Text("setting_filter_size_unit"), this);
  size_unit_label_->setStyleSheet(settings_look::LabelStyle());
  size_label_->setStyleSheet(settings_look::LabelStyle());
  // Labels take no focus by default. This one is a stop in the chain of setupTabOrder, so it needs
  // a focus policy that Tab accepts.
  size_label_->setFocusPolicy(Qt::StrongFocus);
  size_edit_ = makeConnectionEdit(Text("setting_filter_zero_desc"), this);
  size_edit_->setFixedHeight(Scaled(kEditHeight));
  size_edit_->setToolTip(Text("setting_filter_size_limit_tooltip"));
  size_edit_->setAccessibleName(Text("setting_filter_max_size"));
  // The field owns its validator and deletes it with itself.
  size_edit_->setValidator(new SizeValidator(0, kMaxSizeMb, size_edit_));
  size_label_->setBuddy(size_edit_);
  row->addWidget(size_label_);
  row->addSpacing(Scaled(kSizeGap));
  row->addWidget(size_edit_);
  row->addSpacing(Scaled(kSizeUnitGap));
  row->addWidget(size_unit_label_);
  row->addStretch(1);
  layout_->addLayout(row);
}

void FileFilterPage::buildListSection() {
  auto* section = new QVBoxLayout;
  section->setContentsMargins(0, 0, 0, 0);
  section->setSpacing(Scaled(kListSpacing));
  description_label_ = new QLabel(
      ScaledSheet(QStringLiteral("<div style='line-height: 16px;'>%1</div>").arg(Text("setting_filter_table_desc"))),
      this);
  description_label_->setWordWrap(true);
  description_label_->setStyleSheet(settings_look::LabelStyle());
  description_label_->setFocusPolicy(Qt::StrongFocus);

  rule_table_ = new QTableWidget(0, 1, this);
  rule_table_->setHorizontalHeaderLabels({Text("setting_filter_table_title")});
  QHeaderView* header = rule_table_->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Stretch);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setHighlightSections(false);
  header->setFixedHeight(Scaled(kRowHeight));
  header->setStyleSheet(KitStyle(kTableHeaderStyle));
  rule_table_->verticalHeader()->hide();
  rule_table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  rule_table_->verticalHeader()->setDefaultSectionSize(Scaled(kRowHeight));
  rule_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  rule_table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells cannot be edited in place, so a row's text changes only through the slots and stays
  // equal to the entry at the same index in entries_.
  rule_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rule_table_->setShowGrid(false);
  rule_table_->setFocusPolicy(Qt::StrongFocus);
  rule_table_->setAccessibleName(Text("setting_filter_table_title"));
  rule_table_->setStyleSheet(ScaledSheet(kTableStyle) + KitStyle(kScrollBarStyle));
  // The rows' delete buttons follow the rows in view.
  rule_table_->viewport()->installEventFilter(this);
  // Scrolling moves the rows but leaves the buttons where they were placed, so they are laid out
  // again on each scroll step, and on a change of column width because a button fills its whole
  // cell.
  connect(rule_table_->verticalScrollBar(), &QScrollBar::valueChanged, this, &FileFilterPage::placeRowButtons);
  connect(header, &QHeaderView::sectionResized, this, &FileFilterPage::placeRowButtons);

  auto* editor_row = new QHBoxLayout;
  editor_row->setContentsMargins(0, 0, 0, 0);
  editor_row->setSpacing(0);
  const QString hint = Text("setting_filter_table_editor_tooltip");
  name_editor_ = makeConnectionEdit(hint, this);
  name_editor_->setAccessibleName(hint);
  name_editor_->setFixedHeight(Scaled(kEditHeight));
  name_editor_->setMaxLength(kMaxEntryChars);
  // While typing, the "b" of "a*b" is refused, since a star may only stand first or last. A lone
  // "*" is an unfinished match and stays in the field, and setText bypasses the validator, so
  // slotAddFilter makes checks of its own.
  name_editor_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kEntryPattern)), name_editor_));
  // Created without a parent; adding the section to the page's layout at the end of this method
  // makes the page its parent and owner.
  auto* add = new QuilButton(QString(), QuilButton::kGreyPush);
  add->setIconById(kAddIcon);
  add->setAccessibleName(Text("accessible_add_filename_button"));
  add->setToolTip(Text("accessible_add_filename_button"));
  add->setFixedSize(Scaled(kAddButtonWidth), Scaled(kEditHeight));
  add_button_ = add;
  editor_row->addWidget(name_editor_);
  editor_row->addSpacing(Scaled(kEditorGap));
  editor_row->addWidget(add_button_);

  section->addWidget(description_label_);
  section->addWidget(rule_table_);
  section->addLayout(editor_row);
  layout_->addLayout(section);
}

// The text is a separate label because a QCheckBox does not wrap its own. The box therefore needs
// an accessible name, and the label names the box as its buddy.
QCheckBox* FileFilterPage::addBoxRow(const QString& accessible_name, const QString& label_text) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setAlignment(Qt::AlignLeft);
  auto* box = new QCheckBox(this);
  box->setAccessibleName(accessible_name);
  box->setStyleSheet(KitStyle(kCheckBoxStyle));
  auto* label = new QLabel(label_text, this);
  label->setWordWrap(true);
  label->setFixedWidth(Scaled(kBoxLabelWidth));
  label->setStyleSheet(settings_look::LabelStyle());
  label->setBuddy(box);
  row->addWidget(box, 0, Qt::AlignTop);
  row->addWidget(label);
  layout_->addLayout(row);
  return box;
}

void FileFilterPage::loadRules() {
  const QString user = userFilterPath();
  if (QFileInfo::exists(user)) {
    // Load returns 0 on success. A missing user filter is the normal first state and skips this
    // block without a log line.
    if (loaded_.Load(U(user)) == 0) return;
    // A user filter the rules module refuses: the page starts from the
    // shipped default, which an apply then writes over the refused file.
    LK_LOG(Logger::L_ERR, kLog, "Failed to Load Filter.\n");
  }
  if (loaded_.Load(U(defaultFilterPath())) != 0) LK_LOG(Logger::L_ERR, kLog, "Failed to Load Filter.\n");
}

// References into the filter are used between GetFilter and ReturnFilter, so everything the page
// needs is copied into members before the filter is given back.
void FileFilterPage::takeLoadedRules() {
  entries_.clear();
  Filter* rules = loaded_.GetFilter();
  const FileSection& file = rules->File;
  // Whole-number division: a stored 5767168 bytes is 5.5 MB and shows as 5, and 1000 bytes shows
  // as 0.
  size_limit_mb_ = file.max_size / kBytesPerMb;
  for (size_t i = 0; i < file.black_name.used; ++i) entries_ << FromUtf8(file.black_name.set[i]);
  // An extension is held without its full stop, a suffix with it, so the extension "iso" and the
  // suffix ".iso" both become "*.iso" and merge into one row below.
  for (size_t i = 0; i < file.black_ext.used; ++i) entries_ << "*." + FromUtf8(file.black_ext.set[i]);
  for (size_t i = 0; i < file.black_prefix.used; ++i) entries_ << FromUtf8(file.black_prefix.set[i]) + "*";
  for (size_t i = 0; i < file.black_suffix.used; ++i) entries_ << "*" + FromUtf8(file.black_suffix.set[i]);
  for (size_t i = 0; i < file.black_glob.used; ++i) entries_ << FromUtf8(file.black_glob.set[i]);
  dot_prefix_allowed_ = true;
  const value_type_string_set& common_prefixes = rules->Common.black_prefix;
  for (size_t i = 0; i < common_prefixes.used; ++i) {
    // Only a value that is exactly "." counts; another common prefix such as "~$" is passed over.
    // A "." among the [File] prefixes does not reach this loop and shows as the row ".*" instead.
    if (std::string(common_prefixes.set[i]) == ".") dot_prefix_allowed_ = false;
  }
  loaded_.ReturnFilter();
  // rowOf and slotAddFilter search by halves and rely on this order. std::unique removes only
  // neighbouring duplicates, so the sort has to come first.
  std::sort(entries_.begin(), entries_.end());
  entries_.erase(std::unique(entries_.begin(), entries_.end()), entries_.end());
}

void FileFilterPage::showEvent(QShowEvent* event) {
  PreferencePage::showEvent(event);
  // Must come before rebuildTable and the widget calls below, which read the members it sets. The
  // rules come from memory, not from the file again, whereas the two options are read from
  // SystemDB on each show.
  takeLoadedRules();
  rebuildTable();
  size_edit_->setText(QString::number(size_limit_mb_));
  // Under "Files that match these rules are not backed up." a ticked box
  // leaves its files out; what is stored keeps its meaning (the common
  // "." prefix rule, the option to back temporary files up).
  dot_prefix_box_->setChecked(!dot_prefix_allowed_);
  temp_files_box_->setChecked(!SystemDB::getSyncTempFile());
  keep_remote_box_->setChecked(SystemDB::getIgnoreLocalRemove());
}

// lower_bound gives the first entry not less than the text, so equality still has to be checked:
// looking for "c.txt" among "b.txt" and "d.txt" stops at "d.txt" and returns -1. The comparison is
// case-sensitive.
int FileFilterPage::rowOf(const QString& entry) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), entry);
  return at != entries_.end() && *at == entry ? static_cast<int>(at - entries_.begin()) : -1;
}

// Reads entries_, so the entry must already stand at this index. The table takes ownership of the
// item and deletes one it replaces.
void FileFilterPage::setRowItem(int row) {
  const QString& entry = entries_.at(row);
  auto* item = new QTableWidgetItem(entry);
  item->setToolTip(entry);
  rule_table_->setItem(row, 0, item);
}

void FileFilterPage::rebuildTable() {
  // Painting is held back while the rows are filled, so a long list is drawn once.
  rule_table_->setUpdatesEnabled(false);
  rule_table_->clearContents();
  rule_table_->setRowCount(entries_.size());
  for (int row = 0; row < entries_.size(); ++row) setRowItem(row);
  rule_table_->setUpdatesEnabled(true);
  placeRowButtons();
}

// Collects the cells in view, adds buttons if there are too few, then moves the buttons onto the
// cells. It has to run after every change of the rows or of the view.
void FileFilterPage::placeRowButtons() {
  QWidget* viewport = rule_table_->viewport();
  const int rows = rule_table_->rowCount();
  QList<QRect> cells;
  QStringList rules;  // the entry of each cell's row
  // Starts at the row under the viewport's top edge, which may be partly cut off, and stops at the
  // first row below the bottom. With rows 28 high and a view 150 high, unscrolled, the tops 0 to
  // 140 fit and six cells are taken.
  for (int row = rows > 0 ? rule_table_->rowAt(0) : -1; row >= 0 && row < rows; ++row) {
    const QRect cell = rule_table_->visualRect(rule_table_->model()->index(row, 0));
    if (cell.top() >= viewport->height()) break;
    cells << cell;
    const QTableWidgetItem* item = rule_table_->item(row, 0);
    rules << (item != nullptr ? item->text() : QString());
  }
  // The pool only grows; spare buttons are hidden and used again later. Nothing is deleted here,
  // which matters because a button's own click leads back into this method through
  // slotDeleteFilter.
  while (row_buttons_.size() < cells.size()) {
    auto* button = new BlackNameDelBtn(viewport);
    // The button stands over whichever row is at its place now.
    connect(button, &BlackNameDelBtn::clickedRemove, this,
            [this, button] { slotDeleteFilter(rule_table_->rowAt(button->geometry().center().y())); });
    row_buttons_ << button;
  }
  for (int i = 0; i < row_buttons_.size(); ++i) {
    BlackNameDelBtn* button = row_buttons_.at(i);
    if (i < cells.size()) {
      button->setGeometry(cells.at(i));
      // The table has no text for removing: the button is named by the
      // rule it removes, as the row's own tool tip is.
      button->button()->setToolTip(rules.at(i));
      button->button()->setAccessibleName(rules.at(i));
      button->show();
    } else {
      button->hide();
    }
  }
}

BlackNameDelBtn* FileFilterPage::rowButton(int row) const {
  for (BlackNameDelBtn* button : row_buttons_) {
    // isHidden asks about the button itself and not its window, so the lookup also works while the
    // window is not on screen.
    if (!button->isHidden() && rule_table_->rowAt(button->geometry().center().y()) == row) return button;
  }
  return nullptr;
}

void FileFilterPage::slotAddFilter() {
  const QString text = name_editor_->text();
  // A text already listed stays in the editor, where the user can alter it.
  if (text.isEmpty() || rowOf(text) >= 0) return;
  // Stars alone name no file: a lone "*" would be an empty prefix, which
  // bars every name or is refused.
  if (text == QLatin1String("*.") || StarsOnly(text)) {
    name_editor_->clear();
    return;
  }
  // The position that keeps the order: "c.txt" added to "b.txt", "d.txt" and "f.txt" gets row 1.
  // It serves for both the list and the table, and the list goes first because setRowItem reads
  // the entry from it.
  const int row = static_cast<int>(std::lower_bound(entries_.begin(), entries_.end(), text) - entries_.begin());
  entries_.insert(row, text);
  rule_table_->insertRow(row);
  setRowItem(row);
  placeRowButtons();
  name_editor_->clear();
  Q_EMIT sigContentChanged();
}

void FileFilterPage::slotDeleteFilter(int index) {
  // -1 is an ordinary input: rowAt gives it where there is no row, and currentRow when the table
  // has no current cell.
  if (index < 0 || index >= entries_.size()) return;
  entries_.removeAt(index);
  rule_table_->removeRow(index);
  placeRowButtons();
  Q_EMIT sigContentChanged();
}

bool FileFilterPage::eventFilter(QObject* watched, QEvent* event) {
  // The resize is not consumed; it goes on to the base class in the next statement.
  if (watched == rule_table_->viewport() && event->type() == QEvent::Resize) placeRowButtons();
  if (event->type() != QEvent::KeyPress) return PreferencePage::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  // Handled here because a table view uses Tab to step through its cells, which would hold the
  // keyboard inside the table. Returning true keeps the key from the widget.
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    focusNextPrevChild(key == Qt::Key_Tab);
    if (rule_table_->hasFocus()) {
      // Shows the current row's selection as the table takes the focus.
      if (QTableWidgetItem* current = rule_table_->currentItem()) {
        // Setting the item that is already current changes nothing, so it is cleared first to make
        // the table select the row again.
        rule_table_->setCurrentItem(nullptr);
        rule_table_->setCurrentItem(current);
      } else {
        rule_table_->setCurrentCell(0, rule_table_->currentColumn());
      }
    }
    return true;
  }
  // Limited to the table: in the name editor Space goes through as a blank, which may be part of a
  // file name.
  if (key == Qt::Key_Space && watched == rule_table_) {
    slotDeleteFilter(rule_table_->currentRow());
    return true;
  }
  return PreferencePage::eventFilter(watched, event);
}

void FileFilterPage::setupTabOrder(QWidget* previous, QWidget** last) {
  QWidget* chain[] = {size_label_,     size_edit_,      description_label_, rule_table_,
                      name_editor_,    add_button_,     dot_prefix_box_,    temp_files_box_,
                      local_delete_title_, keep_remote_box_};
  // setTabOrder links one pair at a time, so each widget becomes the predecessor of the next.
  for (QWidget* next : chain) {
    setTabOrder(previous, next);
    previous = next;
  }
  *last = keep_remote_box_;
}

// On a failure it returns at once and leaves the filter half filled, so it must be given a copy
// that the caller can throw away.
int FileFilterPage::fillRules(Filter* rules) const {
  (void)BlackList2::InsertFilter(&rules->Version, 1, 1);
  FileSection& file = rules->File;
  // Inserting adds to what a set holds, so without this a deleted entry would survive. black_ext
  // is emptied too, although no entry is written to it: its values return as suffixes, and a kept
  // "iso" would undo the deletion of "*.iso".
  for (value_type_string_set* set :
       {&file.black_name, &file.black_prefix, &file.black_suffix, &file.black_glob, &file.black_ext}) {
    ClearSet(set);
  }
  // The validator keeps the field within 0 to 10240000 MB; a larger
  // number read from the file is written back as it was shown.
  file.max_size = size_edit_->text().toULongLong() * kBytesPerMb;
  for (const QString& entry : entries_) {
    if (AddEntryRule(&file, entry) != 0) return -1;
  }
  const ustring dot(".");
  // Repeats until no "." is left, so that an unticked box leaves none and a ticked one puts back a
  // single one. With "~$" and "." loaded, unticking leaves "~$".
  while (BlackList2::StringSetValueExist(&rules->Common.black_prefix, dot)) {
    (void)BlackList2::RemoveFilter(&rules->Common, BlackList2::FILTER_KEY_PREFIX, dot);
  }
  if (dot_prefix_box_->isChecked() &&
      BlackList2::InsertFilter(&rules->Common, BlackList2::FILTER_KEY_PREFIX, dot) != 0) {
    return -1;
  }
  return 0;
}

void FileFilterPage::apply() {
  // Working on a copy leaves loaded_ as it was when filling or writing fails, so a later show
  // still presents the last good rules.
  BlackList2 rules(loaded_);
  int result = fillRules(rules.GetFilter());
  rules.ReturnFilter();
  // Skipped when filling failed, so incomplete rules do not reach the file. The filter has been
  // given back before the write.
  if (result == 0) result = rules.Write(U(userFilterPath()));
  if (result != 0) {
    // The old file stands whole (Write replaces it through a sibling), and
    // nothing of the page is stored: the options and the rules stay as
    // they were together.
    LK_LOG(Logger::L_ERR, kLog, "Failed to prepare new filter file\n");
    showErrorMessage(Text("app_name"), Text("err_invalid").arg(result), this);
    return;
  }
  (void)SystemDB::setSyncTempFile(!temp_files_box_->isChecked());
  (void)SystemDB::setIgnoreLocalRemove(keep_remote_box_->isChecked());
  // Without this the next show would bring back the rules from before the apply.
  loaded_ = rules;
  // Emitted last, so that whoever listens finds the new file and both options already stored.
  Q_EMIT sigSyncRuleChanged();
}
