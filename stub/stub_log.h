// The log a deployment tool asks for with /LOG=<file>: one UTF-8 line per
// step of the run, written as the step ends, so that a run that is killed
// leaves the steps it finished.
#pragma once
#include <string>

#include "common/unique_handle.h"

namespace sfx {

class StubLog {
 public:
  // Creates `path` as a new file. The stub runs elevated while the caller
  // names the file: an existing file or a link planted at that name is never
  // opened, so false when anything stands there or the file cannot be made.
  bool Create(const std::wstring& path);
  bool IsOpen() const { return file_.valid(); }
  // Writes `text` and a line end; line breaks inside become blanks. Nothing
  // without a file.
  void Line(const std::wstring& text) const;

 private:
  UniqueFileHandle file_;
};

}  // namespace sfx
