#include "runtime/toolkit/image_cache.h"

#include <cairomm/context.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace kivo::runtime {

namespace {

constexpr gsize kReadChunk = 64 * 1024;
// What a remembered failure costs: its address and the bookkeeping around it.
constexpr std::size_t kFailureOverhead = 128;

bool is_web_address(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri)
    return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool web =
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
      host && *host;
  g_uri_unref(uri);
  return web;
}

struct SizeBounds {
  int max_dimension;
  std::int64_t max_declared_pixels;
  int max_declared_side;
};

// Called with the size the image declares, before its pixels are allocated.
void cap_size(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  const auto* bounds = static_cast<const SizeBounds*>(data);
  if (width > bounds->max_declared_side || height > bounds->max_declared_side ||
      std::int64_t{width} * height > bounds->max_declared_pixels) {
    // A size of 0 makes the decoder stop with an error before it allocates;
    // gdk-pixbuf's own file-info probe stops a load the same way.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  const int limit = bounds->max_dimension;
  if (width <= limit && height <= limit)
    return;
  const double scale = static_cast<double>(limit) / std::max(width, height);
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)),
                             std::max(1, static_cast<int>(height * scale)));
}

// Runs on a worker thread: only the bytes it was given and a loader of its own.
void decode(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* bytes = static_cast<GBytes*>(task_data);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(cap_size),
                   g_object_get_data(G_OBJECT(task), "size-bounds"));
  GError* error = nullptr;
  gsize size = 0;
  const auto* data = static_cast<const guchar*>(g_bytes_get_data(bytes, &size));
  // An empty reply is no image; the loader refuses to be handed no bytes at all.
  const bool written = size > 0 && gdk_pixbuf_loader_write(loader, data, size, &error);
  // Close in every case so the loader does not complain about a half image.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf)
    g_task_return_pointer(task, g_object_ref(pixbuf), g_object_unref);
  else if (error)
    g_task_return_error(task, error);
  else
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "not an image");
  g_object_unref(loader);
}

}  // namespace

// One load in flight; it owns itself and ends in `ImageCache::finish`.
struct ImageCache::Fetch {
  Fetch(ImageCache* cache, std::string address, std::uint64_t load_id, GCancellable* cancellable,
        SoupMessage* message, std::size_t limit, SizeBounds bounds)
      : cache(cache),
        address(std::move(address)),
        load_id(load_id),
        cancellable(G_CANCELLABLE(g_object_ref(cancellable))),
        message(message),
        limit(limit),
        bounds(bounds) {}
  Fetch(const Fetch&) = delete;
  Fetch& operator=(const Fetch&) = delete;

  ImageCache* cache;
  std::string address;
  std::uint64_t load_id;
  GCancellable* cancellable;
  SoupMessage* message;
  GInputStream* stream = nullptr;
  GByteArray* body = g_byte_array_new();
  std::size_t limit;
  SizeBounds bounds;

  ~Fetch() {
    g_object_unref(cancellable);
    g_object_unref(message);
    if (stream)
      g_object_unref(stream);
    g_byte_array_unref(body);
  }

  // Ends the load: a cancelled one silently (nobody waits for it any more).
  void end(GError* error, GdkPixbuf* pixbuf) {
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (!cancelled)
      cache->finish(address, load_id,
                    pixbuf ? Glib::wrap(pixbuf, true) : Glib::RefPtr<Gdk::Pixbuf>());
    if (error)
      g_error_free(error);
    delete this;
  }

