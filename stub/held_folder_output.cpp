/*
 * Writes extracted files below an already open folder, stepping from handle to handle instead of
 * using full paths. NewFile strips the prefix, has FolderOf find or create the containing folder,
 * and creates the file there; RemoveFile only looks that folder up. Calling threads share the
 * folder list under lock_, and its entries stay until the object goes away, so a handle remains
 * usable after the lock is released.
 */
#include "stub/held_folder_output.h"

#include "common/file_layer.h"
#include "common/handle_files.h"
#include "common/upcase.h"

namespace sfx {

namespace {

// Nobody else may delete or rename what is being written or what holds it.
constexpr DWORD kFileSharing = FILE_SHARE_READ;
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ACCESS_MASK kSubfolderAccess =
    FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE | SYNCHRONIZE;

class HeldFile : public OutputFile {
 public:
  explicit HeldFile(File file) : file_(std::move(file)) {}
  bool Write(const void* data, size_t size) override { return file_.Write(data, size); }

 private:
  File file_;
};

std::wstring Upcased(std::wstring text) {
  for (wchar_t& unit : text) unit = static_cast<wchar_t>(UpcaseUnit(static_cast<char16_t>(unit)));
  return text;
}

}  // namespace

// The closing backslash keeps a sibling out: with folder D:\x, the path D:\xy\f does not match the
// prefix D:\x\.
HeldFolderOutput::HeldFolderOutput(const std::wstring& folder, HANDLE held)
    : prefix_(folder.empty() || folder.back() != L'\\' ? folder + L'\\' : folder), held_(held) {}

// The caller must hold lock_.
HANDLE HeldFolderOutput::Created(const std::wstring& key) const {
  for (const CreatedFolder& folder : folders_)
    if (folder.key == key) return folder.handle.get();
  return nullptr;
}

HANDLE HeldFolderOutput::FolderOf(const std::wstring& relativeFolder) {
  if (relativeFolder.empty()) return held_;
  // Held for the whole walk: two threads needing the same new folder would otherwise both create
  // it, and the second would fail on the taken name.
  std::lock_guard<Mutex> guard(lock_);
  HANDLE parent = held_;
  size_t start = 0;
  for (;;) {
    const size_t end = relativeFolder.find(L'\\', start);
    // For a\b the passes look up A, then A\B; a later A\b\c finds both and creates only c, below
    // the handle of b.
    const std::wstring sofar = relativeFolder.substr(0, end);
    const std::wstring key = Upcased(sofar);
    HANDLE found = Created(key);
    if (found == nullptr) {
      const std::wstring name = sofar.substr(start);
      UniqueFileHandle made =
          OpenChild(parent, name, ChildOpen::kNewFolder, kSubfolderAccess, kFolderSharing);
      if (!made) return nullptr;
      found = made.get();
      folders_.push_back({key, std::move(made)});
    }
    parent = found;
    if (end == std::wstring::npos) return parent;
    start = end + 1;
  }
}

std::unique_ptr<OutputFile> HeldFolderOutput::NewFile(const std::wstring& path) {
  if (path.size() <= prefix_.size() || path.compare(0, prefix_.size(), prefix_) != 0) return nullptr;
  const std::wstring relative = path.substr(prefix_.size());
  const size_t cut = relative.rfind(L'\\');
  HANDLE folder = FolderOf(cut == std::wstring::npos ? std::wstring() : relative.substr(0, cut));
  if (folder == nullptr) return nullptr;
  UniqueFileHandle file =
      OpenChild(folder, relative.substr(cut == std::wstring::npos ? 0 : cut + 1),
                ChildOpen::kNewFile, GENERIC_WRITE, kFileSharing);
  if (!file) return nullptr;
  return std::make_unique<HeldFile>(File::Adopt(file.release()));
}

// The file's OutputFile must be gone first: it was opened without delete sharing, so opening it
// for DELETE fails until then.
void HeldFolderOutput::RemoveFile(const std::wstring& path) {
  if (path.size() <= prefix_.size() || path.compare(0, prefix_.size(), prefix_) != 0) return;
  const std::wstring relative = path.substr(prefix_.size());
  const size_t cut = relative.rfind(L'\\');
  HANDLE folder = held_;
  if (cut != std::wstring::npos) {
    std::lock_guard<Mutex> guard(lock_);
    folder = Created(Upcased(relative.substr(0, cut)));
    if (folder == nullptr) return;
  }
  // Deleted when this handle closes, right away.
  OpenChild(folder, relative.substr(cut == std::wstring::npos ? 0 : cut + 1), ChildOpen::kDeleteFile,
            DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE);
}

}  // namespace sfx
