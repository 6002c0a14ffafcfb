#include "component/style-sheets.h"

// Palette: text #505A64; control border #C8D2DC, hover border #B4BEC8;
// disabled text #96A0AA on #F6F8FA; accent #0086E5; row separator #EBF0F5,
// row hover #F5FAFF, row selected #E6F5FF; menu frame #A0AAB4. Lengths are
// the 96-DPI design values. Paths are joined by concatenation, never by
// QString::arg: a folder name may hold "%1".

namespace {

// Menu or list rows: 26px high, 12px, white, text #505A64, 8px on the left.
const char kMenuRows[] =
    "QMenu::item { height: 26px; font-size: 12px; background-color: white; color: #505A64; padding: 0px 8px 0px 8px; }\n"
    "QMenu::item:selected { color: white; background-color: #0086E5; border: 1px solid #0086E5; }\n";

const char kListRows[] =
    "QAbstractItemView::item { height: 26px; font-size: 12px; background-color: white; color: #505A64; "
    "padding: 0px 0px 0px 8px; }\n"
    "QAbstractItemView::item:selected { color: white; background-color: #0086E5; border: 1px solid #0086E5; }\n";

QString checkBoxes(const QString& widget, const QString& indicator, const QString& checked, const QString& unchecked,
                   bool outline) {
  QString s;
  s += widget + " { font-size: 12px; color: #505A64; spacing: 8px;" + (outline ? "" : " outline: none;") + " }\n";
  s += widget + ":disabled { color: #C0CCD2; }\n";
  s += widget + "::indicator { width: 22px; height: 22px; }\n";
  const struct {
    const char* state;
    const char* file;
  } kStates[] = {
      {":checked", "_normal"},          {":checked:hover", "_hover"},     {":checked:focus", "_hover"},
      {":checked:disabled", "_disable"}, {":unchecked", "_normal"},       {":unchecked:hover", "_hover"},
      {":unchecked:focus", "_hover"},    {":unchecked:disabled", "_disable"},
  };
  for (const auto& state : kStates) {
    const QString& image = QString(state.state).startsWith(":checked") ? checked : unchecked;
    // A border image fills the indicator's box, which grows with the
    // scale; a plain image would keep its 96-DPI pixels.
    s += widget + "::" + indicator + state.state + " { border-image: url(:/images/" + image + state.file + ".png); }\n";
  }
  return s;
}

// The combo box of id 3; id 22 changes the drop-down and the focus colour.
QString comboBox(bool server_list) {
  const QString arrow = server_list ? "bt_searchbh" : "trigger";
  QString s;
  s += "QComboBox { color: #505A64; background-color: white; border: 1px solid #C8D2DC; font-size: 12px; "
       "padding-left: 8px;";
  s += server_list ? " combobox-popup: 0; }\n" : " }\n";
  s += "QComboBox:disabled { color: #96A0AA; background-color: #F6F8FA; }\n";
  s += "QComboBox:hover { border: 1px solid #B4BEC8; }\n";
  s += server_list ? "QComboBox:focus { border: 1px solid #0086E6; }\n" : "QComboBox:focus { border: 1px solid #B4BEC8; }\n";
  s += server_list ? "QComboBox::drop-down { width: 27px; height: 26px; border: none; }\n"
                   : "QComboBox::drop-down { width: 26px; height: 28px; border: none; }\n";
  // Border images fill the arrow's box, which grows with the scale (the
  // pictures are the drop-down's size at 96 DPI); plain images would keep
  // their 96-DPI pixels.
  s += server_list ? "QComboBox::down-arrow { width: 27px; height: 26px; border-image: url(:/images/" + arrow +
                         "_normal.png); }\n"
                   : "QComboBox::down-arrow { width: 26px; height: 28px; border-image: url(:/images/" + arrow +
                         "_normal.png); }\n";
  if (server_list) s.replace("bt_searchbh_normal.png", "bt_searchbh.png");
  s += "QComboBox::down-arrow:hover { border-image: url(:/images/" + arrow + "_hover.png); }\n";
  s += "QComboBox::down-arrow:disabled { border-image: url(:/images/" + arrow + "_disable.png); }\n";
  s += "QComboBox::down-arrow:on { border-image: url(:/images/" + (server_list ? arrow : arrow + "_click") +
       ".png); }\n";
  s += "QComboBox QAbstractItemView { border: 1px solid #C8D2DC; outline: 0px; }\n";
  s += kListRows;
  if (server_list) {
    s += "QAbstractItemView::item:hover { color: white; background-color: #0086E5; border: 1px solid #0086E5; }\n";
  }
  return s;
}

QString dateComboBox() {
  QString s;
  s += "QComboBox { color: #505A64; background-color: white; border: 1px solid #C8D2DC; font-size: 12px; "
       "padding-left: 8px; }\n";
  s += "QComboBox::drop-down { width: 26px; height: 28px; border: none; }\n";
  s += "QComboBox::down-arrow { width: 26px; height: 28px; border-image: url(:/images/trigger_date.png); }\n";
  s += "QComboBox::down-arrow:hover { border-image: url(:/images/trigger_date_hover.png); }\n";
  s += "QComboBox::down-arrow:on { border-image: url(:/images/trigger_date_press.png); }\n";
  s += "QToolButton { color: #0086e5; background-color: white; border: none; }\n";
  s += "QToolButton::menu-indicator { image: none; width: 0px; height: 0px; }\n";
  s += "QSpinBox::up-button, QSpinBox::down-button { width: 0px; height: 0px; }\n";
  s += "QMenu { background-color: white; border: 1px solid #A0AAB4; }\n";
  s += kMenuRows;
  s += "QWidget#qt_calendar_navigationbar { background-color: white; }\n";
  return s;
}

// The button family of ids 6 to 9: per state the text colour, the border
// and the vertical gradient.
struct ButtonState {
  const char* selector;  // after QAbstractButton
  const char* text;      // nullptr: unchanged
  const char* border;
  const char* top;
  const char* bottom;
};

QString buttonRule(const ButtonState& state) {
  QString s = QString("QAbstractButton") + state.selector + " { ";
  if (state.text != nullptr) s += QString("color: ") + state.text + "; ";
  s += QString("border: 1px solid ") + state.border + "; ";
  s += QString("background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 ") + state.top + ", stop: 1 " +
       state.bottom + "); }\n";
  return s;
}

// `states` in the order hover, pressed, focus, disabled, plain.
QString buttonFamily(const ButtonState (&states)[5], const QString& margin_line, const QString& padding,
                     bool focus_before_pressed) {
  QString s;
  s += buttonRule(states[0]);
  if (focus_before_pressed) {
    s += buttonRule(states[2]);
    s += buttonRule(states[1]);
  } else {
    s += buttonRule(states[1]);
    s += buttonRule(states[2]);
  }
  s += buttonRule(states[3]);
  QString plain = buttonRule(states[4]);
  plain.chop(3);  // " }\n"
  plain += " font-size: 12px; outline: none; border-radius: 3px; \n" + margin_line + padding +
           " min-width: 52px; height: 28px; }\n";
  s += plain;
  return s;
}

const ButtonState kBlue[5] = {
    {":hover", "#FFFFFF", "#0077CC", "#25A4FF", "#028AEB"},
    {":pressed", "#FFFFFF", "#0077CC", "#1897F2", "#0182DF"},
    {":focus", "#FFFFFF", "#0077CC", "#25A4FF", "#028AEB"},
    {":disabled", "#99D4FF", "#1687D9", "#32AAFF", "#1994EB"},
    {"", "#FFFFFF", "#1687D9", "#32AAFF", "#1994EB"},
};
const ButtonState kGrey[5] = {
    {":hover", "#505A64", "#B4BEC8", "#F5FAFF", "#E7ECF1"},
    {":pressed", "#505A64", "#B4BEC8", "#EBF0F5", "#E1E6EB"},
    {":focus", nullptr, "#B4BEC8", "#F5FAFF", "#E7ECF1"},
    {":disabled", "#96A0AA", "#C8D2DC", "#F5FAFF", "#EBF0F5"},
    {"", "#505A64", "#C8D2DC", "#F5FAFF", "#EBF0F5"},
};
const ButtonState kRed[5] = {
    {":hover", "#FFFFFF", "#C43B3B", "#F96868", "#DF4848"},
    {":pressed", "#FFFFFF", "#C43B3B", "#E85656", "#D94646"},
    {":focus", "#FFFFFF", "#C43B3B", "#F96868", "#DF4848"},
    {":disabled", "#FFB2B2", "#D14949", "#FA7070", "#EB5F5F"},
    {"", "#FFFFFF", "#D14949", "#FA7070", "#EB5F5F"},
};

const char kScrollBars[] =
    "QScrollBar:vertical { width: 12px; margin: 0px 3px 0px 0px; border: none; background: transparent; }\n"
    "QScrollBar:horizontal { height: 12px; margin: 0px 0px 3px 0px; border: none; background: transparent; }\n"
    "QScrollBar::handle:vertical { background: #E0E0E0; min-height: 20px; }\n"
    "QScrollBar::handle:horizontal { background: #E0E0E0; min-width: 20px; }\n"
    "QScrollBar::handle:hover { background: #C0C0C0; }\n"
    "QScrollBar::handle:pressed { background: #A0A0A0; }\n"
    "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }\n"
    "QScrollBar::up-arrow, QScrollBar::down-arrow, QScrollBar::left-arrow, QScrollBar::right-arrow "
    "{ width: 0px; height: 0px; }\n";

QString tree(const StyleSheetPaths& paths, bool check_boxes) {
  const QString& tmp = paths.scaledImages;
  QString s;
  s += "QTreeWidget { outline: 0px; border: none; font-size: 12px; color: #505A64; "
       "selection-background-color: transparent; selection-color: white; }\n";
  s += "QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings "
       "{ border-image: none; image: url(" + tmp + "tree_arrow2-1.png); }\n";
  s += "QTreeView::branch:has-children:!has-siblings:closed:selected, "
       "QTreeView::branch:closed:has-children:has-siblings:selected { image: url(" + tmp + "tree_arrow2-2.png); }\n";
  s += "QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings "
       "{ border-image: none; image: url(" + tmp + "tree_arrow1-1.png); }\n";
  s += "QTreeView::branch:open:has-children:!has-siblings:selected, "
       "QTreeView::branch:open:has-children:has-siblings:selected { image: url(" + tmp + "tree_arrow1-2.png); }\n";
  s += "QTreeView::branch:open:!has-children { image: none; }\n";
  s += "QTreeView::indicator { width: 22px; height: 22px; }\n";
  if (check_boxes) {
    const struct {
      const char* state;
      const char* image;
    } kIndicators[] = {
        {":checked", "checkbox2_normal"},          {":checked:hover", "checkbox2_hover"},
        {":checked:disabled", "checkbox2_disable"}, {":unchecked", "checkbox1_normal"},
        {":unchecked:hover", "checkbox1_hover"},    {":unchecked:disabled", "checkbox1_disable"},
        {":indeterminate", "checkbox3_normal"},     {":indeterminate:hover", "checkbox3_hover"},
        {":indeterminate:disabled", "checkbox3_disable"},
    };
    for (const auto& indicator : kIndicators) {
      s += QString("QTreeView::indicator") + indicator.state + " { border-image: url(:/images/" + indicator.image +
           ".png); }\n";
    }
  } else {
    s += "QTreeView::item:selected, QTreeView::item:hover { background: transparent; }\n";
  }
  return s;
}

}  // namespace

