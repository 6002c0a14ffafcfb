/*
 * Holds the tables that tie the program's numbered pictures, file type icons and built-in images
 * to picture files, SVG drawings and desktop theme icon names, with small functions that read
 * them. A picture id is an index into kPixmaps: pixmapEntry turns it into a file name and size,
 * and programImageArtwork turns that file name into the drawing and look to render. themeIconName
 * takes the same id but finds its answer in a switch of literal numbers, so the order of kPixmaps
 * is part of the contract. The tables are constant and the functions keep no state, so no order of
 * calls is needed.
 */
#include "component/ui-resource-tables.h"

#include <QByteArray>

namespace {

// The position of a row is its id, counted from 0: "512.png" is 0, the shadow pieces are 1 to 8,
// "bt_pagebar_next.png" is 35 and "timeline_now_hover.png" is 72. Inserting, removing or moving a
// row renumbers those after it, and themeIconName would then give icons for the wrong pictures
// without a compile error. Too many rows for kPixmapCount fail to compile, but too few do not: the
// remaining rows are zero-filled, with a size of 0 by 0. The sizes here agree with those for the
// same files in kProgramImageArtwork, so a change belongs in both tables.
const PixmapEntry kPixmaps[kPixmapCount] = {
    {"512.png", 48, 48},
    // The shadow pieces run clockwise from the top-left corner; their files
    // are numbered in reading order.
    {"bg_tutorial_1.png", 22, 22},  // top-left
    {"bg_tutorial_2.png", 22, 22},  // top
    {"bg_tutorial_3.png", 22, 22},  // top-right
    {"bg_tutorial_5.png", 22, 22},  // right
    {"bg_tutorial_8.png", 22, 22},  // bottom-right
    {"bg_tutorial_7.png", 22, 22},  // bottom
    {"bg_tutorial_6.png", 22, 22},  // bottom-left
    {"bg_tutorial_4.png", 22, 22},  // left
    {"wizerd_bg.png", 620, 420},    // the file's name, as shipped
    {"wizard_bkg_h.png", 620, 420},
    {"icon_bh.png", 16, 16},
    {"bt_create.png", 41, 28},
    {"bt_language_normal.png", 40, 28},
    {"bt_language_hover.png", 40, 28},
    {"bt_language_press.png", 40, 28},
    {"wizard.png", 580, 220},
    {"icon_info.png", 18, 18},
    {"wizard2.png", 556, 200},
    {"status_m_backing_up.png", 96, 96},
    {"status_m_done.png", 96, 96},
    {"status_m_pause.png", 96, 96},
    {"status_m_error.png", 96, 96},
    {"status_m_connect.png", 96, 96},
    {"grid_arrow1.png", 28, 28},
    {"grid_arrow2.png", 28, 28},
    {"bt_del.png", 20, 20},
    {"bt_del_disable.png", 20, 20},
    {"bt_icon_create2.png", 18, 18},
    {"bt_download.png", 20, 20},
    {"icon_information.png", 48, 48},
    {"icon_question.png", 48, 48},
    {"timeline_calendar.png", 32, 32},
    {"timeline_calendar_hover.png", 32, 32},
    {"timeline_calendar.png", 32, 32},  // the pressed look is the normal one
    {"bt_pagebar_next.png", 24, 24},    // also the calendar's next month: 24, not 28
    {"bt_pagebar_next_disable.png", 28, 28},
    {"bt_pagebar_next_hover.png", 28, 28},
    {"bt_pagebar_next_press.png", 28, 28},
    {"bt_pagebar_prev.png", 24, 24},  // as 35
    {"bt_pagebar_prev_disable.png", 28, 28},
    {"bt_pagebar_prev_hover.png", 28, 28},
    {"bt_pagebar_prev_press.png", 28, 28},
    {"icon_advanced_search.png", 34, 24},
    {"icon_advanced_search_hover.png", 34, 24},
    {"icon_advanced_search_press.png", 34, 24},
    {"bt_pagebar_first.png", 28, 28},
    {"bt_pagebar_first_disable.png", 28, 28},
    {"bt_pagebar_first_press.png", 28, 28},
    {"bt_pagebar_first_hover.png", 28, 28},
    {"bt_pagebar_last.png", 28, 28},
    {"bt_pagebar_last_disable.png", 28, 28},
    {"bt_pagebar_last_press.png", 28, 28},
    {"bt_pagebar_last_hover.png", 28, 28},
    {"pathbar_arrow.png", 12, 12},
    {"bt_back_normal.png", 22, 22},
    {"bt_back_disable.png", 22, 22},
    {"bt_next_normal.png", 22, 22},
    {"bt_next_disable.png", 22, 22},
    {"bt_pagebar_loading.png", 28, 28},
    {"bt_pagebar_loading_hover.png", 28, 28},
    {"bt_pagebar_loading_press.png", 28, 28},
    {"folder.png", 24, 24},
    {"folder_removed.png", 24, 24},
    {"timeline_scroll_left.png", 30, 28},
    {"timeline_scroll_left_hover.png", 30, 28},
    {"timeline_scroll_right.png", 30, 28},
    {"timeline_scroll_right_hover.png", 30, 28},
    {"bt_show_remove.png", 28, 28},
    {"bt_hide_remove.png", 28, 28},
    {"bt_downloadq.png", 28, 28},
    {"timeline_now.png", 30, 28},
    {"timeline_now_hover.png", 30, 28},
};

}  // namespace

