// Removing the temporary file of a build when the program is interrupted:
// Ctrl-C, a CI time-out's SIGTERM, a closed terminal. The program still ends
// as the signal (or console event) would end it; only the file goes first.
// One temporary file at a time, which is all a build makes.
#pragma once
#include <string>

namespace sfx {

// Console programs call this once, at start: SIGINT, SIGTERM and SIGHUP on
// POSIX (and a file size limit ends a write, not the program), the
// console's Ctrl-C, Ctrl-Break and close events on Windows.
void RemoveTemporaryFileOnInterrupt();

// The file to remove on an interrupt from now on; empty for none. Called by
// ReplacingFile; harmless when no handler is installed.
void NoteTemporaryFile(const std::wstring& path);

}  // namespace sfx
