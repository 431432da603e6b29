/*
 * Does file work for callers that use single-byte names and 16-bit references, on top of the POSIX
 * calls. A name goes through NameToSystem before it reaches the system, and errno is turned into
 * the program's codes by a shared mapper or by a switch where a service needs other codes. Reads
 * and writes share the kernel's file position behind a reference. For a save the pieces fit in
 * this order: ResolveSaveTarget, TestFileWritable, MakeTempFileBeside, the writing, then
 * RenameFileByName over the target.
 */
#include "toolbox/files.h"

#include "platform/cp1252.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

int16_t gSaveHistoryOption = 0;

namespace {

// The program's names are Windows-1252 bytes; the operating system's are UTF-8. A name with a
// byte the set leaves undefined (or a zero byte) is refused with its own code.
bool NameToSystem(const PString& name, std::string* out) {
  for (int i = 0; i < name.length(); ++i) {
    uint8_t c = static_cast<uint8_t>(name.c_str()[i]);
    // A zero byte would end the C string handed to the system early, so the call would act on a
    // file of a shorter name.
    if (c == 0 || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return false;
  }
  *out = plat::FromCp1252(name.view()).toUtf8().toStdString();
  return true;
}

// A file reference must fit the 16-bit field; a descriptor that does not is closed again.
bool StoreRef(int fd, FileRef* ref) {
  if (fd > INT16_MAX) {
    ::close(fd);
    // Set after close, which may change errno itself; skOpenFileByName passes it to OpenError and
    // so reports kTooManyFilesErr.
    errno = EMFILE;
    return false;
  }
  *ref = static_cast<FileRef>(fd);
  return true;
}

int16_t OpenError(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return kFileNotFoundErr;
    case ENAMETOOLONG: return kBadNameErr;
    case EMFILE: case ENFILE: return kTooManyFilesErr;
    case EISDIR: return kFolderErr;
    case EACCES: case EPERM: case EROFS: return kAccessDeniedErr;
    case EINVAL: return kBadAccessErr;
    default: return kBadAccessErr;
  }
}

int16_t ReadWriteError(int e) {
  switch (e) {
    case EACCES: case EPERM: return kFileAccessIO;
    case EBADF: return kBadRefErr;
    default: return kBadAccessErr;
  }
}

// Uses local time, so a file's stamp depends on the time zone. Seconds are stored halved: 13:45:31
// packs as 13*2048 + 45*32 + 15 = 28079, and 13:45:30 gives the same number.
uint32_t DosStamp(time_t t) {
  struct tm lt;
  if (!localtime_r(&t, &lt) || lt.tm_year < 80) return 0;
  uint32_t date = static_cast<uint32_t>(((lt.tm_year - 80) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
  uint32_t tod = static_cast<uint32_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
  return (date << 16) | (tod & 0xFFFF);
}

}  // namespace

int16_t skOpenFileByName(const PString& name, int16_t, int16_t dataFlag, int16_t, int16_t dataMode,
                         int16_t, FileRef* dataRef, FileRef*) {
  // With nothing asked for, this succeeds and leaves *dataRef as it was; on every later failure
  // *dataRef becomes -1.
  if (dataFlag == 0) return 0;
  int flags;
  switch (dataMode) {
    case kOpenRead: flags = O_RDONLY; break;
    case kOpenWrite: flags = O_WRONLY; break;
    case kOpenReadWrite: flags = O_RDWR; break;
    default: *dataRef = -1; return kBadAccessErr;
  }
  std::string path;
  if (!NameToSystem(name, &path)) {
    *dataRef = -1;
    return kNameCharsetErr;
  }
  // Opened without waiting (a pipe with no writer would block the program here) and kept only
  // when it is a plain file; then reads wait for their data again.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *dataRef = -1;
    return OpenError(errno);
  }
  // The open descriptor is examined, not the name, so the answer holds for the file just opened
  // even if the name now leads elsewhere.
  struct stat st;
  // The tests only note a code, so that one place closes the descriptor. A folder opens without
  // error for reading and is found here; for writing, open itself fails with EISDIR and OpenError
  // gives the same kFolderErr.
  int16_t refused = 0;
  if (fstat(fd, &st) != 0) refused = kBadAccessErr;
  else if (S_ISDIR(st.st_mode)) refused = kFolderErr;
  else if (!S_ISREG(st.st_mode)) refused = kNotPlainFileErr;
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) refused = kBadAccessErr;
  if (refused != 0) {
    ::close(fd);
    *dataRef = -1;
    return refused;
  }
  if (!StoreRef(fd, dataRef)) {
    *dataRef = -1;
    return OpenError(errno);
  }
  return 0;
}

