/*
 * Prepares the directory holding the server's token signing key and hands that key out. The
 * constructor creates or checks the directory first, so the key methods work on one that passed.
 * Both key methods try to create the key file and read it only when it already exists, which
 * spares a separate existence check. The temporary directory at the end stands apart from all
 * this.
 */
#include "server/data_directory.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kivo::server {
namespace {

constexpr std::size_t kKeyBytes = 32;

// Takes the reason from errno, so nothing that may change errno can run between the failed call
// and this one.
std::runtime_error systemError(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// The mask drops the file type bits: a regular file's 0100644 prints as 0644.
std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What `info` describes holds the key that signs every administrator's token
// (or the directory it lives in): another user who may read or replace it
// can sign in as anyone.
void requirePrivate(const std::string& what, const std::string& path, const struct stat& info) {
  if (info.st_uid != geteuid()) {
    throw std::runtime_error(what + " " + path + " belongs to user id " +
                             std::to_string(info.st_uid) +
                             ", not to the user the server runs as (" + std::to_string(geteuid()) +
                             "); refusing to start");
  }
  // 077 covers the group and other bits: 0640 leaves 040 and is refused, 0600 and 0700 leave 0.
  if ((info.st_mode & 077) != 0) {
    throw std::runtime_error(what + " " + path + " is open to group or others (mode " +
                             octal(info.st_mode) + "); refusing to start. Run: chmod go= " + path);
  }
}

std::string readKey(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link in place of the file. The checks then use fstat on the open
  // descriptor, so they judge the very file that is read, even if the path is replaced meanwhile.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    throw systemError("cannot read", path);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    // close may overwrite errno, which systemError still needs.
    int failure = errno;
    close(fd);
    errno = failure;
    throw systemError("cannot read", path);
  }
  try {
    requirePrivate("the signing key", path, info);
  } catch (...) {
    close(fd);
    throw;
  }
  std::string key(kKeyBytes, '\0');
  ssize_t got = read(fd, key.data(), key.size());
  close(fd);
  if (got != static_cast<ssize_t>(kKeyBytes)) {
    throw std::runtime_error("the signing key " + path + " is damaged");
  }
  return key;
}

}  // namespace

DataDirectory::DataDirectory(std::string path) : path_(std::move(path)) {
  // An existing directory also returns 0 and keeps its own mode, so owner and mode are checked
  // below in either case.
  if (g_mkdir_with_parents(path_.c_str(), 0700) != 0) {
    throw systemError("cannot create", path_);
  }
  struct stat info {};
  if (stat(path_.c_str(), &info) != 0) {
    throw systemError("cannot read", path_);
  }
  if (!S_ISDIR(info.st_mode)) {
    throw std::runtime_error(path_ + " is not a directory");
  }
  requirePrivate("the data directory", path_, info);
}

bool DataDirectory::writeNewKey(const std::string& key) const {
  auto path = signingKeyPath();
  // O_EXCL fails with EEXIST when there is a file, so an existing key is never overwritten.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) {
      return false;
    }
    throw systemError("cannot create", path);
  }
  bool written =
      write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
  close(fd);
  if (!written) {
    unlink(path.c_str());
    throw systemError("cannot write", path);
  }
  return true;
}

// Each call draws a fresh key and drops it when the file exists: the stored key wins.
std::string DataDirectory::signingKey() const {
  std::string key(kKeyBytes, '\0');
  randombytes_buf(key.data(), key.size());
  return writeNewKey(key) ? key : readKey(signingKeyPath());
}

// Repeating the call with the same key changes nothing.
void DataDirectory::adoptSigningKey(const std::string& key) const {
  if (!writeNewKey(key) && readKey(signingKeyPath()) != key) {
    throw std::runtime_error("the signing key " + signingKeyPath() +
                             " is another one already; refusing to replace it");
  }
}

TemporaryDataDirectory::TemporaryDataDirectory() {
  GError* error = nullptr;
  gchar* dir = g_dir_make_tmp("kivo-demo-XXXXXX", &error);
  if (dir == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error(text);
  }
  path_ = dir;
  g_free(dir);
}

TemporaryDataDirectory::~TemporaryDataDirectory() {
  // Only the server's own files are in it: no subdirectories to walk.
  if (GDir* dir = g_dir_open(path_.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      g_remove((path_ + "/" + name).c_str());
    }
    g_dir_close(dir);
  }
  g_rmdir(path_.c_str());
}

}  // namespace kivo::server