// Each row pairs an icon name with the extensions it stands for, in lower case, without dots and
// separated by single spaces. Where a list runs over several source lines the compiler joins the
// pieces, so a piece that is continued must end in a space; without it "x3f " and "jpg" would
// merge into "x3fjpg". An extension may occur in more than one row: "ac3" is under both "avi" and
// "mp3", so the order of the rows matters to a search that stops at the first match.
const FileTypeList kFileTypes[20] = {
    {"bmp",
     "bmp ico tif tiff ufo raw arw srf sr2 dcr k25 kdc cr2 crw nef mrw ptx pef raf 3fr erf mef mos orf rw2 dng x3f "
     "jpg jpe jpeg png gif"},
    {"htm", "htm html"},
    {"avi",
     "avi 3gp 3g2 asf dat divx dvr-ms m2t m2ts m4v mkv mp4 mts mov qt tp trp ts vob wmv xvid ac3 amr rm rmvb ifo "
     "mpeg mpg mpe m1v m2v mpeg1 mpeg2 mpeg4 ogv webm"},
    {"mp3", "mp3 aac flac m4a m4b aif ogg pcm wav cda mid mp2 mka mpc ape ra ac3 dts wma"},
    {"iso", "iso bin img mds nrg daa"},
    {"doc", "doc docx wri rtf"},
    {"xls", "xls xla xlb xlc xld xlk xll xlm xlt xlv xlw xlsx xlsm xlsb xltm xlam"},
    {"ppt", "ppt pptx pps ppsx"},
    {"acc", "acc ade adp adn accdr accdb accdt mdb mda mdn mdt mdw mdf mde accde mam maq mar mat maf"},
    {"swf", "swf flv f4v"},
    {"ttf", "ttf ttc otf"},
    {"js",
     "js css actproj ad akp applescript as asax asc ascx asm asmx asp aspx asr c cc php jsx xml xhtml mhtml cpp cs "
     "cxx"},
    {"ai", "ai"},
    {"exe", "exe"},
    {"fla", "fla"},
    {"idn", "idn"},
    {"psd", "psd"},
    {"pdf", "pdf"},
    {"txt", "txt"},
    {"zip", "zip tar 7z bz2 gz zip tgz tbz rar"},
};
namespace {

// These are the same names, in the same order, as the file column of kBuiltInArtwork, which adds
// the drawing, look and size. Nothing ties the two lists together at compile time, so a name added
// to one has to be added to the other by hand.
const char* const kBuiltInImages[] = {
    "checkbox1_normal.png",     "checkbox1_hover.png",      "checkbox1_disable.png",    "checkbox2_normal.png",
    "checkbox2_hover.png",      "checkbox2_disable.png",    "checkbox3_normal.png",     "checkbox3_hover.png",
    "checkbox3_disable.png",    "checkbox4_normal.png",     "checkbox4_hover.png",      "checkbox4_disable.png",
    "radio_button1_normal.png", "radio_button1_hover.png",  "radio_button1_disable.png", "radio_button2_normal.png",
    "radio_button2_hover.png",  "radio_button2_disable.png", "trigger_normal.png",       "trigger_hover.png",
    "trigger_disable.png",      "trigger_click.png",        "trigger_date.png",         "trigger_date_hover.png",
    "trigger_date_press.png",   "bt_searchbh.png",          "bt_searchbh_hover.png",    "bt_searchbh_disable.png",
};

}  // namespace

