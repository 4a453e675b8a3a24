#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kivo {

// The user's preferences: a JSON object in one file, read at load and kept in
// memory. Every change applies to memory at once and starts a write; writes never
// overlap. A write changes only the keys this store changed: under a lock (a lock
// file beside the file), it reads the file as it is now, applies the changes,
// replaces the file and takes its other values into memory, so two programs using
// one file do not undo each other's changes. The file is private to the user
// (0600) and replaced atomically, so a failed write leaves the previous file as it
// was. A write waits at most two seconds for another program's lock; one that
// gives up leaves its changes to the next write. A missing, unreadable or corrupt
// file reads as empty. UI thread only; file work runs on a worker.
class Preferences : public std::enable_shared_from_this<Preferences> {
 public:
  using Ptr = std::shared_ptr<Preferences>;
  using Done = std::function<void()>;

  // The process's preferences at defaultPath(), loaded on first use; `ready`
  // runs on the UI thread once they are loaded (at once when they already are).
  static void getInstance(std::function<void(const Ptr&)> ready);
  // Points the process's preferences at another file and forgets the loaded
  // ones: tests use it to start each case from a file of their own.
  static void resetInstance(std::string path);
  // $XDG_CONFIG_HOME/velmora/preferences.json
  static std::string defaultPath();

  // A store of its own at `path`.
  static void load(std::string path, std::function<void(const Ptr&)> ready);

  // A value of another type than asked for reads as missing.
  [[nodiscard]] std::optional<bool> getBool(const std::string& key) const;
  [[nodiscard]] std::optional<std::string> getString(const std::string& key) const;
  [[nodiscard]] bool containsKey(const std::string& key) const;

  // `written` runs when a write holding this change has ended, whether or not it
  // succeeded (failures are not reported).
  void setBool(const std::string& key, bool value, Done written = {});
  void setString(const std::string& key, const std::string& value, Done written = {});
  void remove(const std::string& key, Done written = {});

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  // A key set to a value, or removed (no value).
  struct Change {
    std::string key;
    std::optional<nlohmann::json> value;
  };

  Preferences(std::string path, nlohmann::json values);
  void change(const std::string& key, std::optional<nlohmann::json> value, Done written);
  void scheduleWrite(Done written);
  void startWrite();
  void onWriteFinished(std::vector<std::pair<std::string, std::optional<nlohmann::json>>> changes,
                       std::optional<nlohmann::json> fileValues);

  std::string path_;
  nlohmann::json values_;
  // Changes not yet handed to a write.
  std::vector<Change> pending_;
  bool writing_ = false;
  // Waiting for the write in flight, and for the one that must follow it.
  std::vector<Done> in_flight_;
  std::vector<Done> next_;
  bool write_again_ = false;
};

}  // namespace kivo
