#include "app/core/preferences.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kivo {

namespace {

// Our own file holds a few short values; anything bigger is not ours.
constexpr off_t kMaxFileSize = 1 << 20;

// Reads the file without following a symlink planted at its name; anything but
// a readable regular file of sane size gives nothing.
std::optional<std::string> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  struct stat info {};
  std::optional<std::string> contents;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxFileSize) {
    std::string data(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = read(fd, data.data() + done, data.size() - done);
      if (n <= 0)
        break;
      done += static_cast<size_t>(n);
    }
    data.resize(done);
    contents = std::move(data);
  }
  close(fd);
  return contents;
}

nlohmann::json parseValues(const std::optional<std::string>& contents) {
  if (!contents)
    return nlohmann::json::object();
  auto values = nlohmann::json::parse(*contents, nullptr, /*allow_exceptions=*/false);
  return values.is_object() ? values : nlohmann::json::object();
}

struct LoadJob {
  std::string path;
  nlohmann::json values;
};

void loadInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<LoadJob*>(data);
  job->values = parseValues(readFile(job->path));
  g_task_return_boolean(task, TRUE);
}

struct WriteJob {
  std::string path;
  std::vector<std::pair<std::string, std::optional<nlohmann::json>>> changes;
  // The file's values with the changes applied, when the write succeeded.
  std::optional<nlohmann::json> written;
};

// How long a write waits for another program's lock; a holder that is stuck
// must not stall every later write. A write that gives up is tried again with
// the next change.
constexpr gint64 kLockWaitMicroseconds = gint64{2} * G_USEC_PER_SEC;
constexpr gulong kLockPollMicroseconds = gulong{20} * 1000;

// Holds an exclusive lock on `{path}.lock` while it lives; every program writing
// the file takes it, so a read-change-write of one is never interleaved with
// another's. The lock file is never followed through a symlink.
class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : fd_(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (fd_ >= 0 && !lockWithin(kLockWaitMicroseconds)) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0)
      close(fd_);  // also releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  [[nodiscard]] bool held() const { return fd_ >= 0; }

 private:
  // flock has no time limit of its own: it is asked again and again without
  // blocking until the wait is over.
  [[nodiscard]] bool lockWithin(gint64 wait) const {
    const gint64 end = g_get_monotonic_time() + wait;
    for (;;) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
        return true;
      if ((errno != EWOULDBLOCK && errno != EINTR) || g_get_monotonic_time() >= end)
        return false;
      g_usleep(kLockPollMicroseconds);
    }
  }

  int fd_;
};

// g_file_set_contents_full writes a temporary file beside the target and renames
// it over the name, so readers see the old file or the new one, never a part,
// and a symlink at the name is replaced rather than followed.
void writeInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<WriteJob*>(data);
  g_autofree gchar* directory = g_path_get_dirname(job->path.c_str());
  g_mkdir_with_parents(directory, 0700);
  FileLock lock(job->path);
  if (!lock.held()) {
    g_task_return_boolean(task, FALSE);
    return;
  }
  nlohmann::json values = parseValues(readFile(job->path));
  for (auto& [key, value] : job->changes) {
    if (value)
      values[key] = std::move(*value);
    else
      values.erase(key);
  }
  // Text that is not valid UTF-8 is written with replacement characters rather
  // than failing the whole write.
  const std::string contents =
      values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  g_autoptr(GError) error = nullptr;
  g_file_set_contents_full(job->path.c_str(), contents.data(), static_cast<gssize>(contents.size()),
                           G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error);
  if (error == nullptr)
    job->written = std::move(values);
  g_task_return_boolean(task, error == nullptr);
}

struct Instance {
  std::string path = Preferences::defaultPath();
  Preferences::Ptr loaded;
  bool loading = false;
  std::vector<std::function<void(const Preferences::Ptr&)>> waiting;
  // Bumped by resetInstance so that a load started before it is dropped.
  unsigned generation = 0;
};

Instance& instance() {
  static Instance state;
  return state;
}

}  // namespace

std::string Preferences::defaultPath() {
  g_autofree gchar* path =
      g_build_filename(g_get_user_config_dir(), "velmora", "preferences.json", nullptr);
  return path;
}

void Preferences::getInstance(std::function<void(const Ptr&)> ready) {
  Instance& state = instance();
  if (state.loaded) {
    ready(state.loaded);
    return;
  }
  state.waiting.push_back(std::move(ready));
  if (state.loading)
    return;
  state.loading = true;
  const unsigned generation = state.generation;
  load(state.path, [generation](const Ptr& preferences) {
    Instance& current = instance();
    if (generation != current.generation)
      return;
    current.loaded = preferences;
    current.loading = false;
    auto waiting = std::move(current.waiting);
    current.waiting.clear();
    for (auto& callback : waiting)
      callback(preferences);
  });
}

