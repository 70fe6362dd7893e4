/*
 * Carries out the file layer with Win32 calls. A File owns one handle, with INVALID_HANDLE_VALUE
 * for closed, so the result of a failed CreateFileW can be wrapped as it is. Reads and writes loop
 * over chunks, because the system takes 32-bit counts. Failures come back as false, -1, an empty
 * text or a closed File, and the reason must be fetched with LastSystemReason before another
 * system call replaces it. The macro has to stand before stdlib.h, or rand_s is not declared.
 */
#define _CRT_RAND_S  // rand_s: the system's random numbers
#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

#include "common/file_layer.h"

#include <cstring>

#include "common/process_environment.h"

namespace sfx {

// The source gives up its handle, or both destructors would close it.
File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The handle held so far is closed first, or it would leak; the self-test protects an object
    // assigned to itself.
    Close();
    handle_ = other.handle_;
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  return *this;
}

File::~File() { Close(); }

// Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses folders, so the callers need no test for
// them. The null security attributes keep child processes from inheriting the handle.
static HANDLE OpenHandle(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

File File::OpenRead(const std::wstring& path, Sharing sharing) {
  // Share mode 0 is kExclusive: other opens for reading or writing fail while this handle lives.
  // kReadOnly also fails here when someone already has the file open for writing.
  DWORD share = 0;
  if (sharing == Sharing::kReadOnly) share = FILE_SHARE_READ;
  if (sharing == Sharing::kReadWrite) share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  return File(OpenHandle(path, GENERIC_READ, share, OPEN_EXISTING));
}

File File::Create(const std::wstring& path) {
  return File(OpenHandle(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         CREATE_ALWAYS));
}

File File::OpenReadWrite(const std::wstring& path) {
  // OPEN_ALWAYS keeps existing content, where CREATE_ALWAYS in Create would empty it.
  return File(OpenHandle(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         OPEN_ALWAYS));
}

File File::CreateNew(const std::wstring& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT: with CREATE_NEW a link at `path` is
  // "something there already", never followed to create its target.
  return File(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

File File::OpenToReplace(const std::wstring& path) {
  // Looked at first: opening a link would reach what it names.
  if (LookUpNotFollowed(path) != PathKind::kFile) return File();
  File file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  // The path may have changed since the look-up, so the attributes are read again from the open
  // handle, which stays with one file. A folder or link found now gives a closed File.
  if (file.IsOpen() && (!GetFileInformationByHandle(file.handle_, &information) ||
                        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0))
    file.Close();
  return file;
}

std::wstring TemporaryFilesFolder() { return UserTempFolder(); }

File File::CreateTemporary() {
  const std::wstring folder = UserTempFolder();
  if (folder.empty()) return File();
  // A random name, made new (CREATE_NEW) so that nothing planted there first
  // is taken; shared with no one, and deleted by the system when the last
  // handle closes, even when the process ends without closing it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Each attempt builds a wholly new name.
    std::wstring path = folder + L"\\sfx-";
    for (int part = 0; part < 2; ++part) {
      unsigned int random = 0;
      if (rand_s(&random) != 0) return File();
      // Takes four bits at a time from the top, so 0x1A2B3C4D gives "1a2b3c4d". Two numbers make
      // 16 digits, leading zeros included.
      for (int shift = 28; shift >= 0; shift -= 4) path += L"0123456789abcdef"[(random >> shift) & 15];
    }
    path += L".tmp";
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                nullptr);
    if (handle != INVALID_HANDLE_VALUE) return File(handle);
    // Only a name already taken is worth another try; an error such as a missing folder would come
    // back for each name.
    if (GetLastError() != ERROR_FILE_EXISTS) return File();
  }
  return File();
}

bool File::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

void File::Close() {
  if (IsOpen()) CloseHandle(handle_);
  // Resetting the handle makes a second Close() harmless; closing the old value again could hit a
  // handle the system has since reused.
  handle_ = INVALID_HANDLE_VALUE;
}

bool File::Read(void* buffer, size_t size, size_t* got) {
  *got = 0;
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {  // ReadFile takes 32-bit counts
    // At most 1 GiB a call: 5 GiB takes five rounds. A plain cast of 4 GiB to DWORD would give 0
    // and look like the end of the file.
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD n = 0;
    if (!ReadFile(handle_, out, chunk, &n, nullptr)) return false;
    *got += n;
    // Zero bytes mean the end of the file, which is no error: the result is true and *got tells
    // how much came.
    if (n == 0) break;
    out += n;
    size -= n;
  }
  return true;
}

// A synchronous handle's read or write at `offset` (it moves the file
// position too).
static OVERLAPPED OverlappedAt(int64_t offset) {
  OVERLAPPED at{};
  // Splits the offset into 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return at;
}

bool File::ReadAt(int64_t offset, void* buffer, size_t size) {
  if (offset < 0) return false;
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    // Built anew for each chunk, since `offset` has moved on by the bytes read.
    OVERLAPPED at = OverlappedAt(offset);
    DWORD n = 0;
    // All `size` bytes are promised, so the end of the file is a failure, whether ReadFile reports
    // it as an error or as zero bytes.
    if (!ReadFile(handle_, out, chunk, &n, &at) || n == 0) return false;
    out += n;
    offset += n;
    size -= n;
  }
  return true;
}

bool File::Write(const void* data, size_t size) {
  const auto* in = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD n = 0;
    // Zero bytes written without an error counts as failure too, or the loop would never end. Part
    // of the data may be in the file by then.
    if (!WriteFile(handle_, in, chunk, &n, nullptr) || n == 0) return false;
    in += n;
    size -= n;
  }
  return true;
}

