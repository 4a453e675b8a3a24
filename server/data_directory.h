#pragma once

#include <string>

namespace kivo::server {

// The server's data directory: the database and the token signing key,
// readable by the server's user only.
class DataDirectory {
 public:
  // Creates the directory (mode 0700) when it is missing; throws
  // std::runtime_error when it cannot be used.
  explicit DataDirectory(std::string path);

  std::string databasePath() const { return path_ + "/velmora.sqlite3"; }
  std::string signingKeyPath() const { return path_ + "/signing.key"; }

  // The key that signs tokens: made of random bytes at the first start and
  // kept in a file of mode 0600, so tokens outlive a restart.
  std::string signingKey() const;

 private:
  std::string path_;
};

}  // namespace kivo::server