// The drawings for these files are in kProgramImageArtwork, near its end, with the same sizes as
// here. They have no row in kPixmaps and therefore no picture id.
const ScaledImageEntry kScaledImages[7] = {
    {"tab.png", 16, 10},          {"tab2.png", 16, 10},         {"tree_arrow1-1.png", 16, 16},
    {"tree_arrow1-2.png", 16, 16}, {"tree_arrow2-1.png", 16, 16}, {"tree_arrow2-2.png", 16, 16},
    {"bg_title.png", 10, 30},
};

// Returns a copy of the row, so a caller that changes its fields leaves the table alone. An id
// outside the table gives an entry with a null file and a size of 0 by 0 instead of an error. That
// null can be passed straight on to programImageArtwork, which answers it with nullptr.
PixmapEntry pixmapEntry(int id) {
  // The test covers both ends: -1 and kPixmapCount itself are rejected, and kPixmapCount - 1 is
  // the last id that reaches the table. Without it the next line would read outside the array.
  if (id < 0 || id >= kPixmapCount) return {nullptr, 0, 0};
  return kPixmaps[id];
}

// Gives the icon names in table order, "bmp" first and "zip" twentieth, then the one for unknown
// types. Each is a bare name with no folder or suffix, the form that fileTypeIconSource expects.
QStringList fileTypeIconNames() {
  QStringList names;
  for (const FileTypeList& list : kFileTypes) names << QString::fromLatin1(list.icon);
  // The unknown type icon comes from a constant of its own and not from a row of kFileTypes, so
  // the loop does not supply it. It goes last, as the 21st name.
  names << QString::fromLatin1(kUnknownFileTypeIcon);
  return names;
}

// Builds a new list on each call, with the names in table order. They are plain file names,
// without a folder.
QStringList builtInImageNames() {
  QStringList names;
  // The range loop takes its bounds from the array type, so a name added to kBuiltInImages is
  // picked up here with no count to adjust.
  for (const char* name : kBuiltInImages) names << QString::fromLatin1(name);
  return names;
}