bool File::WriteAt(int64_t offset, const void* data, size_t size) {
  if (offset < 0) return false;
  const auto* in = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    OVERLAPPED at = OverlappedAt(offset);
    DWORD n = 0;
    // As in Write, a false result can leave earlier chunks written.
    if (!WriteFile(handle_, in, chunk, &n, &at) || n == 0) return false;
    in += n;
    offset += n;
    size -= n;
  }
  return true;
}

bool File::Seek(int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  // A position past the end is accepted; the file grows only when something is written there.
  return offset >= 0 && SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN);
}

bool File::SeekToEnd() {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(handle_, zero, nullptr, FILE_END) != 0;
}

int64_t File::Position() const {
  LARGE_INTEGER zero{}, pos{};
  // A move by zero from the current position changes nothing and reports where it is.
  if (!SetFilePointerEx(handle_, zero, &pos, FILE_CURRENT)) return -1;
  return pos.QuadPart;
}

int64_t File::Length() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) return -1;
  return size.QuadPart;
}

bool HandleIdentity(void* handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return false;
  // A file system that numbers no files (some network and RAM disks) gives 0,
  // which would make every file on it the same one.
  const uint64_t index =
      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  if (index == 0) return false;
  FileIdentity found;
  found.volume = information.dwVolumeSerialNumber;
  found.file = index;
  // Windows 8 and later: the full number, which ReFS needs; earlier systems
  // lack the class and keep the index.
  using GetInfoEx = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
  // Looked up at run time: a direct import would keep the program from starting on systems whose
  // kernel32.dll lacks the function.
  const auto getEx = reinterpret_cast<GetInfoEx>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFileInformationByHandleEx")));
  struct {  // FILE_ID_INFO, which the headers keep for Windows 8 builds
    ULONGLONG volume;
    BYTE id[16];
  } full = {};
  constexpr int kFileIdInfo = 18;
  if (getEx != nullptr &&
      getEx(handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileIdInfo), &full, sizeof(full))) {
    // The volume is replaced together with the number, because this serial has 64 bits and the
    // earlier one 32; an identity mixing both queries would not compare equal. If the call fails,
    // the index found above stands.
    found.volume = full.volume;
    // The first 8 of the 16 bytes go to `file`, the other 8 to `fileHigh`, which stays 0 when only
    // the index is known.
    memcpy(&found.file, full.id, 8);
    memcpy(&found.fileHigh, full.id + 8, 8);
  }
  *identity = found;
  return true;
}

bool File::Identity(FileIdentity* identity) const { return HandleIdentity(handle_, identity); }

bool ForEachFolderItem(const std::wstring& folder,
                       const std::function<void(const std::wstring&, bool)>& visit) {
  WIN32_FIND_DATAW data;
  // "*.*" matches names without a dot as well.
  HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    // FindFirstFileW has already delivered an item, hence the test at the loop's end. Links to
    // folders and junctions carry the directory attribute too, so code that descends must ask
    // LookUpNotFollowed first.
    visit(data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

PathKind LookUpNotFollowed(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Read at once, before another call replaces it. Errors other than "not found", such as
    // refused access, give kOther, so that the place is not taken for empty.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::kNothing
                                                                          : PathKind::kOther;
  }
  // Tested before the directory bit, since a junction has both and would pass for a plain folder.
  // Whatever has a reparse point counts as a link.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
  return PathKind::kFile;
}

bool PathIdentity(const std::wstring& path, FileIdentity* identity) {
  // Backup semantics: folders open too; no access asked, so nothing is refused.
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // The File takes ownership, so the handle is closed on return whether or not the identity is
  // found.
  File file = File::Adopt(handle);
  return file.Identity(identity);
}

bool MoveIntoPlace(const std::wstring& from, const std::wstring& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
  // which would not be one step. Keep both paths on one volume.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::wstring LastSystemReason() {
  // Taken before anything else, because FormatMessageW may set an error of its own.
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in `text`, hence the cast and the
  // LocalFree below. Inserts are ignored because messages may hold placeholders such as %1, for
  // which no arguments are given.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason = length > 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  // System messages usually end in a full stop and a line break; without them the reason fits
  // inside a longer sentence.
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' ' ||
                             reason.back() == L'.'))
    reason.pop_back();
  if (reason.empty()) {
    // Digits by hand: std::to_wstring would link the C library's formatting
    // into every program of this layer, the stub among them.
    reason = L"system error ";
    std::wstring digits;
    // Puts each digit in front: 123 grows as "3", "23", "123". The empty test lets code 0 give
    // "0".
    for (DWORD rest = code; digits.empty() || rest != 0; rest /= 10) digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + rest % 10));
    reason += digits;
  }
  return reason;
}

std::wstring WhyCannotRead(const std::wstring& path) {
  // Shares as OpenRead does by default, so the same obstacle shows up again.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastSystemReason();
  CloseHandle(handle);
  return L"readable now";
}

bool FindFileSize(const std::wstring& path, uint64_t* size) {
  WIN32_FIND_DATAW data;
  // The size comes from the folder's entry without opening the file, so a file held exclusively by
  // another process can still be measured.
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

bool CanRead(const std::wstring& path) { return _waccess(path.c_str(), 4) == 0; }

bool DeleteFilePath(const std::wstring& path) { return DeleteFileW(path.c_str()) != 0; }

// Also false when the folder exists already; IsExistingFolder tells the two cases apart.
bool MakeFolder(const std::wstring& path) { return CreateDirectoryW(path.c_str(), nullptr) != 0; }

bool IsExistingFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so without the first test a
  // missing path would count as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring OwnModulePath() {
  wchar_t buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // A path too long for the buffer is cut and reported as MAX_PATH; an empty result is better than
  // a wrong path.
  if (n == 0 || n >= MAX_PATH) return {};
  return std::wstring(buffer, n);
}

}  // namespace sfx
