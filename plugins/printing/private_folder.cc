/*
 * Writes files so that they appear under their own names only once complete, inside a directory
 * held open by descriptor. PrivateFolder::open() checks the directory and keeps its descriptor;
 * PendingFile::create() then makes a temporary file relative to it, write() fills that file and
 * commit() renames it. A PendingFile points at its PrivateFolder without owning it, so the folder
 * must outlive the file and stay where it is in memory. Failures come back as an empty optional or
 * false, with the text in `failure`.
 */
#include "plugins/printing/private_folder.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace kivo::printing {
namespace {

std::string errnoText(int error) {
  return g_strerror(error);
}

}  // namespace

std::string PrivateFolder::defaultPath() {
  // g_get_user_runtime_dir() would fall back to the cache folder and keep its
  // first answer for the whole process.
  const char* runtimeDir = g_getenv("XDG_RUNTIME_DIR");
  // A relative value counts as unset, since it would depend on the working directory.
  if (runtimeDir != nullptr && g_path_is_absolute(runtimeDir)) {
    g_autofree char* path = g_build_filename(runtimeDir, "velmora", nullptr);
    return path;
  }
  // Made again under a new name when it is gone (a cleaner of old temporary
  // files), rather than under the old name, which others have seen.
  static std::mutex guard;
  static std::string fresh;
  // Held over both the check and the replacement, so that two threads finding the folder gone
  // don't each make one. The returned copy is also made under the lock.
  std::lock_guard lock(guard);
  if (fresh.empty() || !g_file_test(fresh.c_str(), G_FILE_TEST_IS_DIR)) {
    g_autofree char* made = g_dir_make_tmp("velmora-XXXXXX", nullptr);
    fresh = made != nullptr ? made : "";
  }
  return fresh;
}

std::optional<PrivateFolder> PrivateFolder::open(const std::string& path, std::string& failure) {
  if (path.empty()) {
    failure = "There is no private folder to write into";
    return std::nullopt;
  }
  // An existing entry is accepted here whatever it is; the checks below decide on it. Only the
  // last step of the path is created, so the parent must exist.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    failure = "Could not create the folder " + path + ": " + errnoText(errno);
    return std::nullopt;
  }
  // O_NOFOLLOW refuses a link at the last step of the path, O_DIRECTORY
  // anything but a directory.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    failure = errno == ELOOP || errno == ENOTDIR
                  ? "The folder " + path + " is not a folder of its own (a link or a file)"
                  : "Could not open the folder " + path + ": " + errnoText(errno);
    return std::nullopt;
  }
  struct stat status {};
  // Both this check and the fchmod() below go through the descriptor, so they concern the very
  // directory that was opened, even if the path is renamed meanwhile.
  if (fstat(fd, &status) != 0 || status.st_uid != geteuid()) {
    ::close(fd);
    failure = "The folder " + path + " belongs to another user";
    return std::nullopt;
  }
  // Any group or other bit counts: 0755 & 077 is 055, so the mode is reset to 0700, while 0700 &
  // 077 is 0 and nothing is changed.
  if ((status.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
    // The text is built before close(), which may overwrite errno.
    failure = "Could not make the folder " + path + " private: " + errnoText(errno);
    ::close(fd);
    return std::nullopt;
  }
  return PrivateFolder(path, fd);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  // -1 marks the source as empty, so that its destructor doesn't close the descriptor that now
  // belongs to this object.
  other.fd_ = -1;
}

PrivateFolder::~PrivateFolder() {
  if (fd_ >= 0)
    ::close(fd_);
}

std::optional<PendingFile> PendingFile::create(const PrivateFolder& folder, std::string name,
                                               std::string& failure) {
  // The name is resolved relative to the folder's descriptor, so a slash or ".." would lead out of
  // the folder.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    failure = "Not a file name: " + name;
    return std::nullopt;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "a.pdf" and the random number 123 this gives ".a.pdf.123.part". O_EXCL makes openat()
    // fail with EEXIST if the name is taken, and the loop then draws another number; other errors
    // end it at once.
    std::string temporaryName = "." + name + "." + std::to_string(g_random_int()) + ".part";
    const int fd = openat(folder.descriptor(), temporaryName.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
      return PendingFile(folder, std::move(name), std::move(temporaryName), fd);
    if (errno != EEXIST) {
      failure = "Could not create a file in " + folder.path() + ": " + errnoText(errno);
      return std::nullopt;
    }
  }
  // Reached only when all 100 names were taken.
  failure = "Could not create a file in " + folder.path();
  return std::nullopt;
}

PendingFile::PendingFile(const PrivateFolder& folder, std::string name, std::string temporaryName,
                         int fd)
    : folder_(&folder), name_(std::move(name)), temporaryName_(std::move(temporaryName)), fd_(fd) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      temporaryName_(std::move(other.temporaryName_)),
      fd_(other.fd_) {
  other.fd_ = -1;
  // A moved-from string may still hold its text; cleared, it keeps the source's destructor from
  // unlinking the file.
  other.temporaryName_.clear();
}

PendingFile::~PendingFile() {
  discard();
}

// Can run repeatedly: the descriptor and the temporary name are each reset once dealt with, so a
// second call, such as the destructor's after a failed commit(), does nothing.
void PendingFile::discard() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
  if (!temporaryName_.empty())
    unlinkat(folder_->descriptor(), temporaryName_.c_str(), 0);
  temporaryName_.clear();
}

bool PendingFile::write(std::string_view bytes, std::string& failure) {
  while (!bytes.empty()) {
    // write() may take only part of the bytes: if 4096 of 10000 are written, the view shrinks to
    // the remaining 5904 and the loop goes on. An interrupted call is repeated with the same
    // bytes.
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      failure = "Could not write " + name_ + ": " + errnoText(errno);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::string> PendingFile::commit(std::string& failure) {
  const int fd = fd_;
  // Given up before close(), so that discard() can't close the same number again, which another
  // thread may have been handed by then.
  fd_ = -1;
  if (::close(fd) != 0) {
    failure = "Could not write " + name_ + ": " + errnoText(errno);
    discard();
    return std::nullopt;
  }
  if (renameat(folder_->descriptor(), temporaryName_.c_str(), folder_->descriptor(),
               name_.c_str()) != 0) {
    failure = "Could not save " + name_ + ": " + errnoText(errno);
    discard();
    return std::nullopt;
  }
  // Nothing is left under the temporary name, so the destructor has nothing to unlink.
  temporaryName_.clear();
  g_autofree char* path = g_build_filename(folder_->path().c_str(), name_.c_str(), nullptr);
  return std::string(path);
}

}  // namespace kivo::printing