// A reference must be closed once only: the system hands out the lowest free number again, so a
// second close can shut a file opened since.
int16_t CloseFileRef(FileRef ref) {
  if (ref < 0 || ::close(ref) != 0) return kBadRefErr;
  return 0;
}

int16_t skCloseFile(FileRef ref, int16_t) { return CloseFileRef(ref); }

uint32_t skGetFileModDate(const PString& name, FileRef ref) {
  struct stat st;
  // An open reference is asked first, so a file renamed since its opening still gives its own
  // stamp; otherwise the name is tried.
  if (ref > 0 && fstat(ref, &st) == 0) return DosStamp(st.st_mtime);
  std::string path;
  if (NameToSystem(name, &path) && ::stat(path.c_str(), &st) == 0) return DosStamp(st.st_mtime);
  return 0;
}

// A failure leaves 0 in *ref, where skOpenFileByName leaves -1, so the result must be judged by
// the returned code.
int16_t CreateFileByName(const PString& name, int16_t, FileRef* ref) {
  *ref = 0;
  std::string path;
  if (!NameToSystem(name, &path)) return kNameCharsetErr;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || !StoreRef(fd, ref)) {
    *ref = 0;
    return kBadAccessErr;
  }
  return 0;
}

int16_t DeleteFileByName(const PString& name) {
  std::string path;
  if (!NameToSystem(name, &path)) return kNameCharsetErr;
  if (::unlink(path.c_str()) == 0) return 0;
  switch (errno) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: return kNoSuchFileErr;
    case EACCES: case EPERM: case EROFS: case EISDIR: case EBUSY: return kAccessDeniedErr;
    default: return kBadAccessErr;
  }
}

PString FolderOfPath(const PString& path) {
  std::string_view v = path.view();
  size_t slash = v.find_last_of('/');
  if (slash == std::string_view::npos) return PString(".");
  if (slash == 0) return PString("/");
  return PString(v.substr(0, slash));
}

int16_t TestFileWritable(const PString& name) {
  std::string path;
  if (!NameToSystem(name, &path)) return kNameCharsetErr;
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is the
  // base. A name ending in a slash has an empty base and is refused.
  std::string_view base = name.view().substr(name.view().find_last_of('/') + 1);
  if (base.empty() || base == "." || base == "..") return kBadNameErr;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kFolderErr;
    if (!S_ISREG(st.st_mode)) return kNotPlainFileErr;
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);  // no O_TRUNC: the file stays
    if (fd < 0) return errno == EACCES || errno == EPERM || errno == EROFS ? kAccessDeniedErr : kBadAccessErr;
    ::close(fd);
    return 0;
  }
  // O_EXCL makes the open succeed only if it made the file, so the unlink below is not aimed at
  // one that was there before.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
  }
  switch (errno) {
    case EEXIST: return 0;  // a symbolic link to a file not made yet: the save makes it
    case ENAMETOOLONG: case EINVAL: case EILSEQ: return kBadNameErr;
    case ENOENT: case ENOTDIR: return kFileNotFoundErr;
    case EACCES: case EPERM: case EROFS: return kAccessDeniedErr;
    default: return kBadAccessErr;
  }
}

