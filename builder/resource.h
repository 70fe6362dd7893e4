// Resource ids of sfxbuild. Also included by sfxbuild.rc, so preprocessor
// definitions only.
#pragma once

#define IDD_BUILD 102       // the build dialog
#define IDI_APP 128         // program icon
#define IDB_LOGO 133        // 48x48 picture in the build dialog
#define IDR_SFX_EXE 134     // the sfxstub program image, type "SFX_EXE"

#define IDC_LOGO 1005
#define IDC_MESSAGE 1006
#define IDC_PROGRESS 1007
#define IDC_START 1008      // hidden; its command runs the build

#define IDS_PLEASE_WAIT 2   // text of IDC_MESSAGE
#define IDS_READ_ERROR 3    // %1 = list file path
#define IDS_NO_MEMORY 4
#define IDS_MISSING_FILE 5  // %1 = list file path
#define IDS_CONFIRM_STOP 6
#define IDS_FILE_UNREADABLE 7   // %1 = a listed file or folder
#define IDS_NAME_REFUSED 8      // %1 = the listed file whose entry name is refused or too long
#define IDS_TOO_MANY_FILES 9    // %1 = the first file too many
#define IDS_FILE_TOO_LARGE 10   // %1 = the file of 2 GB or more
#define IDS_BAD_ROOT 11         // %1 = the path whose root line is wrong
#define IDS_NAME_CLASH 12       // %1, %2 = two files whose entry names differ only in case
#define IDS_LIST_LINE 13        // %1 = list file path, %2 = the line that cannot be read as written
#define IDS_TARGET_IS_INPUT 14  // %1 = the package, %2 = the listed file or folder it would hit
#define IDS_TITLE 57344     // dialog caption and title of every message box
