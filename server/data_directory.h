#pragma once

#include <string>

namespace kivo::server {

// The server's data directory: the database and the token signing key,
// readable by the server's user only.
class DataDirectory {
 public:
  // Creates the directory (mode 0700) when it is missing; throws
  // std::runtime_error when it cannot be used, or when it belongs to another
  // user or is open to group or others.
  explicit DataDirectory(std::string path);

  std::string databasePath() const { return path_ + "/velmora.sqlite3"; }
  std::string signingKeyPath() const { return path_ + "/signing.key"; }

  // The key that signs tokens: made of random bytes at the first start and
  // kept in a file of mode 0600, so tokens outlive a restart. Throws when the
  // file belongs to another user or is open to group or others.
  std::string signingKey() const;
  // Takes another directory's key, so that its tokens stay valid here; throws
  // when this one has a different key already.
  void adoptSigningKey(const std::string& key) const;

 private:
  // False when there is a key file already.
  bool writeNewKey(const std::string& key) const;

  std::string path_;
};

// A fresh directory for a demo's data, removed with what is in it when the
// object goes, however the server ends (a listen failure included).
class TemporaryDataDirectory {
 public:
  // Throws std::runtime_error when it cannot be made.
  TemporaryDataDirectory();
  ~TemporaryDataDirectory();
  TemporaryDataDirectory(const TemporaryDataDirectory&) = delete;
  TemporaryDataDirectory& operator=(const TemporaryDataDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kivo::server
