// GeneralOptions: the general options of the GUI as the system database's
// system_table keeps them (one key per member, named as the member). The
// starting values are those the option cache starts from; keys absent from
// the table leave them in place.
#pragma once

#include <cstdint>

#include "lib/ustring/ustring.h"

struct GeneralOptions {
  bool enable_desktop_notification = true;
  bool enable_iconoverlay = true;
  bool enable_filtered_iconoverlay = true;
  bool enable_context_menu = true;
  bool enable_startup = true;
  bool use_black_white_icon = false;
  bool show_tutorial = true;
  int32_t sync_mode = 0;   // sent with the task commands; not read here
  ustring open_folder;     // empty: none
};
