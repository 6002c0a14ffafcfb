/*
 * Gives interface texts by a fixed row number, translated into the current language. A constant
 * table pairs a name with its English text, and a row's position is its index. A caller that has
 * only a name turns it into an index with indexOf, then passes that to get, which asks Qt for the
 * translation and turns written escapes into real characters. keyAt and englishAt hand out the raw
 * columns. An index outside the table gives an empty answer, so the -1 of a failed search can be
 * passed straight on. The functions share only the constant table, so they need no order of calls.
 */
#include "libui/ui-string-table.h"

#include <QByteArray>
#include <QCoreApplication>

namespace {

// One line of the table, filled as an aggregate: the first literal goes to key and the second to
// english. Both are plain character pointers, so a row with the two swapped still compiles, and
// then indexOf no longer finds its name while get shows the name as text. A row does not store its
// index; the trailing number in the table is only a note for the reader, and the place in the
// array is what counts.
struct Row {
  // The name that indexOf searches for and keyAt returns. The search ignores letter case and stops
  // at the first hit, so a key has to differ from the others in more than case: of two rows named
  // "btn_x" and "BTN_X", the later one could never be found by name, only by index. A key is not
  // used for the translation, so renaming one leaves the translated text alone but breaks a lookup
  // by the old name.
  const char* key;
  // Rewording this text also changes what get looks up, so translations made for the old wording
  // no longer match and the new English shows until the translation files are updated. It need not
  // be unique: rows 13 and 42 both hold "No". As get passes no disambiguation, such rows share one
  // translation and can't be worded differently in another language while their English is equal.
  // The text is read as UTF-8, which matters for the ellipsis character in row 67.
  const char* english;  // also the source text of its translation in "global"
};

// The rows in index order. Callers hold the indexes: a row is never moved
// or removed, and a new one would go at the end. QT_TRANSLATE_NOOP marks
// each English text for lupdate, which writes the translation files from
// this table (scripts/update-translations).
constexpr Row kRows[UiStringTable::kRowCount] = {
    {"main_queue_progress", QT_TRANSLATE_NOOP("global", "Progress")},  // 0
    {"month_jun", QT_TRANSLATE_NOOP("global", "June")},  // 1
    {"accessible_add_filename_button", QT_TRANSLATE_NOOP("global", "Add file name")},  // 2
    {"wizard_network_err_sync_folder_warning", QT_TRANSLATE_NOOP("global", "Connection failed. Please check your network settings and try again.")},  // 3
    {"accessible_dialogue", QT_TRANSLATE_NOOP("global", "Dialog box")},  // 4
    {"accessible_title_remote_destination", QT_TRANSLATE_NOOP("global", "Backup destination")},  // 5
    {"schedulebkp_weekdays", QT_TRANSLATE_NOOP("global", "Weekdays")},  // 6
    {"wizard_quotafull_sync_folder_warning", QT_TRANSLATE_NOOP("global", "Your user quota limit has been reached.")},  // 7
    {"main_queue_waiting", QT_TRANSLATE_NOOP("global", "Waiting")},  // 8
    {"prev_x_pages", QT_TRANSLATE_NOOP("global", "Previous %1 pages")},  // 9
    {"err_tunnel_disabled", QT_TRANSLATE_NOOP("global", "Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.")},  // 10
    {"setting_filter_size_limit_tooltip", QT_TRANSLATE_NOOP("global", "Files larger than this size are not backed up.")},  // 11
    {"wizard_summary_desc", QT_TRANSLATE_NOOP("global", "Please confirm the settings below.")},  // 12
    {"btn_wizard_readonly_no", QT_TRANSLATE_NOOP("global", "No")},  // 13
    {"setting_option_language_title", QT_TRANSLATE_NOOP("global", "Language")},  // 14
    {"timescale_week", QT_TRANSLATE_NOOP("global", "Week")},  // 15
    {"main_queue_preparing", QT_TRANSLATE_NOOP("global", "Preparing")},  // 16
    {"err_pwd_expired", QT_TRANSLATE_NOOP("global", "The password of this account has expired. Please contact the system administrator.")},  // 17
    {"auto_shutdown_confirm", QT_TRANSLATE_NOOP("global", "The computer will shut down after the backup. Continue?")},  // 18
    {"tray_click_to_update", QT_TRANSLATE_NOOP("global", "A new version of Larkspan Backup is available. Click here to update.")},  // 19
    {"err_user_info_unavailable", QT_TRANSLATE_NOOP("global", "User account information is unavailable.")},  // 20
    {"schedulebkp_choose_mode_description", QT_TRANSLATE_NOOP("global", "Choose how your files are backed up.")},  // 21
    {"schedulebkp_once_a_day", QT_TRANSLATE_NOOP("global", "Once a day")},  // 22
    {"op_version_browse", QT_TRANSLATE_NOOP("global", "Browse versions")},  // 23
    {"msg_test_username_fail", QT_TRANSLATE_NOOP("global", "Invalid username/password or insufficient user privilege.")},  // 24
    {"btn_pause", QT_TRANSLATE_NOOP("global", "Pause")},  // 25
    {"schedulebkp_realtime_backup", QT_TRANSLATE_NOOP("global", "Real-time backup")},  // 26
    {"filter_last_week", QT_TRANSLATE_NOOP("global", "Last week")},  // 27
    {"main_desc_last_upload", QT_TRANSLATE_NOOP("global", "Last uploaded:")},  // 28
    {"tooltip_show_removed", QT_TRANSLATE_NOOP("global", "Show removed files")},  // 29
    {"setting_option_language_default", QT_TRANSLATE_NOOP("global", "System default")},  // 30
    {"size_greater", QT_TRANSLATE_NOOP("global", "Greater than")},  // 31
    {"auto_setup_failed_msg", QT_TRANSLATE_NOOP("global", "Automatic setup failed.")},  // 32
    {"accessible_queue_table", QT_TRANSLATE_NOOP("global", "Backup status")},  // 33
    {"msg_checkpass", QT_TRANSLATE_NOOP("global", "Checking username and password...")},  // 34
    {"setting_proxy_no_proxy", QT_TRANSLATE_NOOP("global", "No proxy")},  // 35
    {"wizard_welcome_slogan", QT_TRANSLATE_NOOP("global", "Your files, backed up as you work")},  // 36
    {"setting_proxy_auth", QT_TRANSLATE_NOOP("global", "Proxy server requires authentication")},  // 37
    {"accessible_calendar", QT_TRANSLATE_NOOP("global", "Calendar")},  // 38
    {"wizard_summary_table_local_title", QT_TRANSLATE_NOOP("global", "Local")},  // 39
    {"wizard_conflict_sync_folder_warning", QT_TRANSLATE_NOOP("global", "This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.")},  // 40
    {"wizard_register_session_failed", QT_TRANSLATE_NOOP("global", "Failed to create the backup task.")},  // 41
    {"schedulebkp_options_status_no", QT_TRANSLATE_NOOP("global", "No")},  // 42
    {"setting_proxy_port", QT_TRANSLATE_NOOP("global", "Port")},  // 43
    {"setting_tab_proxy", QT_TRANSLATE_NOOP("global", "Proxy")},  // 44
    {"err_bhmdisable", QT_TRANSLATE_NOOP("global", "Authentication error. Your user account has been disabled.")},  // 45
    {"wizard_client_upgrade", QT_TRANSLATE_NOOP("global", "Upgrade")},  // 46
    {"wizard_conflict_backup_warning", QT_TRANSLATE_NOOP("global", "The target is being used by another backup task, please choose another path or change your computer name.")},  // 47
    {"wizard_connection_title", QT_TRANSLATE_NOOP("global", "Connect your Quillmar NAS")},  // 48
    {"wizard_invalid_sync_folder_warning", QT_TRANSLATE_NOOP("global", "This folder is invalid. Please choose another folder to sync.")},  // 49
    {"history_items", QT_TRANSLATE_NOOP("global", "%1 items")},  // 50
    {"err_proto", QT_TRANSLATE_NOOP("global", "Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.")},  // 51
    {"wednesday", QT_TRANSLATE_NOOP("global", "Wednesday")},  // 52
    {"op_download", QT_TRANSLATE_NOOP("global", "Download")},  // 53
    {"btn_ssl_continue", QT_TRANSLATE_NOOP("global", "Continue anyway")},  // 54
    {"upgrade_failed", QT_TRANSLATE_NOOP("global", "Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.")},  // 55
    {"wizard_connection_desc", QT_TRANSLATE_NOOP("global", "Link to your NAS and start backing up your data immediately.")},  // 56
    {"setting_proxy_sys_proxy", QT_TRANSLATE_NOOP("global", "Use system proxy settings")},  // 57
    {"setting_filter_point_prefix", QT_TRANSLATE_NOOP("global", "Files whose names begin with a point")},  // 58
    {"setting_filter_zero_desc", QT_TRANSLATE_NOOP("global", "0 means no limit")},  // 59
    {"schedulebkp_everyday", QT_TRANSLATE_NOOP("global", "Every day")},  // 60
    {"filter_last_month", QT_TRANSLATE_NOOP("global", "Last month")},  // 61
    {"wizard_summary_table_account", QT_TRANSLATE_NOOP("global", "Account")},  // 62
    {"sync_temp_file", QT_TRANSLATE_NOOP("global", "Temporary files")},  // 63
    {"btn_cancel", QT_TRANSLATE_NOOP("global", "Cancel")},  // 64
    {"month_aug", QT_TRANSLATE_NOOP("global", "August")},  // 65
    {"connection_use_fernlink", QT_TRANSLATE_NOOP("global", "Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you're online.")},  // 66
    {"schedulebkp_taking_snapshot", QT_TRANSLATE_NOOP("global", "Taking snapshot…")},  // 67
    {"backup_chooser_destination", QT_TRANSLATE_NOOP("global", "Backup destination")},  // 68
    {"main_status_error", QT_TRANSLATE_NOOP("global", "Error")},  // 69
    {"tray_exit", QT_TRANSLATE_NOOP("global", "Exit")},  // 70
    {"filter_date_range", QT_TRANSLATE_NOOP("global", "Date range")},  // 71
    {"tray_main_app", QT_TRANSLATE_NOOP("global", "Main app")},  // 72
    {"tray_upgrade", QT_TRANSLATE_NOOP("global", "Upgrade")},  // 73
    {"setting_tab_folder", QT_TRANSLATE_NOOP("global", "Folders")},  // 74
    {"err_network", QT_TRANSLATE_NOOP("global", "Connection failed. Please check your network settings and try again.")},  // 75
    {"schedulebkp_options_status_yes", QT_TRANSLATE_NOOP("global", "Yes")},  // 76
    {"share_enabled", QT_TRANSLATE_NOOP("global", "This shared folder is already in sync with your computer.")},  // 77
    {"connection_username", QT_TRANSLATE_NOOP("global", "Username")},  // 78
    {"connection_ssl", QT_TRANSLATE_NOOP("global", "Enable SSL data transmission encryption")},  // 79
    {"timescale_day", QT_TRANSLATE_NOOP("global", "Day")},  // 80
    {"setting_filter_ignore_local_delete", QT_TRANSLATE_NOOP("global", "Keep files on the server when they are deleted locally")},  // 81
    {"wizard_summary_table_remote_title", QT_TRANSLATE_NOOP("global", "Remote")},  // 82
    {"btn_open_explorer", QT_TRANSLATE_NOOP("global", "Version Explorer")},  // 83
    {"schedulebkp_set_plan_description", QT_TRANSLATE_NOOP("global", "Set when the backup runs.")},  // 84
    {"btn_apply", QT_TRANSLATE_NOOP("global", "Apply")},  // 85
    {"err_otp_enforced", QT_TRANSLATE_NOOP("global", "One-time password required. Please log in to BHM to configure your one-time password.")},  // 86
    {"filter_keyword", QT_TRANSLATE_NOOP("global", "Keyword")},  // 87
    {"btn_no_need", QT_TRANSLATE_NOOP("global", "Not now")},  // 88
    {"wizard_summary_table_except_path", QT_TRANSLATE_NOOP("global", "Excluded paths")},  // 89
    {"wizard_source_readonly_warning", QT_TRANSLATE_NOOP("global", "You do not have read-write privilege to the following folders:")},  // 90
    {"schedulebkp_update_backupplaninfo_fail", QT_TRANSLATE_NOOP("global", "Failed to update the backup plan.")},  // 91
    {"schedulebkp_backup_times", QT_TRANSLATE_NOOP("global", "Backup times")},  // 92
    {"accessible_sync_log_refresh_button", QT_TRANSLATE_NOOP("global", "Refresh")},  // 93
    {"backup_chooser_desc", QT_TRANSLATE_NOOP("global", "Select backup source:")},  // 94
    {"wizard_user_disable_sync_folder_warning", QT_TRANSLATE_NOOP("global", "Your user account has been disabled or has insufficient user privileges.")},  // 95
    {"timescale_month", QT_TRANSLATE_NOOP("global", "Month")},  // 96
    {"size_equal", QT_TRANSLATE_NOOP("global", "Equal to")},  // 97
    {"desc_lksp_env_preparation_done", QT_TRANSLATE_NOOP("global", "Larkspan Backup is ready.")},  // 98
    {"err_create_session_fail", QT_TRANSLATE_NOOP("global", "Failed to back up the following paths:")},  // 99
    {"app_name", QT_TRANSLATE_NOOP("global", "Larkspan Backup")},  // 100
    {"msg_ssl_change", QT_TRANSLATE_NOOP("global", "The SSL certificate has been changed. This may mean that the Brackenhold's certificate has been changed, or someone may be trying to intercept your connection.")},  // 101
    {"btn_ok", QT_TRANSLATE_NOOP("global", "OK")},  // 102
    {"btn_done", QT_TRANSLATE_NOOP("global", "Done")},  // 103
    {"schedulebkp_tuesday", QT_TRANSLATE_NOOP("global", "Tue")},  // 104
    {"err_database", QT_TRANSLATE_NOOP("global", "Database error occurs, please try again.")},  // 105
    {"setting_tab_connection", QT_TRANSLATE_NOOP("global", "Connection")},  // 106
    {"schedulebkp_thursday", QT_TRANSLATE_NOOP("global", "Thu")},  // 107
    {"msg_fail", QT_TRANSLATE_NOOP("global", "Failed")},  // 108
    {"btn_settings", QT_TRANSLATE_NOOP("global", "Settings")},  // 109
    {"wizard_ssl_verify_fail_sync_folder_warning", QT_TRANSLATE_NOOP("global", "Untrusted SSL certificate")},  // 110
    {"month_jan", QT_TRANSLATE_NOOP("global", "January")},  // 111
    {"btn_proxy", QT_TRANSLATE_NOOP("global", "Proxy")},  // 112
    {"schedulebkp_wednesday", QT_TRANSLATE_NOOP("global", "Wed")},  // 113
    {"tuesday", QT_TRANSLATE_NOOP("global", "Tuesday")},  // 114
    {"main_desc_processing_file", QT_TRANSLATE_NOOP("global", "Backing up %1")},  // 115
    {"manage_setting_applying", QT_TRANSLATE_NOOP("global", "Applying settings.....")},  // 116
    {"backup_chooser_choose_source", QT_TRANSLATE_NOOP("global", "Choose source folders")},  // 117
    {"accessible_add_folder_button", QT_TRANSLATE_NOOP("global", "Add new folder")},  // 118
    {"schedulebkp_backup_times_unit", QT_TRANSLATE_NOOP("global", "time(s)")},  // 119
    {"tooltip_activity", QT_TRANSLATE_NOOP("global", "%1 changes")},  // 120
    {"msg_share_quotafull", QT_TRANSLATE_NOOP("global", "Shared folder quota limit reached.")},  // 121
    {"err_bh_not_match", QT_TRANSLATE_NOOP("global", "The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.")},  // 122
    {"err_version_client", QT_TRANSLATE_NOOP("global", "Please upgrade Larkspan Backup.")},  // 123
    {"accessible_language_button", QT_TRANSLATE_NOOP("global", "Language")},  // 124
    {"setting_tab_option", QT_TRANSLATE_NOOP("global", "Options")},  // 125
    {"history_no_data", QT_TRANSLATE_NOOP("global", "No data")},  // 126
    {"err_user_privilege", QT_TRANSLATE_NOOP("global", "Your user account does not have sync privileges.")},  // 127
    {"month_dec", QT_TRANSLATE_NOOP("global", "December")},  // 128
    {"btn_next", QT_TRANSLATE_NOOP("global", "Next")},  // 129
    {"wizard_setsyncfolder_title", QT_TRANSLATE_NOOP("global", "Choose the folders to back up")},  // 130
    {"schedulebkp_first_run_time", QT_TRANSLATE_NOOP("global", "First run at")},  // 131
    {"main_queue_column_progress", QT_TRANSLATE_NOOP("global", "Progress")},  // 132
    {"err_auth", QT_TRANSLATE_NOOP("global", "Authentication error")},  // 133
    {"wizard_access_deny_sync_folder_warning", QT_TRANSLATE_NOOP("global", "Account does not have privileges.")},  // 134
    {"type_file", QT_TRANSLATE_NOOP("global", "File")},  // 135
    {"connection_unlinking", QT_TRANSLATE_NOOP("global", "Unlinking...")},  // 136
    {"col_create_time", QT_TRANSLATE_NOOP("global", "Created date")},  // 137
    {"saturday", QT_TRANSLATE_NOOP("global", "Saturday")},  // 138
    {"main_status_pause", QT_TRANSLATE_NOOP("global", "Paused")},  // 139
    {"backup_chooser_no_folder_selected", QT_TRANSLATE_NOOP("global", "Not yet selected")},  // 140
    {"wizard_share_name_duplicate_warning", QT_TRANSLATE_NOOP("global", "Sync folder on the server has been re-enabled. Please remove this task and create a new one.")},  // 141
    {"err_version_server", QT_TRANSLATE_NOOP("global", "Please upgrade your Larkspan Server package.")},  // 142
    {"setting_proxy_err_invalid_port", QT_TRANSLATE_NOOP("global", "Invalid port number.")},  // 143
    {"auto_setup_key_configurated", QT_TRANSLATE_NOOP("global", "Automatic setup key configured")},  // 144
    {"month_may", QT_TRANSLATE_NOOP("global", "May")},  // 145
    {"wizard_readonly_sync_folder_warning", QT_TRANSLATE_NOOP("global", "You do not have the write privilege to this folder. Please select a different folder.")},  // 146
    {"col_file_type", QT_TRANSLATE_NOOP("global", "Type")},  // 147
    {"msg_no_such_directory", QT_TRANSLATE_NOOP("global", "This folder does not exist.")},  // 148
    {"setting_filter_max_size", QT_TRANSLATE_NOOP("global", "Maximum file size")},  // 149
    {"month_mar", QT_TRANSLATE_NOOP("global", "March")},  // 150
    {"wizard_diskfull_sync_folder_warning", QT_TRANSLATE_NOOP("global", "Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.")},  // 151
    {"err_backup_fail", QT_TRANSLATE_NOOP("global", "Failed to back up %1 due to insufficient privileges or disk space.")},  // 152
    {"wizard_ssl_change_sync_folder_warning", QT_TRANSLATE_NOOP("global", "SSL certificate has been changed.")},  // 153
    {"connection_server", QT_TRANSLATE_NOOP("global", "Domain name or Fernlink ID")},  // 154
    {"tray_about", QT_TRANSLATE_NOOP("global", "About")},  // 155
    {"friday", QT_TRANSLATE_NOOP("global", "Friday")},  // 156
    {"err_diskfull", QT_TRANSLATE_NOOP("global", "Out of space")},  // 157
    {"filter_customize", QT_TRANSLATE_NOOP("global", "Customize")},  // 158
    {"main_status_uptodate", QT_TRANSLATE_NOOP("global", "Backup completed.")},  // 159
    {"month_feb", QT_TRANSLATE_NOOP("global", "February")},  // 160
    {"schedulebkp_last_backup_time", QT_TRANSLATE_NOOP("global", "Last backup:")},  // 161
    {"main_queue_uploading", QT_TRANSLATE_NOOP("global", "Uploading...")},  // 162
    {"schedulebkp_set_backup_plan_title", QT_TRANSLATE_NOOP("global", "Backup plan")},  // 163
    {"schedulebkp_friday", QT_TRANSLATE_NOOP("global", "Fri")},  // 164
    {"filter_from", QT_TRANSLATE_NOOP("global", "From")},  // 165
    {"schedulebkp_backup_mode", QT_TRANSLATE_NOOP("global", "Backup mode")},  // 166
    {"read_only", QT_TRANSLATE_NOOP("global", "Read only")},  // 167
    {"msg_loading", QT_TRANSLATE_NOOP("global", "Loading...")},  // 168
    {"wizard_welcome_desc", QT_TRANSLATE_NOOP("global", "Back up the folders of this computer to your NAS, with every version kept.")},  // 169
    {"schedulebkp_saturday", QT_TRANSLATE_NOOP("global", "Sat")},  // 170
    {"err_syncfolder_not_mounted", QT_TRANSLATE_NOOP("global", "Synchronization folder is unmounted.")},  // 171
    {"wizard_summary_table_server", QT_TRANSLATE_NOOP("global", "Server")},  // 172
    {"read_only_tooltip", QT_TRANSLATE_NOOP("global", "You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.")},  // 173
    {"schedulebkp_backup_days", QT_TRANSLATE_NOOP("global", "Backup days")},  // 174
    {"main_queue_completed", QT_TRANSLATE_NOOP("global", "Completed")},  // 175
    {"tooltip_hide_removed", QT_TRANSLATE_NOOP("global", "Hide removed files")},  // 176
    {"schedulebkp_confirm_backup_now", QT_TRANSLATE_NOOP("global", "Start a backup now?")},  // 177
    {"connection_unlink_confirm", QT_TRANSLATE_NOOP("global", "Unlinking will reset all your backup settings. Are you sure you want to continue?")},  // 178
    {"monday", QT_TRANSLATE_NOOP("global", "Monday")},  // 179
    {"setting_filter_table_title", QT_TRANSLATE_NOOP("global", "Backup rules")},  // 180
    {"err_otp_invalid", QT_TRANSLATE_NOOP("global", "One-time password incorrect.")},  // 181
    {"next_x_pages", QT_TRANSLATE_NOOP("global", "Next %1 pages")},  // 182
    {"err_sync_direction_mismatch", QT_TRANSLATE_NOOP("global", "Backup destination is read-only.")},  // 183
    {"setting_proxy_manual", QT_TRANSLATE_NOOP("global", "Manual proxy settings")},  // 184
    {"main_queue_title", QT_TRANSLATE_NOOP("global", "Recent activities")},  // 185
    {"schedulebkp_scheduled_backup", QT_TRANSLATE_NOOP("global", "Scheduled backup")},  // 186
    {"month_sep", QT_TRANSLATE_NOOP("global", "September")},  // 187
    {"err_invalid", QT_TRANSLATE_NOOP("global", "An error occurred (error code: %1). Please contact Quillmar Online Support for help.")},  // 188
    {"schedulebkp_next_backup_time", QT_TRANSLATE_NOOP("global", "Next backup:")},  // 189
    {"schedulebkp_err_empty_weekday", QT_TRANSLATE_NOOP("global", "Please choose at least one day.")},  // 190
    {"schedulebkp_monday", QT_TRANSLATE_NOOP("global", "Mon")},  // 191
    {"setting_proxy_username", QT_TRANSLATE_NOOP("global", "Username")},  // 192
    {"op_date_time", QT_TRANSLATE_NOOP("global", "Date and time")},  // 193
    {"err_user_home_disabled", QT_TRANSLATE_NOOP("global", "Server user home service is disabled")},  // 194
    {"err_abnormal", QT_TRANSLATE_NOOP("global", "Status abnormal")},  // 195
    {"err_autoconn_ctrl", QT_TRANSLATE_NOOP("global", "Failed to connect to the Fernlink server. Please check your network settings.")},  // 196
    {"filter_search", QT_TRANSLATE_NOOP("global", "Search")},  // 197
    {"err_ssl_verify_fail", QT_TRANSLATE_NOOP("global", "Untrusted SSL certificate")},  // 198
    {"err_ssl_change", QT_TRANSLATE_NOOP("global", "SSL certificate has been changed.")},  // 199
    {"err_autoconn_invalidid", QT_TRANSLATE_NOOP("global", "Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.")},  // 200
    {"schedulebkp_manual_backup", QT_TRANSLATE_NOOP("global", "Manual backup")},  // 201
    {"month_apr", QT_TRANSLATE_NOOP("global", "April")},  // 202
    {"version", QT_TRANSLATE_NOOP("global", "Version")},  // 203
    {"auto_setup_finishing", QT_TRANSLATE_NOOP("global", "Finishing the automatic setup...")},  // 204
    {"type_folder", QT_TRANSLATE_NOOP("global", "Folder")},  // 205
    {"wizard_user_different_warning", QT_TRANSLATE_NOOP("global", "The account differs from the one of the existing tasks.")},  // 206
    {"schedulebkp_backup_cancelled", QT_TRANSLATE_NOOP("global", "Backup cancelled")},  // 207
    {"month_nov", QT_TRANSLATE_NOOP("global", "November")},  // 208
    {"wizard_summary_table_path", QT_TRANSLATE_NOOP("global", "Path")},  // 209
    {"main_status_syncing", QT_TRANSLATE_NOOP("global", "Backing up...")},  // 210
    {"msg_test_connect", QT_TRANSLATE_NOOP("global", "Testing connection...")},  // 211
    {"schedulebkp_backup_plan", QT_TRANSLATE_NOOP("global", "Backup plan")},  // 212
    {"schedulebkp_do_missing_backup_tooltip", QT_TRANSLATE_NOOP("global", "Run a backup that was missed while the computer was off.")},  // 213
    {"err_no_valid_folder", QT_TRANSLATE_NOOP("global", "No shared folder available for backup.")},  // 214
    {"wizard_setsyncfolder_desc", QT_TRANSLATE_NOOP("global", "The folders you choose are backed up to your NAS.")},  // 215
    {"schedulebkp_run_on_every", QT_TRANSLATE_NOOP("global", "Run every")},  // 216
    {"setting_tab_filter", QT_TRANSLATE_NOOP("global", "Filter")},  // 217
    {"connection_password", QT_TRANSLATE_NOOP("global", "Password")},  // 218
    {"err_init_failed", QT_TRANSLATE_NOOP("global", "Initialization failed.")},  // 219
    {"wizard_welcome_help", QT_TRANSLATE_NOOP("global", "Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.")},  // 220
    {"btn_unlink", QT_TRANSLATE_NOOP("global", "Unlink")},  // 221
    {"filter_yesterday", QT_TRANSLATE_NOOP("global", "Yesterday")},  // 222
    {"setting_option_use_black_white_icon", QT_TRANSLATE_NOOP("global", "Use a black and white tray icon")},  // 223
    {"msg_about", QT_TRANSLATE_NOOP("global", "Copyright %1 Larkspan Backup developers. All rights reserved.")},  // 224
    {"treedialog_pc_title", QT_TRANSLATE_NOOP("global", "Computer name")},  // 225
    {"setting_proxy_password", QT_TRANSLATE_NOOP("global", "Password")},  // 226
    {"main_status_connecting", QT_TRANSLATE_NOOP("global", "Connecting")},  // 227
    {"desc_lksp_env_preparing", QT_TRANSLATE_NOOP("global", "Larkspan Backup is initializing...")},  // 228
    {"btn_resume", QT_TRANSLATE_NOOP("global", "Resume")},  // 229
    {"schedulebkp_confirm_stop_backup", QT_TRANSLATE_NOOP("global", "Stop the backup?")},  // 230
    {"msg_download_downloading", QT_TRANSLATE_NOOP("global", "Downloading")},  // 231
    {"btn_continue", QT_TRANSLATE_NOOP("global", "Continue")},  // 232
    {"filter_to", QT_TRANSLATE_NOOP("global", "To")},  // 233
    {"setting_proxy_err_empty_username", QT_TRANSLATE_NOOP("global", "User name should not be empty.")},  // 234
    {"msg_download_done", QT_TRANSLATE_NOOP("global", "Completed")},  // 235
    {"col_file_name", QT_TRANSLATE_NOOP("global", "Name")},  // 236
    {"col_file_size", QT_TRANSLATE_NOOP("global", "Size")},  // 237
    {"wizard_client_upgrade_failed", QT_TRANSLATE_NOOP("global", "%1 upgrade failed (error code: %2).")},  // 238
    {"connection_enter_otp", QT_TRANSLATE_NOOP("global", "Enter your one-time password")},  // 239
    {"msg_fail_load_session", QT_TRANSLATE_NOOP("global", "Failed to load information. Please try again.")},  // 240
    {"timescale_min", QT_TRANSLATE_NOOP("global", "Minute")},  // 241
    {"schedulebkp_backup_now", QT_TRANSLATE_NOOP("global", "Back up now")},  // 242
    {"schedulebkp_run_freq_unit", QT_TRANSLATE_NOOP("global", "hour(s)")},  // 243
    {"setting_option_language_restart", QT_TRANSLATE_NOOP("global", "Please restart %1 to apply the new language settings.")},  // 244
    {"schedulebkp_weekend", QT_TRANSLATE_NOOP("global", "Weekend")},  // 245
    {"first_page", QT_TRANSLATE_NOOP("global", "First page")},  // 246
    {"btn_advanced", QT_TRANSLATE_NOOP("global", "Advanced")},  // 247
    {"msg_error", QT_TRANSLATE_NOOP("global", "An unknown issue has occurred, please restart Larkspan Backup.")},  // 248
    {"schedulebkp_auto_shutdown", QT_TRANSLATE_NOOP("global", "Shut down after the backup")},  // 249
    {"setting_option_start_upon_login", QT_TRANSLATE_NOOP("global", "Start Larkspan Backup when I log in")},  // 250
    {"accessible_info_button", QT_TRANSLATE_NOOP("global", "Information")},  // 251
    {"btn_start_now", QT_TRANSLATE_NOOP("global", "Start now")},  // 252
    {"wizard_system_err_sync_folder_warning", QT_TRANSLATE_NOOP("global", "An error occurred (error code: %1). Please contact Quillmar Online Support for help.")},  // 253
    {"err_max_tries", QT_TRANSLATE_NOOP("global", "Maximum retries reached.")},  // 254
    {"setting_proxy_err_ipport_empty", QT_TRANSLATE_NOOP("global", "Proxy server IP/port should not be empty.")},  // 255
    {"setting_filter_table_desc", QT_TRANSLATE_NOOP("global", "Files that match these rules are not backed up.")},  // 256
    {"today", QT_TRANSLATE_NOOP("global", "Today")},  // 257
    {"title_ssl_warning", QT_TRANSLATE_NOOP("global", "SSL warning")},  // 258
    {"btn_select", QT_TRANSLATE_NOOP("global", "Select")},  // 259
    {"err_ip_not_allowed", QT_TRANSLATE_NOOP("global", "Access from your current IP address is denied.")},  // 260
    {"btn_back", QT_TRANSLATE_NOOP("global", "Back")},  // 261
    {"size_title", QT_TRANSLATE_NOOP("global", "Size")},  // 262
    {"filter_reset", QT_TRANSLATE_NOOP("global", "Reset")},  // 263
    {"wizard_readonly_backup_desc", QT_TRANSLATE_NOOP("global", "Back up from a folder you can only read")},  // 264
    {"msg_ssl_error", QT_TRANSLATE_NOOP("global", "The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.")},  // 265
    {"main_queue_column_status", QT_TRANSLATE_NOOP("global", "Status")},  // 266
    {"accessible_title_settings", QT_TRANSLATE_NOOP("global", "Settings")},  // 267
    {"err_share_not_mounted", QT_TRANSLATE_NOOP("global", "Server shared folder is unmounted")},  // 268
    {"type_any", QT_TRANSLATE_NOOP("global", "Any")},  // 269
    {"main_desc_processing_count", QT_TRANSLATE_NOOP("global", "Processing %1 file(s)...")},  // 270
    {"op_restore", QT_TRANSLATE_NOOP("global", "Restore")},  // 271
    {"local_bh_search", QT_TRANSLATE_NOOP("global", "Searching...")},  // 272
    {"btn_wizard_readonly_yes", QT_TRANSLATE_NOOP("global", "Yes")},  // 273
    {"thursday", QT_TRANSLATE_NOOP("global", "Thursday")},  // 274
    {"sunday", QT_TRANSLATE_NOOP("global", "Sunday")},  // 275
    {"schedulebkp_do_missing_backup", QT_TRANSLATE_NOOP("global", "Run missed backups")},  // 276
    {"err_local_sync_folder_miss", QT_TRANSLATE_NOOP("global", "Local folder missing.")},  // 277
    {"tray_help", QT_TRANSLATE_NOOP("global", "Help")},  // 278
    {"wizard_find_local_bh_tooltip", QT_TRANSLATE_NOOP("global", "Search for Quillmar NAS in LAN.")},  // 279
    {"main_queue_column_file", QT_TRANSLATE_NOOP("global", "File path")},  // 280
    {"schedulebkp_auto_shutdown_need_privilege", QT_TRANSLATE_NOOP("global", "Shutting down needs administrator privileges.")},  // 281
    {"timescale_hour", QT_TRANSLATE_NOOP("global", "Hour")},  // 282
    {"col_time", QT_TRANSLATE_NOOP("global", "Modified Date")},  // 283
    {"accessible_calendar_prev_month", QT_TRANSLATE_NOOP("global", "Previous month")},  // 284
    {"setting_proxy_ip", QT_TRANSLATE_NOOP("global", "Address")},  // 285
    {"err_quotafull", QT_TRANSLATE_NOOP("global", "User quota limit reached.")},  // 286
    {"wizard_summary_title", QT_TRANSLATE_NOOP("global", "Summary")},  // 287
    {"treedialog_server_desc", QT_TRANSLATE_NOOP("global", "Backup data to:")},  // 288
    {"op_operation", QT_TRANSLATE_NOOP("global", "Operation")},  // 289
    {"err_otp_required", QT_TRANSLATE_NOOP("global", "One-time password required.")},  // 290
    {"main_queue_locking", QT_TRANSLATE_NOOP("global", "Locked")},  // 291
    {"wizard_share_nonexist_sync_folder_warning", QT_TRANSLATE_NOOP("global", "Remote folder is disabled or is non-existent")},  // 292
    {"wizard_auth_error_warning", QT_TRANSLATE_NOOP("global", "Authentication error. Remote folder list could not be accessed.")},  // 293
    {"month_jul", QT_TRANSLATE_NOOP("global", "July")},  // 294
    {"size_less", QT_TRANSLATE_NOOP("global", "Less than")},  // 295
    {"setting_filter_table_editor_tooltip", QT_TRANSLATE_NOOP("global", "Double-click to edit")},  // 296
    {"tray_updating", QT_TRANSLATE_NOOP("global", "Updating...")},  // 297
    {"accessible_title_filter_setting", QT_TRANSLATE_NOOP("global", "Backup rules")},  // 298
    {"err_bh_change", QT_TRANSLATE_NOOP("global", "Server mismatched. Please correct your server address, or unlink and start a new connection.")},  // 299
    {"month_oct", QT_TRANSLATE_NOOP("global", "October")},  // 300
    {"accessible_calendar_next_month", QT_TRANSLATE_NOOP("global", "Next month")},  // 301
    {"btn_now", QT_TRANSLATE_NOOP("global", "Now")},  // 302
    {"wizard_welcome_info", QT_TRANSLATE_NOOP("global", "About Larkspan Backup")},  // 303
    {"err_share_perm", QT_TRANSLATE_NOOP("global", "Account does not have write privileges.")},  // 304
    {"op_clean", QT_TRANSLATE_NOOP("global", "Clean up")},  // 305
    {"schedulebkp_sunday", QT_TRANSLATE_NOOP("global", "Sun")},  // 306
    {"last_page", QT_TRANSLATE_NOOP("global", "Last page")},  // 307
    {"schedulebkp_backup_done", QT_TRANSLATE_NOOP("global", "Backup done")},  // 308
    {"schedulebkp_choose_backup_mode_title", QT_TRANSLATE_NOOP("global", "Choose a backup mode")},  // 309
    {"schedulebkp_backup_desktop_notification", QT_TRANSLATE_NOOP("global", "Show a desktop notification when a backup ends")},  // 310
    {"history_item", QT_TRANSLATE_NOOP("global", "%1 item")},  // 311
    {"restore_files_restored", QT_TRANSLATE_NOOP("global", "%1 files restored")},  // 312
    {"restore_file_restored", QT_TRANSLATE_NOOP("global", "%1 file restored")},  // 313
    {"restore_conflict_copies", QT_TRANSLATE_NOOP("global", "%1 local files kept under conflict names")},  // 314
    {"restore_conflict_copy", QT_TRANSLATE_NOOP("global", "%1 local file kept under a conflict name")},  // 315
    {"btn_open_folder", QT_TRANSLATE_NOOP("global", "Open folder")},  // 316
    {"err_local_no_permission", QT_TRANSLATE_NOOP("global", "No permission to write to this folder.")},  // 317
    {"restore_files_unchanged", QT_TRANSLATE_NOOP("global", "%1 files already up to date")},  // 318
    {"restore_file_unchanged", QT_TRANSLATE_NOOP("global", "%1 file already up to date")},  // 319
    {"err_not_larkspan_server", QT_TRANSLATE_NOOP("global", "The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.")},  // 320
    {"msg_ssl_certificate_subject", QT_TRANSLATE_NOOP("global", "Issued to: %1")},  // 321
    {"msg_ssl_certificate_sha256", QT_TRANSLATE_NOOP("global", "SHA-256 fingerprint: %1")},  // 322
    {"msg_ssl_certificate_compare", QT_TRANSLATE_NOOP("global", "Compare the fingerprint with the one your NAS shows before you continue.")},  // 323
    {"setting_filter_local_delete_title", QT_TRANSLATE_NOOP("global", "Files deleted on this computer")},  // 324
    {"setting_filter_size_unit", QT_TRANSLATE_NOOP("global", "MB")},  // 325
};

}  // namespace

