/*
 * Carries out the file layer with POSIX calls. Paths given by callers pass through NativePath to
 * become UTF-8 with slashes, and names read from the system go back through Utf8ToWide. A File
 * owns one descriptor, with -1 for closed, so the result of a failed open() can be wrapped as it
 * is. Failures come back as false, -1, an empty text or a closed File, and LastSystemReason words
 * errno, which the next failing call may overwrite.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/file_layer.h"
#include "common/text.h"

namespace sfx {

// Backslashes separate folder levels in every path the engine builds.
static std::string NativePath(const std::wstring& path) {
  // Replacing single bytes is sound in UTF-8: no byte of a multi-byte character equals a
  // backslash.
  std::string p = WideToUtf8(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// The source gives up its descriptor, or both destructors would close it.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Closes the descriptor held so far, which would otherwise leak; the self-test above keeps an
    // object from closing what it is about to keep.
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

// The sharing mode is ignored, since POSIX open() has no such modes: here kReadOnly does not keep
// writers out.
File File::OpenRead(const std::wstring& path, Sharing) {
  int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    // open() with O_RDONLY succeeds on a folder, so the kind is tested on the descriptor, which
    // cannot change to another file meanwhile.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {  // a folder is not a file to read
      close(fd);
      fd = -1;
    }
  }
  return File(fd);
}

File File::Create(const std::wstring& path) {
  // O_CLOEXEC keeps the descriptor out of programs started by exec; the umask may take bits away
  // from 0644.
  return File(open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

File File::OpenReadWrite(const std::wstring& path) {
  return File(open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
}

File File::CreateNew(const std::wstring& path) {
  return File(open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

static std::string TemporaryFolderNative() {
  const char* variable = getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the files would go to the root folder.
  return variable != nullptr && variable[0] != '\0' ? variable : "/tmp";
}

std::wstring TemporaryFilesFolder() {
  const std::string folder = TemporaryFolderNative();
  return Utf8ToWide(folder.data(), folder.size());
}

File File::OpenToReplace(const std::wstring& path) {
  // Opened without O_TRUNC: the content is dropped by ftruncate only after fstat has shown a
  // regular file.
  const int fd = open(NativePath(path).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return File();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
    close(fd);
    return File();
  }
  return File(fd);
}

File File::CreateTemporary() {
  std::string folder = TemporaryFolderNative();
#ifdef O_TMPFILE
  // A file without a name at all: nothing to plant, nothing left behind.
  // O_EXCL keeps it from ever being linked into the folder.
  const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  // A failure here is not final: the kernel or the file system may lack unnamed files, and the
  // named way below is tried.
  if (unnamed >= 0) return File(unnamed);
#endif
  // Where the file system has no unnamed files: mkstemp makes a new file
  // (O_EXCL) under a random name, removed at once.
  std::string name = folder + "/sfx-XXXXXX";
  // mkostemp writes the random letters over the X's in place, so `name` then holds the path that
  // unlink needs. The unlinked file lives on until its descriptor is closed.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return File();
  unlink(name.c_str());
  return File(fd);
}

bool File::IsOpen() const { return fd_ >= 0; }

void File::Close() {
  if (fd_ >= 0) close(fd_);
  // Resetting to -1 makes a second Close() harmless, such as the destructor's after an explicit
  // one.
  fd_ = -1;
}

bool File::Read(void* buffer, size_t size, size_t* got) {
  *got = 0;
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    // read() may deliver less than asked, so it is repeated until the buffer is full or the file
    // ends. The end is no error: the result is true with a smaller *got.
    ssize_t n = read(fd_, out, size);
    if (n < 0) return false;
    if (n == 0) break;
    *got += static_cast<size_t>(n);
    out += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool File::ReadAt(int64_t offset, void* buffer, size_t size) {
  if (offset < 0) return false;
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = pread(fd_, out, size, offset);
    // Unlike Read, the end of the file is a failure here, because all `size` bytes are promised.
    if (n <= 0) return false;
    out += n;
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool File::Write(const void* data, size_t size) {
  const auto* in = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd_, in, size);
    // After a false result, part of the data may already be in the file.
    if (n <= 0) return false;
    in += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool File::WriteAt(int64_t offset, const void* data, size_t size) {
  if (offset < 0) return false;
  const auto* in = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = pwrite(fd_, in, size, offset);
    if (n <= 0) return false;
    in += n;
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool File::Seek(int64_t offset) { return offset >= 0 && lseek(fd_, offset, SEEK_SET) >= 0; }

bool File::SeekToEnd() { return lseek(fd_, 0, SEEK_END) >= 0; }

int64_t File::Position() const { return lseek(fd_, 0, SEEK_CUR); }

int64_t File::Length() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::Identity(FileIdentity* identity) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return false;
  // fileHigh is not written, yet equality compares it: pass a fresh FileIdentity, where it is 0.
  identity->volume = static_cast<uint64_t>(st.st_dev);
  identity->file = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool ForEachFolderItem(const std::wstring& folder,
                       const std::function<void(const std::wstring&, bool)>& visit) {
  std::string native = NativePath(folder);
  DIR* dir = opendir(native.c_str());
  if (!dir) return false;
  while (dirent* item = readdir(dir)) {
    struct stat st;
    std::string full = native + "/" + item->d_name;
    // stat follows links, so a link to a folder is reported as a folder and a broken link as none.
    // Code that descends must ask LookUpNotFollowed first.
    bool isFolder = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    visit(Utf8ToWide(item->d_name, strlen(item->d_name)), isFolder);
  }
  closedir(dir);
  return true;
}

PathKind LookUpNotFollowed(const std::wstring& path) {
  struct stat st;
  // Only ENOENT means the name is free; a refused look-up gives kOther, so that it is not taken
  // for an empty place.
  if (lstat(NativePath(path).c_str(), &st) != 0) return errno == ENOENT ? PathKind::kNothing : PathKind::kOther;
  if (S_ISLNK(st.st_mode)) return PathKind::kLink;
  if (S_ISDIR(st.st_mode)) return PathKind::kFolder;
  return S_ISREG(st.st_mode) ? PathKind::kFile : PathKind::kOther;
}

bool PathIdentity(const std::wstring& path, FileIdentity* identity) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0) return false;
  identity->volume = static_cast<uint64_t>(st.st_dev);
  identity->file = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool MoveIntoPlace(const std::wstring& from, const std::wstring& to) {
  // rename() works within one file system only, so `from` has to be made on the same one as `to`.
  return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

std::wstring LastSystemReason() {
  const char* text = strerror(errno);
  return Utf8ToWide(text, strlen(text));
}

std::wstring WhyCannotRead(const std::wstring& path) {
  const std::string native = NativePath(path);
  struct stat st;
  // The order matters: lstat sees the link itself, then stat follows it and sets the errno tested
  // last.
  if (lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(native.c_str(), &st) != 0 &&
      errno == ENOENT)
    return L"a symbolic link whose target is missing";
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastSystemReason();
  const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  close(fd);
  // "readable now" means the earlier obstacle has gone since.
  return folder ? L"a folder, not a file" : L"readable now";
}

bool FindFileSize(const std::wstring& path, uint64_t* size) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool CanRead(const std::wstring& path) { return access(NativePath(path).c_str(), R_OK) == 0; }

bool DeleteFilePath(const std::wstring& path) { return unlink(NativePath(path).c_str()) == 0; }

// Also false when the folder exists already, so false alone does not mean it is missing.
bool MakeFolder(const std::wstring& path) { return mkdir(NativePath(path).c_str(), 0755) == 0; }

bool IsExistingFolder(const std::wstring& path) {
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExistingFile(const std::wstring& path) {
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::wstring OwnModulePath() {
  char buffer[PATH_MAX];
  // readlink adds no terminating zero; the length it returns marks the end. /proc/self/exe is a
  // Linux path, and where it is missing the result is empty.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return Utf8ToWide(buffer, static_cast<size_t>(n));
}

}  // namespace sfx