// The sources below are in component/artwork, one drawing per picture; a
// state of a button (hover, pressed, disabled) is its drawing in that look.
const ArtworkEntry kProgramImageArtwork[] = {
    {"512.png", "pictures/app-logo.svg", ArtLook::kNormal, 48, 48},
    {"bg_tutorial_1.png", "pictures/shadow-top-left.svg", ArtLook::kNormal, 22, 22},
    {"bg_tutorial_2.png", "pictures/shadow-top.svg", ArtLook::kNormal, 22, 22},
    {"bg_tutorial_3.png", "pictures/shadow-top-right.svg", ArtLook::kNormal, 22, 22},
    {"bg_tutorial_4.png", "pictures/shadow-left.svg", ArtLook::kNormal, 22, 22},
    {"bg_tutorial_5.png", "pictures/shadow-right.svg", ArtLook::kNormal, 22, 22},
    {"bg_tutorial_6.png", "pictures/shadow-bottom-left.svg", ArtLook::kNormal, 22, 22},
    {"bg_tutorial_7.png", "pictures/shadow-bottom.svg", ArtLook::kNormal, 22, 22},
    {"bg_tutorial_8.png", "pictures/shadow-bottom-right.svg", ArtLook::kNormal, 22, 22},
    {"wizerd_bg.png", "pictures/welcome-background.svg", ArtLook::kNormal, 620, 420},
    {"wizard_bkg_h.png", "pictures/page-background.svg", ArtLook::kNormal, 620, 420},
    {"icon_bh.png", "pictures/nas.svg", ArtLook::kNormal, 16, 16},
    {"bt_create.png", "pictures/folder-new.svg", ArtLook::kNormal, 41, 28},
    {"bt_language_normal.png", "pictures/language.svg", ArtLook::kNormal, 40, 28},
    {"bt_language_hover.png", "pictures/language.svg", ArtLook::kHover, 40, 28},
    {"bt_language_press.png", "pictures/language.svg", ArtLook::kPress, 40, 28},
    {"wizard.png", "pictures/welcome-illustration.svg", ArtLook::kNormal, 580, 220},
    {"icon_info.png", "pictures/info-button.svg", ArtLook::kNormal, 18, 18},
    {"wizard2.png", "pictures/help-illustration.svg", ArtLook::kNormal, 556, 200},
    {"status_m_backing_up.png", "pictures/status-backing-up.svg", ArtLook::kNormal, 96, 96},
    {"status_m_done.png", "pictures/status-completed.svg", ArtLook::kNormal, 96, 96},
    {"status_m_pause.png", "pictures/status-paused.svg", ArtLook::kNormal, 96, 96},
    {"status_m_error.png", "pictures/status-error.svg", ArtLook::kNormal, 96, 96},
    {"status_m_connect.png", "pictures/status-connecting.svg", ArtLook::kNormal, 96, 96},
    {"grid_arrow1.png", "pictures/chevron-down.svg", ArtLook::kNormal, 28, 28},
    {"grid_arrow2.png", "pictures/chevron-up.svg", ArtLook::kNormal, 28, 28},
    {"bt_del.png", "pictures/delete.svg", ArtLook::kNormal, 20, 20},
    {"bt_del_disable.png", "pictures/delete.svg", ArtLook::kDisable, 20, 20},
    {"bt_icon_create2.png", "pictures/add.svg", ArtLook::kNormal, 18, 18},
    {"bt_download.png", "pictures/download.svg", ArtLook::kNormal, 20, 20},
    {"icon_information.png", "pictures/dialog-information.svg", ArtLook::kNormal, 48, 48},
    {"icon_question.png", "pictures/dialog-question.svg", ArtLook::kNormal, 48, 48},
    {kWarningPictureFile, "pictures/dialog-warning.svg", ArtLook::kNormal, 48, 48},
    {kErrorPictureFile, "pictures/dialog-error.svg", ArtLook::kNormal, 48, 48},
    {kExitPictureFile, "pictures/application-exit.svg", ArtLook::kNormal, 16, 16},
    {"timeline_calendar.png", "pictures/calendar.svg", ArtLook::kNormal, 32, 32},
    {"timeline_calendar_hover.png", "pictures/calendar.svg", ArtLook::kHover, 32, 32},
    {"bt_pagebar_next.png", "pictures/page-next.svg", ArtLook::kNormal, 24, 24},
    {"bt_pagebar_next_disable.png", "pictures/page-next.svg", ArtLook::kDisable, 28, 28},
    {"bt_pagebar_next_hover.png", "pictures/page-next.svg", ArtLook::kHover, 28, 28},
    {"bt_pagebar_next_press.png", "pictures/page-next.svg", ArtLook::kPress, 28, 28},
    {"bt_pagebar_prev.png", "pictures/page-previous.svg", ArtLook::kNormal, 24, 24},
    {"bt_pagebar_prev_disable.png", "pictures/page-previous.svg", ArtLook::kDisable, 28, 28},
    {"bt_pagebar_prev_hover.png", "pictures/page-previous.svg", ArtLook::kHover, 28, 28},
    {"bt_pagebar_prev_press.png", "pictures/page-previous.svg", ArtLook::kPress, 28, 28},
    {"icon_advanced_search.png", "pictures/search-options.svg", ArtLook::kNormal, 34, 24},
    {"icon_advanced_search_hover.png", "pictures/search-options.svg", ArtLook::kHover, 34, 24},
    {"icon_advanced_search_press.png", "pictures/search-options.svg", ArtLook::kPress, 34, 24},
    {"bt_pagebar_first.png", "pictures/page-first.svg", ArtLook::kNormal, 28, 28},
    {"bt_pagebar_first_disable.png", "pictures/page-first.svg", ArtLook::kDisable, 28, 28},
    {"bt_pagebar_first_press.png", "pictures/page-first.svg", ArtLook::kPress, 28, 28},
    {"bt_pagebar_first_hover.png", "pictures/page-first.svg", ArtLook::kHover, 28, 28},
    {"bt_pagebar_last.png", "pictures/page-last.svg", ArtLook::kNormal, 28, 28},
    {"bt_pagebar_last_disable.png", "pictures/page-last.svg", ArtLook::kDisable, 28, 28},
    {"bt_pagebar_last_press.png", "pictures/page-last.svg", ArtLook::kPress, 28, 28},
    {"bt_pagebar_last_hover.png", "pictures/page-last.svg", ArtLook::kHover, 28, 28},
    {"pathbar_arrow.png", "pictures/path-separator.svg", ArtLook::kNormal, 12, 12},
    {"bt_back_normal.png", "pictures/go-back.svg", ArtLook::kNormal, 22, 22},
    {"bt_back_disable.png", "pictures/go-back.svg", ArtLook::kDisable, 22, 22},
    {"bt_next_normal.png", "pictures/go-forward.svg", ArtLook::kNormal, 22, 22},
    {"bt_next_disable.png", "pictures/go-forward.svg", ArtLook::kDisable, 22, 22},
    {"bt_pagebar_loading.png", "pictures/refresh.svg", ArtLook::kNormal, 28, 28},
    {"bt_pagebar_loading_hover.png", "pictures/refresh.svg", ArtLook::kHover, 28, 28},
    {"bt_pagebar_loading_press.png", "pictures/refresh.svg", ArtLook::kPress, 28, 28},
    {"folder.png", "pictures/folder.svg", ArtLook::kNormal, 24, 24},
    {"folder_removed.png", "pictures/folder-removed.svg", ArtLook::kNormal, 24, 24},
    {"timeline_scroll_left.png", "pictures/timeline-earlier.svg", ArtLook::kNormal, 30, 28},
    {"timeline_scroll_left_hover.png", "pictures/timeline-earlier.svg", ArtLook::kHover, 30, 28},
    {"timeline_scroll_right.png", "pictures/timeline-later.svg", ArtLook::kNormal, 30, 28},
    {"timeline_scroll_right_hover.png", "pictures/timeline-later.svg", ArtLook::kHover, 30, 28},
    {"bt_show_remove.png", "pictures/removed-shown.svg", ArtLook::kNormal, 28, 28},
    {"bt_hide_remove.png", "pictures/removed-hidden.svg", ArtLook::kNormal, 28, 28},
    {"bt_downloadq.png", "pictures/download-queue.svg", ArtLook::kNormal, 28, 28},
    {"timeline_now.png", "pictures/timeline-now.svg", ArtLook::kNormal, 30, 28},
    {"timeline_now_hover.png", "pictures/timeline-now.svg", ArtLook::kHover, 30, 28},
    // The sources of the scaled copies.
    {"tab.png", "pictures/tab-selected.svg", ArtLook::kNormal, 16, 10},
    {"tab2.png", "pictures/tab-baseline.svg", ArtLook::kNormal, 16, 10},
    {"tree_arrow1-1.png", "pictures/tree-expanded.svg", ArtLook::kNormal, 16, 16},
    {"tree_arrow1-2.png", "pictures/tree-expanded.svg", ArtLook::kSelected, 16, 16},
    {"tree_arrow2-1.png", "pictures/tree-collapsed.svg", ArtLook::kNormal, 16, 16},
    {"tree_arrow2-2.png", "pictures/tree-collapsed.svg", ArtLook::kSelected, 16, 16},
    {"bg_title.png", "pictures/title-band.svg", ArtLook::kNormal, 10, 30},
    // The table header's sort arrows (style 18).
    {"trigger_click.png", "pictures/sort-descending.svg", ArtLook::kNormal, 28, 28},
    {"trigger_click_reverse.png", "pictures/sort-ascending.svg", ArtLook::kNormal, 28, 28},
};
// Worked out from the array itself, so adding a row also extends the search in
// programImageArtwork. The division only works because the array, and not a pointer to it, is in
// scope here.
const int kProgramImageArtworkCount = static_cast<int>(sizeof(kProgramImageArtwork) / sizeof(kProgramImageArtwork[0]));