// Does nothing, so calling it twice, late or not at all changes no answer of the other functions.
// That holds as long as kRows stays constexpr and its rows hold only literals. If a row ever
// needed a value computed at run time, the work would belong here, and get, indexOf, keyAt and
// englishAt would then depend on this having run first.
void UiStringTable::init() {
  // The rows are constant literals, ready before main; nothing to copy.
}

// Returns the text to show for a row. It looks the English up in the installed translators at the
// time of the call and keeps no copy, so after a change of translator the next call gives the new
// language, while strings handed out earlier stay as they were and have to be fetched again. The
// result is a new string that the caller owns. For index 25 with no translator installed, the
// English "Pause" comes back, as it holds no escapes to replace.
QString UiStringTable::get(int index) {
  // The index is signed, so both ends are checked before the array is touched: -1, as indexOf
  // returns for an unknown name, and kRowCount itself, which is one past the last row, both give a
  // null QString. Such a string is empty when shown, and nothing is logged, so a wrong index
  // appears as a missing label and not as an error.
  if (index < 0 || index >= kRowCount) return QString();
  // The context "global" has to equal the one in the QT_TRANSLATE_NOOP marks of the table. The
  // macro leaves only the English text in the row, so the context is not stored there and must be
  // repeated here; with another name the lookup would miss and fall back to English. The nullptr
  // means no disambiguation, matching the marks, which give none. The -1 says there is no count,
  // so Qt picks no plural form. That is why singular and plural are separate rows, such as 311 "%1
  // item" and 310's neighbour 50 "%1 items".
  QString text = QCoreApplication::translate("global", kRows[index].english, nullptr, -1);
  // Turns the two characters backslash and n into one line break. The doubled backslash in the
  // source is a single one in the searched text, so a translation reading "one\ntwo" with the
  // escape written out shrinks from 8 characters to 7 and shows on two lines. The replacement has
  // to follow the translation, because the lookup needs the English exactly as the table has it.
  // No English row holds this pair, so the step matters for translated text. With case respected,
  // a backslash before a capital N stays as it is.
  text.replace(QLatin1String("\\n"), QLatin1String("\n"), Qt::CaseSensitive);
  // Does the same for backslash and t, giving a tab. The order of the two steps does not change
  // the result: each puts a control character where its match stood, and that can't join with its
  // neighbours into a new pair for the other. There is no way to write the pair literally, since a
  // second backslash in front would just remain before the tab, so a translation can't show a
  // backslash directly followed by t or n.
  text.replace(QLatin1String("\\t"), QLatin1String("\t"), Qt::CaseSensitive);
  // Placeholders are still in the text here: index 9 gives "Previous %1 pages" in English, and the
  // caller has to put the number in. Since the escapes were replaced before that, a value inserted
  // later is not searched for them. A folder such as C:\new put in place of %1 therefore keeps its
  // backslash and n; were the replacement done after the insertion, the path would break into two
  // lines.
  return text;
}

