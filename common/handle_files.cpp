/*
 * Lists, opens, creates, identifies and deletes files and folders through open handles, largely
 * with the native NT calls, which can open a name relative to its parent's handle. OpenChild is
 * the single step that CreateFileBelow repeats down a relative path, while ListHeldFolder reads a
 * folder in batches through QueryBatch and has TakeBatch unpack them. A native status that makes a
 * function fail goes through Fail into the thread's last error, which callers test. A handle must
 * have been opened with the rights a later call needs, such as DELETE for DeleteByHandle.
 */
#include "common/handle_files.h"

#include <winternl.h>

#include <type_traits>

namespace sfx {

namespace {

// The native interface's information classes and flags that the Windows
// headers of this tool chain lack or keep in the driver kit.
constexpr int kDispositionClass = 13;               // FileDispositionInformation
constexpr int kDispositionExClass = 64;             // FileDispositionInformationEx
constexpr int kBasicClass = 4;                      // FileBasicInformation
constexpr int kFullDirectoryClass = 2;              // FileFullDirectoryInformation
constexpr int kIdBothDirectoryClass = 37;           // FileIdBothDirectoryInformation
constexpr ULONG kDispositionDelete = 0x1;           // FILE_DISPOSITION_DELETE
constexpr ULONG kDispositionPosix = 0x2;            // FILE_DISPOSITION_POSIX_SEMANTICS
constexpr ULONG kDispositionIgnoreReadOnly = 0x10;  // FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);    // STATUS_NO_MORE_FILES
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000F);     // STATUS_NO_SUCH_FILE
constexpr NTSTATUS kCannotDelete = static_cast<NTSTATUS>(0xC0000121);   // STATUS_CANNOT_DELETE

// The file system fills these bytes, so the order and types of the fields must stay as they are;
// the name starts at byte 68. `fileName[1]` only marks that start: the name runs on for
// fileNameLength bytes and is not terminated.
struct FullDirectoryEntry {  // FILE_FULL_DIR_INFORMATION
  ULONG nextEntryOffset;
  ULONG fileIndex;
  LARGE_INTEGER times[4];
  LARGE_INTEGER endOfFile;
  LARGE_INTEGER allocationSize;
  ULONG fileAttributes;
  ULONG fileNameLength;  // bytes
  ULONG eaSize;
  WCHAR fileName[1];
};

// Same as FullDirectoryEntry up to eaSize. The short name then starts at byte 70, and alignment to
// 8 puts fileId at byte 96 and the name at 104.
struct IdBothDirectoryEntry {  // FILE_ID_BOTH_DIR_INFORMATION
  ULONG nextEntryOffset;
  ULONG fileIndex;
  LARGE_INTEGER times[4];
  LARGE_INTEGER endOfFile;
  LARGE_INTEGER allocationSize;
  ULONG fileAttributes;
  ULONG fileNameLength;  // bytes
  ULONG eaSize;
  CCHAR shortNameLength;
  WCHAR shortName[12];
  LARGE_INTEGER fileId;
  WCHAR fileName[1];
};

struct BasicInformation {  // FILE_BASIC_INFORMATION
  LARGE_INTEGER times[4];
  ULONG fileAttributes;
};

}  // namespace

}  // namespace sfx

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apcRoutine,
                                               PVOID apcContext, PIO_STATUS_BLOCK io, PVOID buffer,
                                               ULONG length, FILE_INFORMATION_CLASS infoClass,
                                               BOOLEAN singleEntry, PUNICODE_STRING fileName,
                                               BOOLEAN restartScan);