// Several files can share one drawing and differ only in the look: "trigger_normal.png" and
// "trigger_click.png" both use the combo arrow, the second in its pressed look. File names are
// unique within this table but not across tables. "trigger_click.png" is here a combo arrow of 26
// by 28, while in kProgramImageArtwork the same name is a sort arrow of 28 by 28, so the tables
// must not be merged or searched as one by file name.
const ArtworkEntry kBuiltInArtwork[] = {
    {"checkbox1_normal.png", "built-in/check-box-unchecked.svg", ArtLook::kNormal, 22, 22},
    {"checkbox1_hover.png", "built-in/check-box-unchecked.svg", ArtLook::kHover, 22, 22},
    {"checkbox1_disable.png", "built-in/check-box-unchecked.svg", ArtLook::kDisable, 22, 22},
    {"checkbox2_normal.png", "built-in/check-box-checked.svg", ArtLook::kNormal, 22, 22},
    {"checkbox2_hover.png", "built-in/check-box-checked.svg", ArtLook::kHover, 22, 22},
    {"checkbox2_disable.png", "built-in/check-box-checked.svg", ArtLook::kDisable, 22, 22},
    {"checkbox3_normal.png", "built-in/check-box-partial.svg", ArtLook::kNormal, 22, 22},
    {"checkbox3_hover.png", "built-in/check-box-partial.svg", ArtLook::kHover, 22, 22},
    {"checkbox3_disable.png", "built-in/check-box-partial.svg", ArtLook::kDisable, 22, 22},
    // The tree widget's own check mark: the checked box.
    {"checkbox4_normal.png", "built-in/check-box-checked.svg", ArtLook::kNormal, 22, 22},
    {"checkbox4_hover.png", "built-in/check-box-checked.svg", ArtLook::kHover, 22, 22},
    {"checkbox4_disable.png", "built-in/check-box-checked.svg", ArtLook::kDisable, 22, 22},
    {"radio_button1_normal.png", "built-in/radio-unchecked.svg", ArtLook::kNormal, 22, 22},
    {"radio_button1_hover.png", "built-in/radio-unchecked.svg", ArtLook::kHover, 22, 22},
    {"radio_button1_disable.png", "built-in/radio-unchecked.svg", ArtLook::kDisable, 22, 22},
    {"radio_button2_normal.png", "built-in/radio-checked.svg", ArtLook::kNormal, 22, 22},
    {"radio_button2_hover.png", "built-in/radio-checked.svg", ArtLook::kHover, 22, 22},
    {"radio_button2_disable.png", "built-in/radio-checked.svg", ArtLook::kDisable, 22, 22},
    {"trigger_normal.png", "built-in/combo-arrow.svg", ArtLook::kNormal, 26, 28},
    {"trigger_hover.png", "built-in/combo-arrow.svg", ArtLook::kHover, 26, 28},
    {"trigger_disable.png", "built-in/combo-arrow.svg", ArtLook::kDisable, 26, 28},
    {"trigger_click.png", "built-in/combo-arrow.svg", ArtLook::kPress, 26, 28},
    {"trigger_date.png", "built-in/date-drop-down.svg", ArtLook::kNormal, 26, 28},
    {"trigger_date_hover.png", "built-in/date-drop-down.svg", ArtLook::kHover, 26, 28},
    {"trigger_date_press.png", "built-in/date-drop-down.svg", ArtLook::kPress, 26, 28},
    {"bt_searchbh.png", "built-in/server-search.svg", ArtLook::kNormal, 27, 26},
    {"bt_searchbh_hover.png", "built-in/server-search.svg", ArtLook::kHover, 27, 26},
    {"bt_searchbh_disable.png", "built-in/server-search.svg", ArtLook::kDisable, 27, 26},
};
// Derived from the array in the same way as kProgramImageArtworkCount, so it follows when rows are
// added or removed.
const int kBuiltInArtworkCount = static_cast<int>(sizeof(kBuiltInArtwork) / sizeof(kBuiltInArtwork[0]));