QString styleSheetText(int id, double margin, const StyleSheetPaths& paths) {
  const QString margin_line = "margin-right: " + QString::number(margin, 'g') + "px; \n";
  switch (id) {
    case 0:
      return checkBoxes("QCheckBox", "indicator", "checkbox2", "checkbox1", true);
    case 1:
      return checkBoxes("QRadioButton", "indicator", "radio_button2", "radio_button1", false);
    case 2:
      return "QListWidget { background-image: url(" + paths.scaledImages +
             "tab2.png); background-repeat: repeat-x; background-position: bottom; background-origin: content; "
             "border: none; font-size: 12px; outline: none; }\n"
             "QListWidget::item { border: 1px solid #D7E1EB; border-top: none; border-bottom: none; "
             "border-style: none; }\n"
             "QListWidget::item:selected { background-image: url(" +
             paths.scaledImages + "tab.png); background-repeat: no-repeat; background-position: bottom center; }\n";
    case 3:
      return comboBox(false);
    case 4:
    case 24:
      return dateComboBox();
    case 5:
      return "QAbstractButton { color: #0086E5; font-size: 16px; font-weight: bold; min-height: 20px; border: none; "
             "background: none; }\n";
    case 6: {
      QString s = buttonFamily(kBlue, QString(), "padding-left: 20px; padding-right: 20px;", true);
      return s;
    }
    case 7:
      return buttonFamily(kBlue, margin_line, "padding-left: 14px; padding-right: 14px;", false);
    case 8:
      return buttonFamily(kGrey, margin_line, "padding-left: 14px; padding-right: 14px;", false);
    case 9:
      return buttonFamily(kRed, margin_line, "padding-left: 14px; padding-right: 14px;", false);
    case 10:
      return "QPushButton { font-size: 12px; border-radius: 3px; padding-left: 14px; padding-right: 14px; "
             "color: #505A64; border: 1px solid #C8D2DC; outline: none; "
             "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #F5FAFF, stop: 1 #F0F5FA); }\n"
             "QPushButton:hover, QPushButton:focus { border: 1px solid #B4BEC8; "
             "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #F5FAFF, stop: 1 #EBF0F5); }\n"
             "QPushButton:pressed { border: 1px solid #B4BEC8; "
             "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #EBF0F5, stop: 1 #E6EBF0); }\n"
             "QPushButton:disabled { color: #96A0AA; }\n";
    case 11:
      return "QAbstractButton { border: none; padding: 0px; outline: none; background: transparent; }\n"
             "QAbstractButton:pressed, QAbstractButton:disabled { border: none; padding: 0px; outline: none; "
             "background: transparent; }\n";
    case 12:
      return "QPushButton, QPushButton:hover, QPushButton:pressed, QPushButton:disabled { font-size: 12px; "
             "padding-left: 6px; padding-right: 6px; color: white; border: none; "
             "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #25A4FF, stop: 1 #028AEB); }\n";
    case 13:
      return "QPushButton { font-size: 12px; padding: 6px; color: #0086e5; background-color: #FFFFFF; border: none; }\n"
             "QPushButton:hover { background-color: #e6f5ff; }\n"
             "QPushButton:pressed { color: white; "
             "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #25A4FF, stop: 1 #028AEB); }\n"
             "QPushButton:disabled { color: white; background-color: white; }\n";
    case 14:
      // No widget asks for it and no copy of its picture is written.
      return "QWidget { background-image: url(" + paths.scaledImages + "shadow_category.png); }\n";
    case 15:
      return "QMenu { border: 1px solid #C8D2DC; background-color: white; margin: 0px; padding: 4px; }\n"
             "QMenu::separator { height: 1px; background: #EBF0F5; }\n"
             "QMenu::item { color: #505A64; }\n"
             "QMenu::item:selected { color: white; background-color: #0086E6; height: 28px; }\n";
    case 16:
      return tree(paths, true);
    case 17:
      return "QWidget { background-image: url(" + paths.scaledImages + "bg_title.png); }\n";
    case 18:
      return "QHeaderView::section { color: #0086E5; background-color: white; border: 1px solid #E1EBF5; "
             "border-left: none; padding-left: 8px; height: 28px; font-size: 12px; font-weight: normal; }\n"
             "QHeaderView::section:last { border-right: none; }\n"
             "QHeaderView::section:hover { color: #0095FF; }\n"
             "QHeaderView::section:pressed { color: #0077CC; }\n"
             "QHeaderView::section:disabled { color: #9DCFF2; }\n"
             "QHeaderView::down-arrow { width: 28px; height: 28px; image: url(" +
             paths.appFolder + "/images/trigger_click.png); }\n" +
             "QHeaderView::up-arrow { width: 28px; height: 28px; image: url(" + paths.appFolder +
             "/images/trigger_click_reverse.png); }\n";
    case 19:
      return QString(
                 "QTableView { color: #505A64; border: none; outline: none; }\n"
                 "QLabel { color: #505A64; }\n"
                 "QTableView::item { border-bottom: 1px solid #EBF0F5; }\n"
                 "QTableView::item:hover { background-color: #F5FAFF; }\n"
                 "QTableView::item:selected { color: #505A64; background-color: #E6F5FF; }\n"
                 "QMenu { background-color: white; border: 1px solid #A0AAB4; }\n") +
             kMenuRows;
    case 20:
      return "QPushButton { outline: none; }\n"
             "QPushButton:pressed { border: 2px inset #A9A9A9; padding-top: 2px; padding-left: 2px; }\n";
    case 21:
      return kScrollBars;
    case 22:
      return comboBox(true);
    case 23:
      return "QToolButton { padding: 0px; border: none; outline: none; background: transparent; }\n"
             "QToolButton::menu-indicator { width: 0px; height: 0px; }\n"
             "QToolButton:pressed, QToolButton:disabled { padding: 0px; border: none; outline: none; "
             "background: transparent; }\n";
    case 25:
      return QString(
                 "QToolButton { border: none; padding: 0px; outline: none; }\n"
                 "QToolButton::menu-indicator { image: none; width: 0px; height: 0px; }\n"
                 "QMenu { background-color: white; border: 1px solid #A0AAB4; }\n") +
             kMenuRows + "QMenu::item:selected { color: black; background-color: #0086E5; border: 1px solid #0086E5; }\n";
    case 26:
      return "QPushButton { background: transparent; color: #505A64; border: none; border-radius: 3px; "
             "padding-right: 6px; outline: 0px; }\n"
             "QPushButton:hover, QPushButton:pressed { color: #505A64; }\n";
    case 27:
      return "QPushButton { background: transparent; color: #505A64; font-size: 13px; border: 0px; "
             "border-radius: 3px; padding-left: 0px; outline: 0px; }\n"
             "QPushButton:hover { color: #0086E5; font-weight: normal; }\n"
             "QPushButton:pressed { color: #0086F0; font-weight: normal; }\n"
             "QPushButton:disabled { color: gray; }\n";
    case 28:
      return tree(paths, false);
    case 29:
      return "QMenu { background-color: White; border: 1px solid #A0AAB4; }\n"
             "QLabel { color: #505A64; font-size: 12px; }\n";
    case 30:
      return "QToolButton { border: 1px solid #C8D2DC; border-radius: 3px; outline: none; "
             "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #F5FAFF, stop: 1 #F0F5FA); }\n"
             "QToolButton:hover { border: 1px solid #B4BEC8; "
             "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #F5FAFF, stop: 1 #EBF0F5); }\n"
             "QToolButton:pressed { border: 1px solid #B4BEC8; "
             "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #EBF0F5, stop: 1 #E6EBF0); }\n";
    case 31:
      return "QProgressBar { background-color: #D2DCE6; border-radius: 3px; border: none; }\n"
             "QProgressBar::chunk { background-color: #0086E5; width: 2px; }\n";
    default:
      return QString();
  }
}
