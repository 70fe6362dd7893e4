#include "common/replacing_file.h"

#include <random>

#include "common/interrupt_cleanup.h"

namespace sfx {

namespace {

std::wstring RandomHex() {
  std::random_device random;
  std::wstring text;
  for (int part = 0; part < 2; ++part) {
    const unsigned value = random();
    for (int shift = 28; shift >= 0; shift -= 4) text += L"0123456789abcdef"[(value >> shift) & 15];
  }
  return text;
}

}  // namespace

bool ReplacingFile::Begin(const std::wstring& target) {
  Abandon();
  target_ = target;
  // A random name made new: a file someone put there first is never used.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring path = target + L".~" + RandomHex() + L".tmp";
    // Noted before it exists: an interrupt right after the creation must
    // find it named.
    NoteTemporaryFile(path);
    file_ = File::CreateNew(path);
    if (file_.IsOpen()) {
      temporaryPath_ = path;
      return true;
    }
    reason_ = LastSystemReason();
    NoteTemporaryFile(L"");
    if (IsExistingFile(path) || IsExistingFolder(path)) continue;  // taken: another name
    return false;
  }
  return false;
}

bool ReplacingFile::Commit() {
  if (temporaryPath_.empty()) return false;
  file_.Close();
  if (!MoveIntoPlace(temporaryPath_, target_)) {
    reason_ = LastSystemReason();
    Abandon();
    return false;
  }
  NoteTemporaryFile(L"");
  temporaryPath_.clear();
  return true;
}

void ReplacingFile::Abandon() {
  file_.Close();
  if (temporaryPath_.empty()) return;
  DeleteFilePath(temporaryPath_);
  NoteTemporaryFile(L"");
  temporaryPath_.clear();
}

}  // namespace sfx
