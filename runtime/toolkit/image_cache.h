#pragma once

#include <cairomm/surface.h>
#include <gdkmm/pixbuf.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "runtime/net/gobject_ptr.h"

typedef struct _GCancellable GCancellable;
typedef struct _SoupSession SoupSession;

namespace kivo::runtime {

// Images loaded from http(s) addresses, kept in memory for the session and
// shared by every widget that shows them. Failures are kept for a while too, so
// a widget recycled onto an address that failed does not ask for it again at
// once; they expire after `failure_lifetime`, or all at once on forget_failures()
// (a refresh), so a server that was down is asked again.
//
// Loads run on the main loop (libsoup) and decode on a worker (gdk-pixbuf);
// the body, the declared pixel size and the decoded size are bounded, and the
// memory held by finished entries is bounded by dropping the least recently
// used ones. UI thread only.
class ImageCache {
 public:
  struct Limits {
    std::size_t memory_bytes = 64u << 20;  // decoded images and failures held
    std::size_t body_bytes = 8u << 20;     // largest reply read
    int max_dimension = 1024;              // larger images decode shrunk to fit
    // An image declaring more pixels than this (or a side longer than
    // max_declared_side) is refused before any pixel is allocated: most decoders
    // build the whole image before shrinking it.
    std::int64_t max_declared_pixels = std::int64_t{4096} * 4096;
    int max_declared_side = 16384;
    unsigned timeout_seconds = 20;
    std::chrono::milliseconds failure_lifetime = std::chrono::minutes(1);
  };

  enum class Status { unknown, loading, loaded, failed };

  // Interest in a load: while it lives, `done` is called when the load ends.
  // Dropping the last ticket of an address cancels its load.
  class Ticket {
   public:
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket();

   private:
    friend class ImageCache;
    Ticket(ImageCache& cache, std::string address, std::uint64_t id)
        : cache_(cache), address_(std::move(address)), id_(id) {}
    ImageCache& cache_;
    std::string address_;
    std::uint64_t id_;
  };

  static ImageCache& instance();
  ImageCache();
  ~ImageCache();

  void set_limits(const Limits& limits);
  [[nodiscard]] Status status(const std::string& address) const;
  // The decoded image, or nullptr when it is not loaded.
  [[nodiscard]] Glib::RefPtr<Gdk::Pixbuf> image(const std::string& address);
  // The image shrunk to fit a square of `pixels` (never enlarged), kept with
  // the image so that recycled widgets draw it without scaling again.
  [[nodiscard]] Cairo::RefPtr<Cairo::ImageSurface> fitted(const std::string& address, int pixels);

  // Starts loading an address that is neither loaded, failed nor loading;
  // returns nullptr when the status is already final, else a ticket whose
  // `done` runs on the main loop once the load ends.
  [[nodiscard]] std::unique_ptr<Ticket> load(const std::string& address,
                                             std::function<void()> done);

  // Forgets every failure, so the next load of such an address asks again
  // (a refresh, a new home).
  void forget_failures();

  // Forgets everything and cancels every load (tests, low memory).
  void clear();

 private:
  struct Entry {
    Status status = Status::loading;
    Glib::RefPtr<Gdk::Pixbuf> pixbuf;
    std::map<int, Cairo::RefPtr<Cairo::ImageSurface>> fitted;
    std::size_t cost = 0;
    std::uint64_t load_id = 0;
    GObjectPtr<GCancellable> cancellable;  // while loading
    std::map<std::uint64_t, std::function<void()>> waiters;
    std::list<std::string>::iterator recent;          // while final
    std::chrono::steady_clock::time_point failed_at;  // while failed
  };
  struct Decoding;

  void start(const std::string& address, Entry& entry);
  void forget(const std::string& address, std::uint64_t ticket_id);
  void finish(const std::string& address, std::uint64_t load_id, Glib::RefPtr<Gdk::Pixbuf> pixbuf);
  void settle(const std::string& address, Entry& entry);
  void touch(Entry& entry);
  void drop(std::unordered_map<std::string, Entry>::iterator final_entry);
  void drop_if_expired(const std::string& address);
  void trim();
  SoupSession* session();

  Limits limits_;
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_set<std::uint64_t> live_tickets_;
  std::list<std::string> recent_;  // final entries, most recently used first
  std::size_t held_ = 0;
  std::uint64_t next_id_ = 1;
  GObjectPtr<SoupSession> session_;
};

}  // namespace kivo::runtime