// The file names here include a folder, which keeps the two apart although both end in
// "normal.png". programImageArtwork does not search this table. The size in the brackets is fixed,
// so a third row needs it raised.
const ArtworkEntry kTrayArtwork[2] = {
    {"normal/normal.png", "tray/tray.svg", ArtLook::kNormal, 32, 32},
    {"win-linux-black/normal.png", "tray/tray-monochrome.svg", ArtLook::kNormal, 32, 32},
};

// Searches the program's own pictures from top to bottom and returns a pointer into the table,
// which stays valid for the whole run and must not be freed. For example, the file of picture 34,
// "timeline_calendar.png", leads to the calendar drawing in its normal look, the same row as for
// picture 32. A name found only in kBuiltInArtwork, such as "checkbox1_normal.png", gives nullptr.
const ArtworkEntry* programImageArtwork(const char* file) {
  // Lets the null file of an out-of-range pixmapEntry result come through as "no artwork", without
  // walking the table.
  if (file == nullptr) return nullptr;
  for (int i = 0; i < kProgramImageArtworkCount; ++i) {
    // The comparison is of the text and not of the pointers, so the name may come from any buffer.
    // It is exact and case-sensitive: "Folder.png" does not match "folder.png". If a name were
    // listed twice, the first row would win.
    if (qstrcmp(kProgramImageArtwork[i].file, file) == 0) return &kProgramImageArtwork[i];
  }
  // Reached when no row matches, so callers need to test the result before using it.
  return nullptr;
}

