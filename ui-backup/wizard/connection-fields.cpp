/*
 * Builds the widgets of a connection form and reads values back out of them. makeConnectionFields
 * assembles the form from the single makers and adds the sizes, which those makers leave open.
 * Style sheets pass through ScaledSheet before they are set. The widgets belong to their Qt
 * parent, so the returned pointers last only as long as it does.
 */
#include "ui-backup/wizard/connection-fields.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSize>

#include "component/quil-combo-box.h"
#include "component/ui-resource-manager.h"
#include "libui/ShAPI-win.h"
#include "libui/ui-string-table.h"

namespace {

// At equal specificity the later rule wins, so the order matters: a focused edit under the pointer
// keeps the blue :focus frame because :focus follows :hover.
const char kLineEditStyle[] =
    "QLineEdit { border: 1px solid #C8D2DC; font-size: 12px; color: #505A64; background: #FFFFFF; }"
    "QLineEdit:hover { border: 1px solid #B4BEC8; font-size: 12px; }"
    "QLineEdit:focus { border: 1px solid #0086E6; font-size: 12px; }"
    "QLineEdit:disabled { border: 1px solid #C8D2DC; font-size: 12px; color: #96A0AA; background: #F6F8FA; }";
// The server box draws the frame around its own edit.
const char kBoxEditOverrides[] =
    "QLineEdit { border: 0px; } QLineEdit:hover { border: 0px; } QLineEdit:focus { border: 0px; }"
    "QLineEdit:disabled { border: 0px; }";

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

QString ScaledSheet(const QString& sheet) { return UIResourceManager::getInstance()->scaleStyleSheet(sheet); }

constexpr int kCheckBoxStyle = 0;

}  // namespace

QLineEdit* makeConnectionEdit(const QString& placeholder, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(placeholder);
  edit->setContextMenuPolicy(Qt::NoContextMenu);
  edit->setAttribute(Qt::WA_MacShowFocusRect, false);
  edit->setStyleSheet(ScaledSheet(QString::fromLatin1(kLineEditStyle)));
  return edit;
}

QLineEdit* makeComputerNameEdit(QWidget* parent) {
  QLineEdit* edit = makeConnectionEdit(Text("treedialog_pc_title"), parent);
  // An explicit hide() also keeps the edit hidden when the parent is shown later.
  edit->hide();
  QString computer;
  if (getComputerName(computer)) edit->setText(computer);
  return edit;
}

BHListComboBox* makeServerBox(QWidget* parent) {
  auto* box = new BHListComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setAccessibleName(Text("connection_server"));
  auto* box_edit = new QLineEdit(box);
  box_edit->setPlaceholderText(Text("connection_server"));
  // The overrides must come last to beat the borders of the shared look; its font, colours and
  // fill stay in force.
  box_edit->setStyleSheet(ScaledSheet(QString::fromLatin1(kLineEditStyle) + QString::fromLatin1(kBoxEditOverrides)));
  // The box takes ownership of this edit and deletes the one setEditable(true) made.
  box->setLineEdit(box_edit);
  // setLineEdit turns completion back on.
  box->setCompleter(nullptr);
  return box;
}

ConnectionFields makeConnectionFields(const QSize& field, QWidget* parent) {
  ConnectionFields fields{};
  fields.computer_name = makeComputerNameEdit(parent);
  fields.computer_name->setFixedSize(field);
  fields.server_box = makeServerBox(parent);
  fields.server_box->setFixedSize(field);
  fields.user_name = makeConnectionEdit(Text("connection_username"), parent);
  fields.user_name->setAccessibleName(Text("connection_username"));
  fields.user_name->setFixedSize(field);
  fields.password = makeConnectionEdit(Text("connection_password"), parent);
  fields.password->setAccessibleName(Text("connection_password"));
  fields.password->setEchoMode(QLineEdit::Password);
  fields.password->setFixedSize(field);
  return fields;
}

QCheckBox* makeSslBox(QWidget* parent) {
  auto* box = new QCheckBox(Text("connection_ssl"), parent);
  box->setFocusPolicy(Qt::StrongFocus);
  box->setStyleSheet(ScaledSheet(UIResourceManager::getInstance()->getStyleSheet(kCheckBoxStyle)));
  return box;
}

void takeServerAddress(BHListComboBox* box, int index) {
  if (index < 0) return;
  // Replaces whatever was typed but leaves the current index alone. An item without UserRole data
  // yields an empty string and so clears the edit.
  box->setEditText(box->itemData(index, Qt::UserRole).toString());
}

// toStdString encodes as UTF-8, so "é" becomes two bytes. Nothing is trimmed: spaces around a
// password are kept.
ustring fieldText(const QString& text) { return ustring(text.toStdString()); }
