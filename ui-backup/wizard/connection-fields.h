// The fields of a connection form, shared by the wizard's connection page
// (connection-setting-page.h) and the settings window's (settings/
// pref-connection.h): the line edits in the kit's line-edit look, the
// hidden computer-name edit and the server box whose own edit leaves the
// frame to the box. Sizes are the caller's. GUI thread only.
#pragma once

#include <QString>

#include "lib/ustring/ustring.h"

class BHListComboBox;
class QLineEdit;
class QWidget;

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