void Preferences::resetInstance(std::string path) {
  Instance& state = instance();
  state.path = std::move(path);
  state.loaded.reset();
  state.loading = false;
  state.waiting.clear();
  ++state.generation;
}

void Preferences::load(std::string path, std::function<void(const Ptr&)> ready) {
  auto* job = new LoadJob{std::move(path), {}};
  auto* callback = new std::function<void(const Ptr&)>(std::move(ready));
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer user_data) {
        auto* finished = static_cast<LoadJob*>(g_task_get_task_data(G_TASK(result)));
        std::unique_ptr<std::function<void(const Ptr&)>> ready(
            static_cast<std::function<void(const Ptr&)>*>(user_data));
        Ptr preferences(new Preferences(finished->path, std::move(finished->values)));
        (*ready)(preferences);
      },
      callback);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<LoadJob*>(data); });
  g_task_run_in_thread(task, loadInThread);
  g_object_unref(task);
}

Preferences::Preferences(std::string path, nlohmann::json values)
    : path_(std::move(path)), values_(std::move(values)) {}

std::optional<bool> Preferences::getBool(const std::string& key) const {
  auto found = values_.find(key);
  if (found == values_.end() || !found->is_boolean())
    return std::nullopt;
  return found->get<bool>();
}

std::optional<std::string> Preferences::getString(const std::string& key) const {
  auto found = values_.find(key);
  if (found == values_.end() || !found->is_string())
    return std::nullopt;
  return found->get<std::string>();
}

bool Preferences::containsKey(const std::string& key) const {
  return values_.contains(key);
}

void Preferences::setBool(const std::string& key, bool value, Done written) {
  change(key, nlohmann::json(value), std::move(written));
}

void Preferences::setString(const std::string& key, const std::string& value, Done written) {
  change(key, nlohmann::json(value), std::move(written));
}

void Preferences::remove(const std::string& key, Done written) {
  change(key, std::nullopt, std::move(written));
}

void Preferences::change(const std::string& key, std::optional<nlohmann::json> value,
                         Done written) {
  if (value)
    values_[key] = *value;
  else
    values_.erase(key);
  pending_.push_back(Change{key, std::move(value)});
  scheduleWrite(std::move(written));
}

void Preferences::scheduleWrite(Done written) {
  if (writing_) {
    // The write in flight holds older values: one more follows it.
    write_again_ = true;
    if (written)
      next_.push_back(std::move(written));
    return;
  }
  if (written)
    in_flight_.push_back(std::move(written));
  startWrite();
}

void Preferences::startWrite() {
  writing_ = true;
  auto* job = new WriteJob{path_, {}, std::nullopt};
  for (Change& change : pending_)
    job->changes.emplace_back(std::move(change.key), std::move(change.value));
  pending_.clear();
  // The store stays alive until its write has ended.
  auto* self = new Ptr(shared_from_this());
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer user_data) {
        std::unique_ptr<Ptr> owner(static_cast<Ptr*>(user_data));
        auto* finished = static_cast<WriteJob*>(g_task_get_task_data(G_TASK(result)));
        (*owner)->onWriteFinished(std::move(finished->changes), std::move(finished->written));
      },
      self);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<WriteJob*>(data); });
  g_task_run_in_thread(task, writeInThread);
  g_object_unref(task);
}

void Preferences::onWriteFinished(
    std::vector<std::pair<std::string, std::optional<nlohmann::json>>> changes,
    std::optional<nlohmann::json> fileValues) {
  writing_ = false;
  if (!fileValues) {
    // Not written: the changes go again with the next write, before later ones.
    std::vector<Change> retry;
    retry.reserve(changes.size() + pending_.size());
    for (auto& change : changes)
      retry.push_back(Change{std::move(change.first), std::move(change.second)});
    retry.insert(retry.end(), std::make_move_iterator(pending_.begin()),
                 std::make_move_iterator(pending_.end()));
    pending_ = std::move(retry);
  } else {
    // What other programs wrote meanwhile, with the changes made here since this
    // write started on top.
    values_ = std::move(*fileValues);
    for (const Change& change : pending_) {
      if (change.value)
        values_[change.key] = *change.value;
      else
        values_.erase(change.key);
    }
  }
  auto finished = std::move(in_flight_);
  in_flight_ = std::move(next_);
  next_.clear();
  if (write_again_) {
    write_again_ = false;
    startWrite();
  }
  for (auto& written : finished)
    written();
}

}  // namespace kivo
