// OptionSettingPage: the "Options" tab of the settings window. Whether the
// program starts at logon (the autostart entry that starts the launcher),
// whether the tray shows the black-and-white icon, and the language of the
// user interface. The first two are general options of SystemSetting; the
// language is the stored UI language code ("def": the system's), which
// takes effect at the next start: the page says so and restarts nothing.
//
// Load (on every show): the options' boxes, and the language item whose
// code equals the current one exactly; a code no item carries leaves the
// box without a current item. Loading is not a change.
//
// Apply: the two options and the language code are stored; a box without
// a current item keeps the stored code. When the options cannot be stored
// the page shows "err_database" and changes nothing further: not the
// language, the autostart entry or the tray, and the option cache goes
// back to what is stored. Otherwise a new code shows the restart notice,
// a changed start option creates or removes the autostart entry, and a
// changed tray option emits sigUpdateTray (the hub's, to the shell).
//
// Log component "preference_debug". GUI thread only.
#pragma once

#include "ui-backup/settings/preference-page.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QuilComboBox;

class OptionSettingPage : public PreferencePage {
  Q_OBJECT

 public:
  explicit OptionSettingPage(QWidget* dialog);

  void apply() override;
  void setupTabOrder(QWidget* previous, QWidget** last) override;

  QCheckBox* startBox() const { return start_box_; }
  QCheckBox* trayBox() const { return tray_box_; }
  QuilComboBox* languageBox() const { return language_box_; }

 Q_SIGNALS:
  // The tray icon option changed.
  void sigUpdateTray();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCheckBox* start_box_;          // child
  QCheckBox* tray_box_;           // child
  QHBoxLayout* language_row_;     // in layout_
  QLabel* language_label_;        // child
  QuilComboBox* language_box_;    // child
  QVBoxLayout* layout_;           // the page's
};
