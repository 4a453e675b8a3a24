/*
 * Fetches images from the web, decodes them on worker threads and keeps them by address, along
 * with copies scaled to requested sizes. load() creates a loading entry and start() sends the
 * request; the reply goes through decode() on a worker and back through Decoding::on_decoded to
 * finish(), which settles the entry as loaded or failed and calls the waiters. Final entries stand
 * in recent_, newest first, and their costs add up to held_; trim() drops them from the back.
 */
#include "runtime/toolkit/image_cache.h"

#include <cairomm/context.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "runtime/image/bounded_image.h"
#include "runtime/net/http_fetch.h"

namespace kivo::runtime {

namespace {

// What a remembered failure costs: its address and the bookkeeping around it.
constexpr std::size_t kFailureOverhead = 128;

// Runs on a worker thread: only the bytes it was given and a loader of its own.
void decode(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* bytes = static_cast<GBytes*>(task_data);
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
  std::string failure;
  GdkPixbuf* pixbuf = image::decodeBounded(
      data, size,
      *static_cast<const image::DecodeBounds*>(g_object_get_data(G_OBJECT(task), "size-bounds")),
      failure);
  if (pixbuf)
    g_task_return_pointer(task, pixbuf, g_object_unref);
  else
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "%s", failure.c_str());
}

}  // namespace

// A body being decoded on a worker; whoever waits for it is named, not held.
struct ImageCache::Decoding {
  ImageCache* cache;
  std::string address;
  std::uint64_t load_id;

  static void on_decoded(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Decoding> decoding(static_cast<Decoding*>(data));
    GError* error = nullptr;
    // A GTask reports cancellation even when its worker had already succeeded, so no result slips
    // through to a cache that cancelled the load.
    GdkPixbuf* pixbuf = static_cast<GdkPixbuf*>(g_task_propagate_pointer(G_TASK(result), &error));
    if (error) {
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_error_free(error);
      // Nobody waits for a cancelled load any more, and the cache may be gone.
      if (cancelled)
        return;
    }
    // A reply that is not an image is a failure like any other.
    decoding->cache->finish(decoding->address, decoding->load_id,
                            pixbuf ? Glib::wrap(pixbuf) : Glib::RefPtr<Gdk::Pixbuf>());
  }
};

ImageCache::Ticket::~Ticket() {
  cache_.forget(address_, id_);
}

ImageCache& ImageCache::instance() {
  static ImageCache cache;
  return cache;
}

ImageCache::ImageCache() = default;

ImageCache::~ImageCache() {
  clear();
}

void ImageCache::set_limits(const Limits& limits) {
  limits_ = limits;
  // Loads under way keep the old session alive until they end.
  session_.reset();
  trim();
}

SoupSession* ImageCache::session() {
  if (!session_)
    session_ = adopt(net::newSession(6, static_cast<int>(limits_.timeout_seconds)));
  return session_.get();
}

// An outdated failure reads as unknown though its entry stays; load() removes it through
// drop_if_expired(). Unlike image() and fitted(), asking for the status does not count as a use.
ImageCache::Status ImageCache::status(const std::string& address) const {
  auto found = entries_.find(address);
  if (found == entries_.end())
    return Status::unknown;
  const Entry& entry = found->second;
  if (entry.status == Status::failed &&
      std::chrono::steady_clock::now() - entry.failed_at >= limits_.failure_lifetime)
    return Status::unknown;
  return entry.status;
}

Glib::RefPtr<Gdk::Pixbuf> ImageCache::image(const std::string& address) {
  auto found = entries_.find(address);
  if (found == entries_.end() || found->second.status != Status::loaded)
    return {};
  touch(found->second);
  return found->second.pixbuf;
}

