#include "component/ui-resource-tables.h"

namespace {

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

const ScaledImageEntry kScaledImages[7] = {
    {"tab.png", 16, 10},          {"tab2.png", 16, 10},         {"tree_arrow1-1.png", 16, 16},
    {"tree_arrow1-2.png", 16, 16}, {"tree_arrow2-1.png", 16, 16}, {"tree_arrow2-2.png", 16, 16},
    {"bg_title.png", 10, 30},
};

PixmapEntry pixmapEntry(int id) {
  if (id < 0 || id >= kPixmapCount) return {nullptr, 0, 0};
  return kPixmaps[id];
}

QStringList fileTypeIconNames() {
  QStringList names;
  for (const FileTypeList& list : kFileTypes) names << QString::fromLatin1(list.icon);
  names << QString::fromLatin1(kUnknownFileTypeIcon);
  return names;
}

QStringList builtInImageNames() {
  QStringList names;
  for (const char* name : kBuiltInImages) names << QString::fromLatin1(name);
  return names;
}