// Finds a row by its name and returns its index, or -1. It compares from row 0 onwards and stops
// at the first match, so "month_jun" takes two comparisons and gives 1, and "MONTH_JUN" gives 1 as
// well. An unknown name costs a pass over the whole table. A caller that needs the same text often
// can keep the index, since rows are not moved. An empty or null key matches none of the names and
// gives -1.
int UiStringTable::indexOf(const QString& key) {
  // The table holds plain char names, so the key is converted once here and not again for each
  // row. The named variable also keeps the bytes alive: constData() points into this array, and
  // the pointer is used throughout the loop below. The names in the table are plain ASCII; a key
  // with a character the local encoding can't express does not make the conversion fail, it is
  // simply compared in its converted form.
  const QByteArray local = key.toLocal8Bit();
  // Going upwards makes the lowest index win if a name were in the table twice, so adding a row at
  // the end can't change the answer for a name that is already found. The names are in no sorted
  // order, for instance "main_queue_progress" stands before "month_jun" and
  // "accessible_add_filename_button" after both, so a binary search would miss rows. Sorting them
  // is not an option either, because callers hold the indexes.
  for (int i = 0; i < kRowCount; ++i) {
    // qstricmp returns 0 for equal texts, so the test is for zero and not for true. It compares
    // whole strings without regard to letter case: "Btn_OK" matches the row "btn_ok", while "btn"
    // matches nothing, as a mere beginning of a name is not enough.
    if (qstricmp(local.constData(), kRows[i].key) == 0) return i;
  }
  // No row matched. The value -1 can't be a real index, and get, keyAt and englishAt all refuse
  // negative numbers, so get(indexOf(key)) with an unknown key gives an empty string without a
  // check in between. A caller that must tell an unknown name from an empty text has to test for
  // -1 itself.
  return -1;
}