Cairo::RefPtr<Cairo::ImageSurface> ImageCache::fitted(const std::string& address, int pixels) {
  auto found = entries_.find(address);
  if (found == entries_.end() || found->second.status != Status::loaded || pixels <= 0)
    return {};
  Entry& entry = found->second;
  touch(entry);
  if (auto done = entry.fitted.find(pixels); done != entry.fitted.end())
    return done->second;

  const int width = entry.pixbuf->get_width();
  const int height = entry.pixbuf->get_height();
  // Shrinks the longer side to `pixels` and never enlarges: 400×100 at 100 gives scale 0.25 and
  // 100×25, while 50×50 stays as it is. The lower bound of 1 matters for thin images: 1000×2 at
  // 100 has a scaled height of 0.2, which would round to 0.
  const double scale = std::min(1.0, static_cast<double>(pixels) / std::max(width, height));
  const int fitted_width = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int fitted_height = std::max(1, static_cast<int>(std::lround(height * scale)));
  Glib::RefPtr<Gdk::Pixbuf> source =
      scale < 1 ? entry.pixbuf->scale_simple(fitted_width, fitted_height, Gdk::INTERP_BILINEAR)
                : entry.pixbuf;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, fitted_width, fitted_height);
  auto cr = Cairo::Context::create(surface);
  gdk_cairo_set_source_pixbuf(cr->cobj(), source->gobj(), 0, 0);
  cr->paint();
  surface->flush();

  // A surface counts towards the entry it belongs to and goes with it: 100×25 adds 400 × 25 =
  // 10000 bytes. touch() has put the entry in front, where trim() does not drop it.
  const std::size_t cost = static_cast<std::size_t>(surface->get_stride()) * fitted_height;
  entry.cost += cost;
  held_ += cost;
  entry.fitted.emplace(pixels, surface);
  trim();
  return surface;
}

// Returns null when the entry is already final, failed ones included, and `done` is then never
// called: the caller can read the result at once. Otherwise `done` waits for the result as long as
// the returned ticket is held, and further calls for the same address join the load under way.
std::unique_ptr<ImageCache::Ticket> ImageCache::load(const std::string& address,
                                                     std::function<void()> done) {
  drop_if_expired(address);
  auto found = entries_.find(address);
  if (found == entries_.end()) {
    found = entries_.emplace(address, Entry{}).first;
    found->second.load_id = next_id_++;
    start(address, found->second);
  }
  Entry& entry = found->second;
  if (entry.status != Status::loading) {
    touch(entry);
    return nullptr;
  }
  const std::uint64_t id = next_id_++;
  entry.waiters.emplace(id, std::move(done));
  live_tickets_.insert(id);
  return std::unique_ptr<Ticket>(new Ticket(*this, address, id));
}

void ImageCache::start(const std::string& address, Entry& entry) {
  // Only web addresses: a logo address must not make us read a local file.
  if (!net::isWebAddress(address)) {
    settle(address, entry);
    return;
  }
  // The limits are copied into the request and the callback, so set_limits() does not change a
  // load under way. The callback has its own pointer to the cancellable because forget() may erase
  // the entry meanwhile.
  entry.cancellable = adopt(g_cancellable_new());
  net::FetchRequest request{.uri = address,
                            .maxBodyBytes = limits_.body_bytes,
                            .cancellable = entry.cancellable.get(),
                            .session = session()};
  // The cache is only named: a cancelled load reports nothing else, and the
  // cache cancels every load before it goes.
  net::fetch(request, [this, address, load_id = entry.load_id,
                       cancellable = std::shared_ptr<GCancellable>(
                           share(entry.cancellable.get()).release(), GObjectUnref{}),
                       bounds = image::DecodeBounds{
                           .maxBytes = limits_.body_bytes,
                           .maxDeclaredPixels = limits_.max_declared_pixels,
                           .maxDeclaredSide = limits_.max_declared_side,
                           .fitInto = limits_.max_dimension}](net::FetchOutcome outcome) {
    if (std::holds_alternative<net::FetchCancelled>(outcome))
      return;
    auto* reply = std::get_if<net::FetchReply>(&outcome);
    if (!reply || reply->status < 200 || reply->status >= 300) {
      finish(address, load_id, {});
      return;
    }
    // The GBytes below points into this string without copying it, so the string lives on the heap
    // and is deleted with the bytes.
    auto* body = new std::string(reply->takeBody());
    // GTask calls on_decoded in the main context that was current here, not on the worker, so the
    // worker never touches the entries.
    GTask* task = g_task_new(nullptr, cancellable.get(), &Decoding::on_decoded,
                             new Decoding{this, address, load_id});
    g_object_set_data_full(G_OBJECT(task), "size-bounds", new image::DecodeBounds(bounds),
                           [](gpointer data) { delete static_cast<image::DecodeBounds*>(data); });
    g_task_set_task_data(task,
                         g_bytes_new_with_free_func(
                             body->data(), body->size(),
                             +[](gpointer text) { delete static_cast<std::string*>(text); }, body),
                         reinterpret_cast<GDestroyNotify>(g_bytes_unref));
    g_task_run_in_thread(task, decode);
    g_object_unref(task);
  });
}

