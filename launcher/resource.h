// Resource ids of wizstart. Also included by the .rc files, so preprocessor
// definitions only.
#pragma once

#define IDD_LAUNCHER 102  // the main window: a 5 x 5 popup that becomes the splash
#define IDI_APP 128       // program icon

// String table
#define IDS_NO_USABLE_JAVA 1   // no usable Java runtime is installed
#define IDS_ARCHIVE_MISSING 2  // %1 = full path of the wizard archive looked for
#define IDS_INITIALIZING 3     // kept for the translators; the program shows it nowhere

// Optional payload, type RT_RCDATA; absent as built, added to a copy of the
// program when a package needs it.
#define IDR_WIZARD_ARCHIVE 1000      // the wizard's archive.jar
#define IDR_RUNTIME_LIST 2000        // the private runtime's file list (code page 1252, CR LF lines)
#define IDR_RUNTIME_FIRST_FILE 2001  // the file named on line 0 of the list; line n: 2001 + n