int16_t GetFreeSpaceFor(const PString& name, int64_t* bytes) {
  *bytes = 0;
  std::string folder;
  if (!NameToSystem(FolderOfPath(name), &folder)) return kNameCharsetErr;
  struct statvfs fs;
  // f_bavail counts blocks of f_frsize bytes. Both are widened before they are multiplied, since
  // 2000000 blocks of 4096 bytes are 8192000000, past 32 bits.
  if (::statvfs(folder.c_str(), &fs) != 0) return OpenError(errno);
  *bytes = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  return 0;
}

int16_t ResolveSaveTarget(const PString& name, PString* target) {
  std::string path;
  if (!NameToSystem(name, &path)) return kNameCharsetErr;
  // A chain of links is followed to the file it ends at; a link whose target does not exist
  // yet names the file a save makes there.
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // Forty links are followed and the next is refused, which ends a circle such as a to b to a.
    if (hops == 40) return kBadNameErr;
    // One byte more than the reported length, so that a full buffer shows the link has grown and
    // its text may be cut: for length 5, 5 bytes read are accepted and 6 refused. Some file
    // systems report 0, and then PATH_MAX serves.
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) return kBadAccessErr;
    link.resize(static_cast<size_t>(n));
    if (link.empty()) return kBadNameErr;
    if (link[0] == '/') {
      path = link;
    } else {
      // A relative target counts from the link's own folder: docs/a pointing to ../b gives
      // docs/../b.
      size_t slash = path.find_last_of('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
    }
  }
  bool lossless = true;
  std::string bytes = plat::ToCp1252(QString::fromUtf8(path.c_str()), &lossless);
  if (!lossless) return kNameCharsetErr;
  if (bytes.size() > 255) return kBadNameErr;
  *target = PString(bytes);
  return 0;
}

int16_t MakeTempFileBeside(const PString& name, PString* temp) {
  std::string folder, path;
  if (!NameToSystem(FolderOfPath(name), &folder) || !NameToSystem(name, &path)) return kNameCharsetErr;
  // mkstemp writes over the six X in place, so pattern holds the real name afterwards.
  std::string pattern = folder + "/.sk-save-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return errno == ENOSPC || errno == EDQUOT ? kDiskFullErr : OpenError(errno);
  // The file that replaces the name takes its mode; a new one the mode the user's umask
  // leaves of 0666, as any file the user makes.
  struct stat st;
  mode_t mode;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting another, so 0 is set and the old one put back at once.
    // A mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // mkstemp opens the file to its owner alone, so the mode must be set; fchmod takes it as given,
  // without the umask.
  const bool modeSet = ::fchmod(fd, mode) == 0;
  ::close(fd);
  bool lossless = true;
  std::string bytes = plat::ToCp1252(QString::fromUtf8(pattern.c_str()), &lossless);
  // A failure removes the file, so none is left behind; on success it is the caller's to rename or
  // delete.
  if (!lossless || !modeSet) {
    ::unlink(pattern.c_str());
    return lossless ? kAccessDeniedErr : kNameCharsetErr;
  }
  *temp = PString(bytes);
  return 0;
}

int16_t RenameFileByName(const PString& oldName, const PString& newName) {
  std::string from, to;
  if (!NameToSystem(oldName, &from) || !NameToSystem(newName, &to)) return kNameCharsetErr;
  // An existing file at newName is replaced in a single step. A link there is replaced itself, not
  // its target, so a save needs ResolveSaveTarget first.
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  switch (errno) {
    case ENOENT: case ENOTDIR: return kFileNotFoundErr;
    case ENAMETOOLONG: return kBadNameErr;
    case EISDIR: return kFolderErr;
    case EACCES: case EPERM: case EROFS: case EBUSY: return kAccessDeniedErr;
    case EXDEV: return kNoSuchFileErr;
    default: return kBadAccessErr;
  }
}

int16_t GetFilePos(FileRef ref, int32_t* position) {
  off_t at = ref < 0 ? -1 : ::lseek(ref, 0, SEEK_CUR);
  if (at < 0 || at > INT32_MAX) return kBadRefErr;
  *position = static_cast<int32_t>(at);
  return 0;
}