void ImageCache::finish(const std::string& address, std::uint64_t load_id,
                        Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
  // A late result is dropped: the entry may have gone, been replaced by a newer load with another
  // id, or be final already.
  auto found = entries_.find(address);
  if (found == entries_.end() || found->second.load_id != load_id ||
      found->second.status != Status::loading)
    return;
  Entry& entry = found->second;
  entry.pixbuf = std::move(pixbuf);
  // Held locally, since a waiter may cause the entry to be erased while the loop runs. forget()
  // cannot reach them here, which is why it also takes the id out of live_tickets_.
  auto waiters = std::move(entry.waiters);
  entry.waiters.clear();
  settle(address, entry);
  // Waiters may load, drop tickets or rebind; `entry` is not touched again,
  // and a waiter whose ticket went meanwhile is not called.
  for (auto& [id, done] : waiters)
    if (live_tickets_.contains(id))
      done();
}

// Makes a loading (or never started) entry final: loaded when it has an image.
void ImageCache::settle(const std::string& address, Entry& entry) {
  entry.cancellable.reset();
  if (entry.pixbuf) {
    entry.status = Status::loaded;
    entry.cost =
        static_cast<std::size_t>(entry.pixbuf->get_rowstride()) * entry.pixbuf->get_height();
  } else {
    entry.status = Status::failed;
    entry.failed_at = std::chrono::steady_clock::now();
    // Failures count towards the memory limit too, so remembered bad addresses are trimmed like
    // images: one of 72 characters costs 200.
    entry.cost = address.size() + kFailureOverhead;
  }
  held_ += entry.cost;
  // The stored iterator stays valid while touch() splices the list, so moving an entry to the
  // front takes no search.
  recent_.push_front(address);
  entry.recent = recent_.begin();
  trim();
}

// Runs when a ticket is destroyed. The last one to leave a load cancels it and removes the entry,
// so a later load() starts afresh; a final entry stays cached.
void ImageCache::forget(const std::string& address, std::uint64_t ticket_id) {
  live_tickets_.erase(ticket_id);
  auto found = entries_.find(address);
  if (found == entries_.end())
    return;
  Entry& entry = found->second;
  entry.waiters.erase(ticket_id);
  if (entry.status == Status::loading && entry.waiters.empty()) {
    g_cancellable_cancel(entry.cancellable.get());
    entries_.erase(found);
  }
}

void ImageCache::touch(Entry& entry) {
  if (entry.status != Status::loading)
    recent_.splice(recent_.begin(), recent_, entry.recent);
}

// Takes final entries only: a loading one has no place in recent_ and nothing counted in held_.
void ImageCache::drop(std::unordered_map<std::string, Entry>::iterator final_entry) {
  held_ -= final_entry->second.cost;
  recent_.erase(final_entry->second.recent);
  entries_.erase(final_entry);
}

void ImageCache::drop_if_expired(const std::string& address) {
  auto found = entries_.find(address);
  if (found != entries_.end() && found->second.status == Status::failed &&
      status(address) == Status::unknown)
    drop(found);
}

void ImageCache::forget_failures() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto next = std::next(it);
    if (it->second.status == Status::failed)
      drop(it);
    it = next;
  }
}

void ImageCache::trim() {
  // The most recent entry stays even when it alone is over the limit, or a
  // widget waiting for it would load it again and again.
  while (held_ > limits_.memory_bytes && recent_.size() > 1)
    drop(entries_.find(recent_.back()));
}

// Waiters of the cancelled loads are not called. Cancelling keeps late callbacks away from the
// cache; live_tickets_ is left alone, as each ticket removes its own id when it goes.
void ImageCache::clear() {
  for (auto& [address, entry] : entries_) {
    if (entry.cancellable)
      g_cancellable_cancel(entry.cancellable.get());
  }
  entries_.clear();
  recent_.clear();
  held_ = 0;
}

}  // namespace kivo::runtime