  static void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* fetch = static_cast<Fetch*>(data);
    GError* error = nullptr;
    fetch->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!fetch->stream)
      return fetch->end(error, nullptr);
    const guint status = soup_message_get_status(fetch->message);
    const goffset length =
        soup_message_headers_get_content_length(soup_message_get_response_headers(fetch->message));
    if (!SOUP_STATUS_IS_SUCCESSFUL(status) || length > static_cast<goffset>(fetch->limit))
      return fetch->end(nullptr, nullptr);
    fetch->read_more();
  }

  void read_more() {
    g_input_stream_read_bytes_async(stream, kReadChunk, G_PRIORITY_DEFAULT, cancellable, on_read,
                                    this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* fetch = static_cast<Fetch*>(data);
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!chunk)
      return fetch->end(error, nullptr);
    gsize size = 0;
    const auto* bytes = static_cast<const guint8*>(g_bytes_get_data(chunk, &size));
    const bool too_big = fetch->body->len + size > fetch->limit;
    if (!too_big)
      g_byte_array_append(fetch->body, bytes, static_cast<guint>(size));
    g_bytes_unref(chunk);
    if (too_big)
      return fetch->end(nullptr, nullptr);
    if (size > 0)
      return fetch->read_more();
    fetch->decode_body();
  }

  void decode_body() {
    GTask* task = g_task_new(nullptr, cancellable, on_decoded, this);
    g_object_set_data_full(G_OBJECT(task), "size-bounds", new SizeBounds(bounds),
                           [](gpointer data) { delete static_cast<SizeBounds*>(data); });
    g_task_set_task_data(task, g_byte_array_free_to_bytes(g_byte_array_ref(body)),
                         reinterpret_cast<GDestroyNotify>(g_bytes_unref));
    g_task_run_in_thread(task, decode);
    g_object_unref(task);
  }

  static void on_decoded(GObject*, GAsyncResult* result, gpointer data) {
    auto* fetch = static_cast<Fetch*>(data);
    GError* error = nullptr;
    auto* pixbuf = static_cast<GdkPixbuf*>(g_task_propagate_pointer(G_TASK(result), &error));
    // A reply that is not an image is a failure like any other.
    if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      error = nullptr;
    }
    fetch->end(error, pixbuf);
    if (pixbuf)
      g_object_unref(pixbuf);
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
  if (session_)
    g_object_unref(session_);
}

void ImageCache::set_limits(const Limits& limits) {
  limits_ = limits;
  if (session_) {
    // Loads under way keep the old session alive until they end.
    g_object_unref(session_);
    session_ = nullptr;
  }
  trim();
}

SoupSession* ImageCache::session() {
  if (!session_)
    session_ = soup_session_new_with_options("max-conns-per-host", 6, "timeout",
                                             limits_.timeout_seconds, nullptr);
  return session_;
}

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

  const std::size_t cost = static_cast<std::size_t>(surface->get_stride()) * fitted_height;
  entry.cost += cost;
  held_ += cost;
  entry.fitted.emplace(pixels, surface);
  trim();
  return surface;
}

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
  SoupMessage* message =
      is_web_address(address) ? soup_message_new("GET", address.c_str()) : nullptr;
  if (!message) {
    settle(address, entry);
    return;
  }
  entry.cancellable = g_cancellable_new();
  auto* fetch = new Fetch(
      this, address, entry.load_id, entry.cancellable, message, limits_.body_bytes,
      SizeBounds{limits_.max_dimension, limits_.max_declared_pixels, limits_.max_declared_side});
  soup_session_send_async(session(), message, G_PRIORITY_DEFAULT, fetch->cancellable,
                          &Fetch::on_sent, fetch);
}

void ImageCache::finish(const std::string& address, std::uint64_t load_id,
                        Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
  auto found = entries_.find(address);
  if (found == entries_.end() || found->second.load_id != load_id ||
      found->second.status != Status::loading)
    return;
  Entry& entry = found->second;
  entry.pixbuf = std::move(pixbuf);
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
  if (entry.cancellable) {
    g_object_unref(entry.cancellable);
    entry.cancellable = nullptr;
  }
  if (entry.pixbuf) {
    entry.status = Status::loaded;
    entry.cost =
        static_cast<std::size_t>(entry.pixbuf->get_rowstride()) * entry.pixbuf->get_height();
  } else {
    entry.status = Status::failed;
    entry.failed_at = std::chrono::steady_clock::now();
    entry.cost = address.size() + kFailureOverhead;
  }
  held_ += entry.cost;
  recent_.push_front(address);
  entry.recent = recent_.begin();
  trim();
}

void ImageCache::forget(const std::string& address, std::uint64_t ticket_id) {
  live_tickets_.erase(ticket_id);
  auto found = entries_.find(address);
  if (found == entries_.end())
    return;
  Entry& entry = found->second;
  entry.waiters.erase(ticket_id);
  if (entry.status == Status::loading && entry.waiters.empty()) {
    g_cancellable_cancel(entry.cancellable);
    g_object_unref(entry.cancellable);
    entries_.erase(found);
  }
}

void ImageCache::touch(Entry& entry) {
  if (entry.status != Status::loading)
    recent_.splice(recent_.begin(), recent_, entry.recent);
}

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

void ImageCache::clear() {
  for (auto& [address, entry] : entries_) {
    if (entry.cancellable) {
      g_cancellable_cancel(entry.cancellable);
      g_object_unref(entry.cancellable);
    }
  }
  entries_.clear();
  recent_.clear();
  held_ = 0;
}

}  // namespace kivo::runtime