namespace sfx {

namespace {

// Returns false so that a function can end with `NT_SUCCESS(status) || Fail(status)`.
bool Fail(NTSTATUS status) {
  SetLastError(RtlNtStatusToDosError(status));
  return false;
}

// Takes a length because names in a directory batch carry no terminator. `...` or `.x` does not
// match.
bool IsDotName(const wchar_t* name, size_t units) {
  return (units == 1 && name[0] == L'.') || (units == 2 && name[0] == L'.' && name[1] == L'.');
}

NTSTATUS SetInformation(HANDLE handle, void* data, ULONG size, int infoClass) {
  IO_STATUS_BLOCK io = {};
  return NtSetInformationFile(handle, &io, data, size,
                              static_cast<FILE_INFORMATION_CLASS>(infoClass));
}

// Reads one batch of the listing into `buffer`; `idClass` chooses the form
// with file numbers.
NTSTATUS QueryBatch(HANDLE folder, std::vector<unsigned char>& buffer, bool idClass, bool restart) {
  IO_STATUS_BLOCK io = {};
  return NtQueryDirectoryFile(
      folder, nullptr, nullptr, nullptr, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
      static_cast<FILE_INFORMATION_CLASS>(idClass ? kIdBothDirectoryClass : kFullDirectoryClass),
      FALSE, nullptr, restart ? TRUE : FALSE);
}

// Walks one batch that QueryBatch filled successfully, so a first entry is there. Each
// nextEntryOffset counts from its own entry, not from the buffer: offsets 112 and then 96 lead to
// bytes 112 and 208. Zero marks the last entry. Items are appended, which lets ListHeldFolder
// gather several batches in one list.
template <typename Entry>
void TakeBatch(const std::vector<unsigned char>& buffer, bool hasId, std::vector<ListedItem>* items) {
  size_t at = 0;
  for (;;) {
    const auto* entry = reinterpret_cast<const Entry*>(buffer.data() + at);
    const size_t units = entry->fileNameLength / sizeof(WCHAR);
    if (!IsDotName(entry->fileName, units)) {
      ListedItem item;
      item.name.assign(entry->fileName, units);
      item.attributes = entry->fileAttributes;
      if constexpr (std::is_same_v<Entry, IdBothDirectoryEntry>)
        item.id = hasId ? static_cast<uint64_t>(entry->fileId.QuadPart) : 0;
      items->push_back(std::move(item));
    }
    if (entry->nextEntryOffset == 0) break;
    at += entry->nextEntryOffset;
  }
}

}  // namespace

bool QueryHandleNode(HANDLE handle, HandleNode* node) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  node->attributes = info.dwFileAttributes;
  // Joins the halves of the file number: high 1 and low 5 give 0x100000005. The cast comes first
  // because shifting a 32-bit value by 32 is undefined.
  node->id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// Links in `path` are followed here, since the open lacks FILE_FLAG_OPEN_REPARSE_POINT; the answer
// is about where the path ends up. Backup semantics are needed to open a folder at all. A path
// that cannot be opened gives false.
bool PathLeadsTo(const std::wstring& path, HANDLE held) {
  UniqueFileHandle reached(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FileIdentity a, b;
  return reached && HandleIdentity(reached.get(), &a) && HandleIdentity(held, &b) && a == b;
}

std::wstring FinalPathOf(HANDLE handle) {
  using GetFinalPath = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  const auto get = reinterpret_cast<GetFinalPath>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
  // Looked up at run time, so a system without this function yields an empty path here instead of
  // failing to load the program.
  if (get == nullptr) return std::wstring();
  std::vector<wchar_t> path(MAX_PATH);
  DWORD length = get(handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (length >= path.size()) {  // the length needed, with the terminator
    path.resize(length);
    length = get(handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  }
  // Also catches a path that grew between the two calls: the result is empty, not a cut-off path.
  if (length == 0 || length >= path.size()) return std::wstring();
  return std::wstring(path.data(), length);
}

bool ListHeldFolder(HANDLE folder, std::vector<ListedItem>* items) {
  // Large batches: each is one round trip to the file system.
  std::vector<unsigned char> buffer(64 << 10);
  bool idClass = true;
  NTSTATUS status = QueryBatch(folder, buffer, idClass, true);
  // An end-of-list status on the first query means an empty folder, not a lack of support, so it
  // must not trigger the second form.
  if (!NT_SUCCESS(status) && status != kNoMoreFiles && status != kNoSuchFile) {
    // Some file systems list only without file numbers.
    idClass = false;
    // Restarts the scan, because the position belongs to the handle and not to this call. Items
    // from this form keep id 0, which EmptyHeldFolder takes as "number unknown" and does not
    // compare.
    status = QueryBatch(folder, buffer, idClass, true);
  }
  while (NT_SUCCESS(status)) {
    if (idClass)
      TakeBatch<IdBothDirectoryEntry>(buffer, true, items);
    else
      TakeBatch<FullDirectoryEntry>(buffer, false, items);
    status = QueryBatch(folder, buffer, idClass, false);
  }
  // On any other status the batches read so far stay in `items`, so false can come with a partial
  // list.
  return status == kNoMoreFiles || status == kNoSuchFile || Fail(status);
}

UniqueFileHandle OpenChild(HANDLE parent, const std::wstring& name, ChildOpen how,
                           ACCESS_MASK access, DWORD share, PSECURITY_DESCRIPTOR security) {
  // One level only: a separator would make the system walk (and follow) more.
  if (name.empty() || name.size() > 32767 / sizeof(wchar_t) ||
      name.find_first_of(L"\\/") != std::wstring::npos || IsDotName(name.c_str(), name.size())) {
    SetLastError(ERROR_INVALID_NAME);
    return UniqueFileHandle();
  }
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.c_str());
  // Length is in bytes: the check above allows 16383 units, or 32766 bytes, which fits a USHORT.
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES object;
  // Giving `parent` as the root makes the system look the name up in that very folder, even if its
  // path has been renamed meanwhile.
  InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, parent, security);
  ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;
  // A link is opened as itself unless the caller asks for kFollowLink; QueryHandleNode can then
  // report it as a link.
  if (how != ChildOpen::kFollowLink) options |= FILE_OPEN_REPARSE_POINT;
  if (how == ChildOpen::kNewFile) options |= FILE_NON_DIRECTORY_FILE;
  if (how == ChildOpen::kNewFolder) options |= FILE_DIRECTORY_FILE;
  // The file goes when the returned handle closes, so a caller may simply drop the result, as
  // DeleteListedLeaf does. Folders are refused by this form.
  if (how == ChildOpen::kDeleteFile) options |= FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE;
  IO_STATUS_BLOCK io = {};
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS status =
      NtCreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                   share, how == ChildOpen::kNewFile || how == ChildOpen::kNewFolder ? FILE_CREATE : FILE_OPEN,
                   options,
                   nullptr, 0);
  if (!NT_SUCCESS(status)) {
    Fail(status);
    return UniqueFileHandle();
  }
  return UniqueFileHandle(handle);
}

// For `a\b\c.txt` this makes or opens `a`, then `b` inside it, then creates the file in `b`. Each
// level is opened relative to the handle above it. An empty level, as in `a\\b`, fails in
// OpenChild with ERROR_INVALID_NAME.
UniqueFileHandle CreateFileBelow(HANDLE folder, const std::wstring& relative) {
  constexpr ACCESS_MASK kLevelAccess = FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                       FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  // Delete sharing is left out, so a level cannot be renamed or deleted while its handle is held.
  constexpr DWORD kLevelSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
  UniqueFileHandle level;
  HANDLE parent = folder;
  size_t start = 0;
  for (size_t end = relative.find(L'\\'); end != std::wstring::npos; end = relative.find(L'\\', start)) {
    const std::wstring name = relative.substr(start, end - start);
    UniqueFileHandle next = OpenChild(parent, name, ChildOpen::kNewFolder, kLevelAccess, kLevelSharing);
    // Creation is tried first and an existing name opened after; checking first would leave a gap
    // in which the name could change.
    if (!next && GetLastError() == ERROR_ALREADY_EXISTS) {
      next = OpenChild(parent, name, ChildOpen::kExisting, kLevelAccess, kLevelSharing);
      HandleNode node;
      // The existing name was opened without following it, so a link or a plain file is seen here
      // and refused.
      if (next && (!QueryHandleNode(next.get(), &node) || !node.isFolder() || node.isLink())) {
        SetLastError(ERROR_DIRECTORY);
        return UniqueFileHandle();
      }
    }
    if (!next) return next;
    // Closes the level above, which is no longer needed once its child is open. `parent` must be
    // set after this move, as it only borrows the handle.
    level = std::move(next);
    parent = level.get();
    start = end + 1;
  }
  // Sharing 0 keeps other opens out until the handle closes, and DELETE lets the holder remove the
  // file through DeleteByHandle.
  return OpenChild(parent, relative.substr(start), ChildOpen::kNewFile, GENERIC_WRITE | DELETE, 0);
}

// The rights match what EmptyHeldFolder and DeleteByHandle use: listing, attributes and, on
// request, DELETE. OpenTopLevel asks again without DELETE after a sharing violation.
UniqueFileHandle OpenFolderNotFollowed(const std::wstring& path, DWORD share, bool withDelete) {
  const ACCESS_MASK access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES |
                             SYNCHRONIZE | (withDelete ? DELETE : 0);
  return UniqueFileHandle(CreateFileW(
      path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr));
}

// `handle` needs DELETE access, and for the read-only fallback the right to read and write
// attributes.
bool DeleteByHandle(HANDLE handle) {
  // The name goes at once, even while another process still has the file
  // open, so that its folder can go right after it.
  ULONG flags = kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadOnly;
  if (NT_SUCCESS(SetInformation(handle, &flags, sizeof(flags), kDispositionExClass))) return true;
  // Systems (and file systems) without that form: deleted when the last
  // handle closes, after the read-only attribute is cleared.
  BOOLEAN deleteFile = TRUE;
  NTSTATUS status = SetInformation(handle, &deleteFile, sizeof(deleteFile), kDispositionClass);
  if (status == kCannotDelete) {
    BasicInformation basic = {};
    IO_STATUS_BLOCK io = {};
    if (NT_SUCCESS(NtQueryInformationFile(handle, &io, &basic, sizeof(basic),
                                          static_cast<FILE_INFORMATION_CLASS>(kBasicClass))) &&
        (basic.fileAttributes & FILE_ATTRIBUTE_READONLY)) {
      BasicInformation cleared = {};  // zero times: left as they are
      // Attributes of 0 would mean "leave unchanged", so NORMAL stands in when nothing else
      // remains: read-only alone (0x1) becomes 0x80.
      cleared.fileAttributes = (basic.fileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
      // NORMAL is valid only by itself, so it is dropped when others remain: read-only and hidden
      // (0x3) become 0x2.
      if (basic.fileAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL))
        cleared.fileAttributes &= ~FILE_ATTRIBUTE_NORMAL;
      SetInformation(handle, &cleared, sizeof(cleared), kBasicClass);
      status = SetInformation(handle, &deleteFile, sizeof(deleteFile), kDispositionClass);
    }
  }
  return NT_SUCCESS(status) || Fail(status);
}

}  // namespace sfx
