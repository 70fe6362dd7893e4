// Extraction into the held unpack folder (unpack_folder.h): every file and
// subfolder is created new, by its name relative to the handle of the folder
// above it, with links never followed. A name that is already taken fails
// its entry; nothing is ever written through a file someone else made.
// Safe to call from several extracting threads at once.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "common/worker_thread.h"
#include "engine/extraction_output.h"

namespace sfx {

class HeldFolderOutput : public ExtractionOutput {
 public:
  // `folder` is the path the extraction is given (paths arrive as that
  // folder, a backslash and the entry name); `held` is that folder open, not
  // owned, and stays open while this object is used.
  HeldFolderOutput(const std::wstring& folder, HANDLE held);

  // The file `path` created new with its missing folders; null when a name
  // on the way is taken by something this object did not create, or `path`
  // does not lie below the folder.
  std::unique_ptr<OutputFile> NewFile(const std::wstring& path) override;
  // Deletes a file NewFile created, relative to its folder's handle.
  void RemoveFile(const std::wstring& path) override;

 private:
  // The folder part of `relative` ("" for the held folder itself) created
  // or found among those this object made; null when that fails.
  HANDLE FolderOf(const std::wstring& relativeFolder);

  std::wstring prefix_;  // the folder and a backslash
  HANDLE held_;
  Mutex lock_;  // guards folders_
  // The subfolder this object created at the upcased relative path `key`,
  // or null.
  HANDLE Created(const std::wstring& key) const;

  struct CreatedFolder {
    std::wstring key;  // the upcased relative path
    UniqueFileHandle handle;
  };
  // Subfolders this object created, held open so that each file below is
  // created relative to them. A package's few hundred entries at most lie in
  // fewer folders: a list searched in turn serves.
  std::vector<CreatedFolder> folders_;
};

}  // namespace sfx
