// The fields of a connection form, shared by the wizard's connection page
// (connection-setting-page.h) and the settings window's (settings/
// pref-connection.h): the line edits in the kit's line-edit look, the
// hidden computer-name edit and the server box whose own edit leaves the
// frame to the box. Sizes are the caller's. GUI thread only.
#pragma once

#include <QString>

#include "lib/ustring/ustring.h"

class BHListComboBox;
class QCheckBox;
class QLineEdit;
class QSize;
class QWidget;

// The fields of the form, children of `parent`, each `field` in size: the
// hidden computer-name edit, the server box, the user-name edit and the
// password edit (echo mode password), each edit named for assistive
// tools by its placeholder.
struct ConnectionFields {
  QLineEdit* computer_name;
  BHListComboBox* server_box;
  QLineEdit* user_name;
  QLineEdit* password;
};
ConnectionFields makeConnectionFields(const QSize& field, QWidget* parent);

// The TLS box "connection_ssl" in the kit's check-box look (scaled),
// taking the focus by Tab and click.
QCheckBox* makeSslBox(QWidget* parent);

// A line edit with `placeholder`, no context menu, no focus rectangle, in
// the kit's line-edit look (scaled).
QLineEdit* makeConnectionEdit(const QString& placeholder, QWidget* parent);

// The hidden edit holding the computer's name (getComputerName; empty when
// it cannot be read), placeholder "treedialog_pc_title".
QLineEdit* makeComputerNameEdit(QWidget* parent);

// The server box: editable, no insert, no completion, its own edit with
// the placeholder "connection_server" and a borderless look.
BHListComboBox* makeServerBox(QWidget* parent);

// A NAS picked in the box (index 0 or more): its address (the item's
// Qt::UserRole data) becomes the edit text. A negative index changes
// nothing.
void takeServerAddress(BHListComboBox* box, int index);

// A field's text as the record holds it: converted from UTF-16 unchanged.
ustring fieldText(const QString& text);
