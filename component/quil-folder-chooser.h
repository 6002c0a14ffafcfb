// The framed folder block of the wizard's backup chooser and the folder
// tree dialog: a header row (icon, text and an action button, the folder
// dialog's "new folder") above a folder tree view, inside one light
// border. The chooser styles the view and installs an ItemDelegate on it.
//
// The header text is shortened to the label's width (with an ellipsis)
// each time the chooser is shown, and the shortened text is kept: a text
// set while shown stays whole until the next show. GUI thread only.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class ItemDelegate;
class QLabel;
class QPushButton;
class QTreeView;

class QuilFolderChooser : public QWidget {
  Q_OBJECT

 public:
  // Builds the block around `view` (may be null: the header row alone),
  // which the block adopts. The delegate is the view's child.
  explicit QuilFolderChooser(QTreeView* view, QWidget* parent = nullptr);

  // Shows or hides the header row; the view stays.
  void setBlockVisible(bool visible);
  void setIconPixmap(const QPixmap& pixmap);
  void setText(const QString& text);
  // The action button's icon; the button becomes exactly as large as the
  // picture's logical size.
  void setButtonPixmap(const QPixmap& pixmap);
  void setButtonEnabled(bool enabled);

  // The view given at construction, or null.
  QTreeView* view() const { return view_; }
  // The delegate installed on the view, or null without a view.
  ItemDelegate* delegate() const { return delegate_; }

 Q_SIGNALS:
  // Every click of the action button.
  void sigActionBtnClicked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildHeader();
  void setUpView();

  QTreeView* view_;                   // owned by the block once laid out
  QWidget* header_ = nullptr;         // child of the block
  QLabel* iconLabel_ = nullptr;       // child of the header
  QLabel* textLabel_ = nullptr;       // child of the header
  QPushButton* actionButton_ = nullptr;  // child of the header
  ItemDelegate* delegate_ = nullptr;  // child of the view
};
