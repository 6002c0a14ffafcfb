// PreferencePage: the base of every page of the settings window
// (GeneralSetting). A page reads its values from storage into its widgets
// in its own showEvent, each time it is shown, so edits that were not
// applied give way to the stored values when the user comes back to the
// page; it stores its edits in apply, which the window calls for the page
// showing only, from its OK button. The accessibility layer recognises
// pages by this class name: it keeps its name and meta-object.
//
// GUI thread only.
#pragma once

#include <QWidget>

class PreferencePage : public QWidget {
  Q_OBJECT

 public:
  explicit PreferencePage(QWidget* parent) : QWidget(parent) {}

  // Stores the page's edits (each page says what and where).
  virtual void apply() = 0;
  // Chains the keyboard focus from `previous` through the page's own
  // widgets (QWidget::setTabOrder) and puts the last widget of the chain in
  // `*last` (`previous` itself when the page has none).
  virtual void setupTabOrder(QWidget* previous, QWidget** last) = 0;

 Q_SIGNALS:
  // The user changed something on the page.
  void sigContentChanged();
};