int16_t SetFilePos(FileRef ref, int16_t mode, int32_t offset) {
  int whence;
  switch (mode) {
    case 1: whence = SEEK_SET; break;
    case 2: whence = SEEK_END; break;
    case 3: whence = SEEK_CUR; break;
    default: return 0;
  }
  if (ref < 0) return kBadRefErr;
  // A position past the end is allowed; one before the start gives kPositionErr. Mode 2 with -4 in
  // a file of 10 bytes moves to 6.
  if (::lseek(ref, offset, whence) >= 0) return 0;
  return errno == EBADF ? kBadRefErr : kPositionErr;
}

int16_t ReadFileBytes(FileRef ref, int32_t* count, void* buffer) {
  if (*count < 0) {
    *count = -1;
    return kPositionErr;
  }
  int32_t done = 0;
  // One read may deliver less than asked, so it is repeated until the count is met or it gives 0,
  // the end. With 10 asked and 6 left, *count becomes 6 and the code is 0, so a caller needing all
  // bytes must compare.
  while (done < *count) {
    ssize_t n = ::read(ref, static_cast<char*>(buffer) + done, static_cast<size_t>(*count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      *count = -1;
      return ReadWriteError(errno);
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  *count = done;
  return 0;
}

int16_t WriteFileBytes(FileRef ref, int32_t* count, const void* buffer) {
  if (*count < 0) {
    *count = -1;
    return kPositionErr;
  }
  int32_t done = 0;
  // A write may take only part of the bytes. If a later one fails, *count is -1, though the
  // earlier part is in the file and the position has moved.
  while (done < *count) {
    ssize_t n = ::write(ref, static_cast<const char*>(buffer) + done, static_cast<size_t>(*count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      *count = -1;
      return ReadWriteError(errno);
    }
    done += static_cast<int32_t>(n);
  }
  *count = done;
  return 0;
}

int16_t GetFileLength(FileRef ref, int32_t* length) {
  struct stat st;
  if (ref < 0 || fstat(ref, &st) != 0 || st.st_size > INT32_MAX) return kBadRefErr;
  *length = static_cast<int32_t>(st.st_size);
  return 0;
}

int16_t GetFileLengthChecked(const void* name, FileRef ref, int32_t* length) {
  if (name != nullptr) {
    *length = 0;
    return kBadRefErr;
  }
  return GetFileLength(ref, length);
}

const char* FileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  if (slash) return slash + 1;
  const char* colon = std::strrchr(path, ':');
  if (colon) return colon + 1;
  return path;
}

// The first dot counts: "a.tar.gz" gives "tar.gz". The result is never null, so it can be compared
// at once.
const char* FileExtensionPart(const char* path) {
  const char* name = FileNamePart(path);
  const char* dot = std::strchr(name, '.');
  return dot ? dot + 1 : name + std::strlen(name);
}

bool HasWildcards(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

uint32_t GetFileTypeCode(PString name) {
  constexpr uint32_t kDocument = MakeFourCharCode("kv X"), kText = MakeFourCharCode("TEXT");
  // By the name alone: ".kvm" (in any case) is the text form, anything else a document.
  auto byName = [&name] {
    const char* ext = FileExtensionPart(name.c_str());
    return strcasecmp(ext, "kvm") == 0 ? kText : kDocument;
  };
  FileRef ref = -1;
  if (skOpenFileByName(name, 0, 1, 0, kOpenRead, 0, &ref, nullptr) != 0) return byName();
  char head[4] = {0};
  int32_t count = 4;
  int16_t err = ReadFileBytes(ref, &count, head);
  // Closed before the error is raised, or the reference would stay open. A failed open falls back
  // on the name, but a failed read does not.
  CloseFileRef(ref);
  FailOnError(err);
  if (count == 4 && std::memcmp(head, "JqqX", 4) == 0) return kDocument;
  if (count == 4 && std::memcmp(head, "KVMX", 4) == 0) return kText;
  // Neither signature (a file shorter than four bytes among them): decide by the name.
  return byName();
}
