// The kit's folder tree dialog: a modal dialog for choosing one folder in a
// tree, or creating a new folder there, and (in mode 2) for editing a name
// that goes with the choice. The dialog owns the layout, the buttons, the
// keys and the order of events; what the tree shows, how children load, how
// a folder is made and what accepting one means belong to a filler derived
// from QuilTreeHelper (the server's folders: remote-tree-helper.h).
//
//   QuilTreeDialog dialog(2, parent);
//   dialog.setTreeHelper(&helper);     // not owned: outlives the dialog
//   dialog.initialize();               // widgets, connections, populate
//   dialog.setName(...);               // any setters
//   dialog.exec();                     // always QDialog::Rejected
//
// The choice never travels by exec()'s result: the filler reports it with
// its own signals before the dialog closes. Modes:
//   0  the folder block, then a check box (setCheckBoxText/Checked)
//   1  the folder block only
//   2  a name row (title, field), a description, then the folder block
// The setters of widgets a mode lacks do nothing.
//
// Also the small text functions the windows share for server paths: a tree
// path is a share name alone or a share name, "/" and folder names ("home"
// the user's home share); the sub path always starts with "/".
//
// GUI thread only. Blocking work is the filler's (on Qt's global pool
// behind a wait sheet, component/blocking-call.h).
#pragma once

#include <QDialog>
#include <QObject>
#include <QPixmap>
#include <QString>

class FileSystemTreeWidgetItem;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;
class QuilButton;
class QuilFolderChooser;
class QuilTreeDialog;
class QuilTreeWidget;

// The dialog's widgets and editing state, shared with its filler, which
// reads and writes the fields directly. A child of the dialog; every
// pointer is null until the dialog's initialize() (and stays null in the
// modes that lack its widget).
class QuilTreeDialogContext : public QObject {
 public:
  QuilTreeDialogContext(int mode, QObject* parent) : QObject(parent), mode(mode) {}

  QLabel* nameTitleLabel = nullptr;       // mode 2
  QLineEdit* nameEdit = nullptr;          // mode 2
  QLabel* descriptionLabel = nullptr;     // mode 2
  QuilFolderChooser* folderChooser = nullptr;  // header (picture, text, new-folder button) and the tree
  QuilTreeWidget* tree = nullptr;         // one column of FileSystemTreeWidgetItems
  QCheckBox* checkBox = nullptr;          // mode 0
  // The new folder whose name is being typed; null when none.
  QTreeWidgetItem* editingItem = nullptr;
  // The item expanded last; null when it was of another class.
  FileSystemTreeWidgetItem* expandedItem = nullptr;
  QuilButton* okButton = nullptr;
  QuilButton* cancelButton = nullptr;
  const int mode;                         // 0, 1 or 2, fixed
  // True while editingItem is a folder being created (set by the filler).
  bool isNewFolder = false;
};

// The filler of a QuilTreeDialog. The dialog calls these on the GUI thread,
// each with itself (see the order in the dialog's slots); the filler
// reaches the widgets through QuilTreeDialog::context().
class QuilTreeHelper : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Fills the tree's top level and makes an item current (end of
  // initialize()).
  virtual void populate(QuilTreeDialog* dialog) = 0;
  // An item was expanded (context()->expandedItem is set): prepare it for
  // loading, e.g. drop its placeholder child.
  virtual void prepareExpand(QuilTreeDialog* dialog) = 0;
  // Right after prepareExpand: adds the expanded item's children; may wait
  // behind a modal sheet of its own.
  virtual void loadChildren(QuilTreeDialog* dialog) = 0;
  // True when no child of `parent` has `path` (used by the filler itself).
  virtual bool isNewChildPath(QTreeWidgetItem* parent, const QString& path) = 0;
  // F2 in the tree.
  virtual void renameRequested(QuilTreeDialog* dialog) = 0;
  // Escape, or the current item changed while the typed name is empty:
  // drops the folder being created, clears editingItem and isNewFolder.
  virtual void cancelNewFolder(QuilTreeDialog* dialog) = 0;
  // The new-folder button, after the current item was expanded: inserts an
  // editable item, sets editingItem and isNewFolder, opens its editor.
  virtual void beginNewFolder(QuilTreeDialog* dialog) = 0;
  // An item editor closed while isNewFolder is true: checks the name,
  // creates the folder or drops it, clears editingItem and isNewFolder.
  virtual void commitNewFolder(QuilTreeDialog* dialog) = 0;
  // An item editor closed while isNewFolder is false.
  virtual void renameFinished(QuilTreeDialog* dialog) = 0;
  // OK with a current folder item: reports the choice to the owner and
  // returns true, or explains the refusal (its own sheet) and returns false.
  virtual bool acceptItem(QuilTreeDialog* dialog, FileSystemTreeWidgetItem* item) = 0;
  // Before every enabling of the new-folder button: whether a folder may be
  // created under `item`. This base: any non-null item.
  virtual bool canCreateFolder(QTreeWidgetItem* item);
};

class QuilTreeDialog : public QDialog {
  Q_OBJECT

 public:
  // The frame only (title "app_name", a close button, a fixed 450 x 395
  // scaled) and the context; initialize() builds the rest.
  QuilTreeDialog(int mode, QWidget* parent = nullptr);
  ~QuilTreeDialog() override;

  // Once, before initialize(); not owned.
  void setTreeHelper(QuilTreeHelper* helper) { helper_ = helper; }
  // Builds the widgets, connects them and calls the filler's populate().
  // Without a filler the tree stays empty.
  void initialize();

  void setNameTitle(const QString& text);
  void setName(const QString& text);
  void setDescription(const QString& text);
  void setChooserText(const QString& text);
  void setChooserPixmap(const QPixmap& pixmap);
  void setCheckBoxText(const QString& text);
  void setCheckBoxChecked(bool checked);

  QuilTreeDialogContext* context() const { return context_; }

 private Q_SLOTS:
  void slotItemExpanded(QTreeWidgetItem* tree_item);
  void slotSelectionChanged();
  void slotItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void slotKeyPressed(QKeyEvent* event);
  void slotEditingItemClosed();
  void slotAddNewFolder();
  void slotApplyBtnClicked();
  void slotEnableSaveButton();

 private:
  void setupUi();
  void connectWidgets();
  // The new-folder button takes `wanted` when the filler accepts `item`,
  // else it is disabled.
  void updateNewFolderButton(QTreeWidgetItem* item, bool wanted);

  QuilTreeHelper* helper_ = nullptr;  // not owned
  QuilTreeDialogContext* context_;    // child of the dialog
};

// A tree path into its share and sub path: no "/" gives the whole path and
// "/"; otherwise the text before the first "/" (empty when the path starts
// with one) and the rest from that "/" on. Both outputs are always set.
void splitServerPath(const QString& path, QString* share, QString* sub_path);
// A destination as the user sees it: "/home/Larkspan" + sub path for the
// share "home" (case-sensitive), else "/" + share + sub path.
QString makeServerPath(const QString& share, const QString& sub_path);
// `text` without its trailing full stops and spaces.
QString trimTrailingDotsAndSpaces(const QString& text);
// The proposal for a new folder under `parent`: "Larkspan", "Larkspan1",
// "Larkspan2", ..., the first that no child's column-0 text equals when
// case is ignored. A null parent has no children.
QString defaultFolderName(QTreeWidgetItem* parent);