// Only joins text: "pdf" becomes "file-types/pdf.svg". The name is not checked against kFileTypes,
// so one that is not listed there still gives a path.
QString fileTypeIconSource(const QString& icon) { return QStringLiteral("file-types/") + icon + QStringLiteral(".svg"); }

// Maps a picture id to an icon name in the style of the freedesktop icon themes, or to nullptr
// where there is none. The numbers are row positions in kPixmaps, so they must be updated together
// with that table. The normal, hover, pressed and disabled rows of a button share one name, which
// means the result does not tell the states apart.
const char* themeIconName(int pixmap_id) {
  switch (pixmap_id) {
    case 11: return "network-server";
    case 12: return "folder-new";
    // Shares its name with id 30, though the two pictures differ in size: 18 by 18 here and 48 by
    // 48 there. The size has to come from pixmapEntry, not from the icon name.
    case 17: return "dialog-information";
    case 26: case 27: return "edit-delete";
    case 28: return "list-add";
    case 29: return "document-save";
    case 30: return "dialog-information";
    case 31: return "dialog-question";
    // 32 and 34 are the same picture file, and 33 is its hover look.
    case 32: case 33: case 34: return "x-office-calendar";
    // 35 to 38 are the page bar's next button; 57 and 58 below are the separate forward button,
    // which gets the same name.
    case 35: case 36: case 37: case 38: return "go-next";
    case 39: case 40: case 41: case 42: return "go-previous";
    case 43: case 44: case 45: return "edit-find";
    case 46: case 47: case 48: case 49: return "go-first";
    case 50: case 51: case 52: case 53: return "go-last";
    // The back button, normal and disabled. Id 54, the path bar arrow, is skipped on purpose of
    // the numbering and falls to the default.
    case 55: case 56: return "go-previous";
    case 57: case 58: return "go-next";
    case 59: case 60: case 61: return "view-refresh";
    case 62: return "folder";
    // Covers pictures with no theme name, such as the shadow pieces (1 to 8), the status pictures
    // (19 to 23) and the removed folder (63). Negative and too large ids end here as well, so no
    // range check is needed before the switch.
    default: return nullptr;
  }
}
