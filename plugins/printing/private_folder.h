#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo::printing {

// A folder that only this user can enter, opened once and then used through
// its descriptor, so that nobody can swap it for a link between the check and
// the write.
class PrivateFolder {
 public:
  // Opens `path`, creating it with mode 0700 when it is missing. Refuses a
  // link, anything that is not a directory, and a directory of another user;
  // a directory of this user that others may enter is closed to them.
  static std::optional<PrivateFolder> open(const std::string& path, std::string& failure);
  // "velmora" in the user's runtime folder ($XDG_RUNTIME_DIR), which only the
  // user may enter. Without one, a folder of a fresh random name made under
  // the temporary directory once per process (again when it is gone): a
  // predictable name there could be taken first by another user. Empty when
  // neither can be had.
  static std::string defaultPath();

  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  PrivateFolder(const PrivateFolder&) = delete;
  ~PrivateFolder();

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] int descriptor() const { return fd_; }

 private:
  PrivateFolder(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::string path_;
  int fd_;
};

// A file written under a temporary name in a private folder and renamed to
// its own name only when complete, so that a reader never sees half a file
// and a file of the same name is replaced in one step. Dropped without
// commit(), it leaves nothing behind.
class PendingFile {
 public:
  static std::optional<PendingFile> create(const PrivateFolder& folder, std::string name,
                                           std::string& failure);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  ~PendingFile();

  // False on a write error, which `failure` then names.
  bool write(std::string_view bytes, std::string& failure);
  // Flushes, closes and renames the file; its full path, or nothing.
  std::optional<std::string> commit(std::string& failure);

 private:
  PendingFile(const PrivateFolder& folder, std::string name, std::string temporaryName, int fd);
  void discard();

  const PrivateFolder* folder_;
  std::string name_;
  std::string temporaryName_;
  int fd_;
};

}  // namespace kivo::printing
