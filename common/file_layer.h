// The small file and folder layer that the engine and the tools use. One
// implementation on Win32 (CreateFileW, FindFirstFileW, ...) and one on POSIX
// for the native tests and host tools, where a backslash in a path is taken as
// a folder separator so that entry names keep their backslashes everywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace sfx {

// What other openers of the same file may do while it is open here. kReadOnly
// lets others read but refuses writers and deleters (and renames), so the
// bytes read through this handle stay the bytes that were checked.
enum class Sharing { kExclusive, kReadOnly, kReadWrite };

// Which file an open handle reaches, whatever path opened it: the volume
// and the file's number on it (Windows), the device and inode (POSIX). Two
// paths name the same file when their identities are equal.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  uint64_t fileHigh = 0;  // the upper half where a file system numbers files in 128 bits (ReFS)
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && file == other.file && fileHigh == other.fileHigh;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

#ifdef _WIN32
// The identity of the open file or folder `handle` (a HANDLE): the 128-bit
// number and 64-bit volume serial where the system gives them
// (FILE_ID_INFO, Windows 8 and later), else the 64-bit index. False when
// the system cannot tell (the file system keeps no numbers).
bool HandleIdentity(void* handle, FileIdentity* identity);
#endif

// A move-only open file; closed by its destructor or Close().
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens an existing file for reading.
  static File OpenRead(const std::wstring& path, Sharing sharing = Sharing::kReadWrite);
  // Creates a file for reading and writing, replacing an existing one;
  // shares read and write with other processes.
  static File Create(const std::wstring& path);
  // Opens for reading and writing, creating the file if missing and keeping
  // its content.
  static File OpenReadWrite(const std::wstring& path);
  // Creates `path` new for reading and writing; fails when anything stands
  // there already, a link included (never followed). On Windows others may
  // also delete it meanwhile: an interrupt handler removes it that way.
  static File CreateNew(const std::wstring& path);
  // Opens the existing regular file `path` for writing and empties it; fails
  // for a link (never followed), a folder or anything else.
  static File OpenToReplace(const std::wstring& path);
  // Creates a new, empty file for reading and writing in the user's
  // temporary folder (TMPDIR or /tmp on POSIX, TMP or the system's choice on
  // Windows) under a name no one can guess or take first, open to no other
  // opener, and removed by the system when it is closed or the process
  // ends. Not open when it cannot be made.
  static File CreateTemporary();

#ifdef _WIN32
  // Takes over an open Win32 file handle (one made some other way than by
  // path, such as relative to a held folder).
  static File Adopt(void* handle) { return File(handle); }
#endif

  bool IsOpen() const;
  void Close();

  // Reads up to `size` bytes; `*got` receives how many were read (0 at the
  // end of the file). False on a file error.
  bool Read(void* buffer, size_t size, size_t* got);
  // True only when exactly `size` bytes were read.
  bool ReadExact(void* buffer, size_t size) {
    size_t got = 0;
    return Read(buffer, size, &got) && got == size;
  }
  // Reads exactly `size` bytes starting at `offset`; false when the file
  // ends before or on a file error. Moves the file position on Windows only:
  // callers of ReadAt never rely on it.
  bool ReadAt(int64_t offset, void* buffer, size_t size);
  // Writes all `size` bytes or reports false.
  bool Write(const void* data, size_t size);
  // Writes all `size` bytes at `offset` or reports false. Like ReadAt, moves
  // the file position on Windows only, so that one thread may append with
  // WriteAt while another reads what is there with ReadAt.
  bool WriteAt(int64_t offset, const void* data, size_t size);
  bool Seek(int64_t offset);  // absolute offset from the start
  bool SeekToEnd();
  int64_t Position() const;  // -1 on error
  int64_t Length() const;    // -1 on error
  // False when the system cannot tell (the file system keeps no numbers).
  bool Identity(FileIdentity* identity) const;
#ifdef _WIN32
  // The open handle, still owned by this object; INVALID_HANDLE_VALUE when closed.
  void* handle() const { return handle_; }
#endif

 private:
#ifdef _WIN32
  explicit File(void* handle) : handle_(handle) {}
  void* handle_ = reinterpret_cast<void*>(-1);  // INVALID_HANDLE_VALUE
#else
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
#endif
};

// Calls visit(name, isFolder) for every item of `folder` (the "." and ".."
// entries included, as the system reports them). False when the folder cannot
// be listed.
bool ForEachFolderItem(const std::wstring& folder,
                       const std::function<void(const std::wstring& name, bool isFolder)>& visit);

// What stands at `path` itself, a link not followed.
enum class PathKind { kNothing, kFile, kFolder, kLink, kOther };
PathKind LookUpNotFollowed(const std::wstring& path);

// Which file or folder `path` names, links followed; false when it cannot be
// looked up or the system cannot tell.
bool PathIdentity(const std::wstring& path, FileIdentity* identity);

// Puts the closed file `from` in the place of `to` in one step, replacing a
// file there: rename() on POSIX, MoveFileExW with replace and write-through
// on Windows. On failure `to` is unchanged.
bool MoveIntoPlace(const std::wstring& from, const std::wstring& to);

// The system's text for the error of the last failed call on this thread
// (errno, GetLastError), for messages; read it right after the failure.
std::wstring LastSystemReason();
// Why `path` cannot be opened for reading, in the system's words, tried
// again now; says so for a symbolic link whose target is missing.
std::wstring WhyCannotRead(const std::wstring& path);

// Looks a file up by path; on success `*size` is its size in bytes.
bool FindFileSize(const std::wstring& path, uint64_t* size);

bool CanRead(const std::wstring& path);       // read permission test
bool DeleteFilePath(const std::wstring& path);
bool MakeFolder(const std::wstring& path);    // one level; false if it failed
bool IsExistingFolder(const std::wstring& path);
bool IsExistingFile(const std::wstring& path);

// The folder CreateTemporary makes its files in, for messages.
std::wstring TemporaryFilesFolder();

// The running program's own file path.
std::wstring OwnModulePath();

}  // namespace sfx
