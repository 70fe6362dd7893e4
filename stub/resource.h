// Resource ids of sfxstub.
#pragma once

// Icons, bitmaps, dialogs
#define IDI_APP 128
#define IDB_WELCOME 134
#define IDB_PROGRESS 136
#define IDD_UNPACK 102
#define IDD_EXTRACT_PROGRESS 135
#define IDD_SPLASH 137

// Unpack dialog (102)
#define IDC_WELCOME_PICTURE 1000
#define IDC_WELCOME_TITLE 1001
#define IDC_DESCRIPTION 1003
#define IDC_FOLDER_LABEL 1004
#define IDC_FOLDER 1005
#define IDC_BROWSE 1006
#define IDC_REQUIRED_LABEL 1007
#define IDC_FREE_LABEL 1008
#define IDC_REQUIRED_SPACE 1009
#define IDC_FREE_SPACE 1010
#define IDC_DELETE_AFTER 1011
#define IDC_SHOW_README 1012

// Extraction progress dialog (135)
#define IDC_PROGRESS_PICTURE 1013
#define IDC_PROGRESS_TEXT 1014
#define IDC_PROGRESS_BAR 1015
#define IDC_PROGRESS_START 1016

// String table
#define IDS_CAPTION 1
#define IDS_WELCOME 2
#define IDS_DESCRIPTION 3
#define IDS_FOLDER 4
#define IDS_BROWSE 5
#define IDS_REQUIRED 6
#define IDS_FREE 7
#define IDS_REQUIRED_MB 8
#define IDS_FREE_MB 9
#define IDS_DELETE_AFTER 10
#define IDS_SHOW_README 11
#define IDS_CANCEL 12
#define IDS_EXTRACT 13
#define IDS_DEFAULT_PRODUCT 14
#define IDS_INVALID_FOLDER 15
#define IDS_NO_SPACE 16
#define IDS_PROGRESS_TEXT 17
#define IDS_CONFIRM_CANCEL 18
#define IDS_NO_ACCESS 19
#define IDS_DAMAGED 20
#define IDS_SETUP_NOT_STARTED 21  // %1 = setup program path, %2 = the system's error text
#define IDS_EXTRACTION_FAILED 22  // %1 = the first entry that could not be written
#define IDS_BAD_SWITCH 23         // %1 = the first switch not understood, %2 = kSwitchList
#define IDS_NO_MEMORY 24          // %1 = the first entry that could not be unpacked for want of memory
#define IDS_APP_TITLE 57344