// The reverse of indexOf: index 1 gives "month_jun". The pointer leads to a string literal, so it
// stays valid for the whole run of the program and must not be freed. The spelling is the one in
// the table, whatever letter case an earlier search used, so keyAt(indexOf("MONTH_JUN")) gives the
// lower-case name.
const char* UiStringTable::keyAt(int index) {
  // The range test comes before the array access, so kRows is read only for an index from 0 to
  // kRowCount - 1. Outside it the answer is a null pointer, not an empty text as in get, so a
  // caller has to test it before using it as a string. kRowCount must also match the number of
  // rows written: more rows than that do not compile, but with fewer the remaining entries are
  // zero-filled, and an index in range would then return null too.
  return index >= 0 && index < kRowCount ? kRows[index].key : nullptr;
}

// Returns the English source text exactly as the table stores it, whatever language is in use.
// Unlike get it asks no translator and replaces no escapes, so the two can differ even in English
// if a row ever holds a written backslash and n. Placeholders such as %1 are left in. The literal
// belongs to the program and must not be freed.
const char* UiStringTable::englishAt(int index) {
  // The same bounds as in keyAt: index 0 gives "Progress", while -1 and kRowCount give a null
  // pointer. The result is UTF-8 bytes and not a QString, so code that shows it has to decode it
  // as UTF-8, or the ellipsis in row 67 comes out as several wrong characters.
  return index >= 0 && index < kRowCount ? kRows[index].english : nullptr;
}
