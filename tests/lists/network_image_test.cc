#include "runtime/toolkit/network_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <libsoup/soup.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::runtime {
namespace {

std::string png(int width, int height, guint32 rgba) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string zlib_compressed(const std::string& raw) {
  GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
  GInputStream* source = g_memory_input_stream_new_from_data(raw.data(), raw.size(), nullptr);
  GInputStream* stream = g_converter_input_stream_new(source, G_CONVERTER(compressor));
  std::string compressed;
  char buffer[64 * 1024];
  gssize read = 0;
  while ((read = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0)
    compressed.append(buffer, static_cast<std::size_t>(read));
  g_object_unref(stream);
  g_object_unref(source);
  g_object_unref(compressor);
  return compressed;
}

// A complete one-bit black PNG of `side` by `side` pixels: some 50 KB on the
// wire for 20000, over a gigabyte once decoded.
std::string declared_png(std::uint32_t side) {
  auto big_endian = [](std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8), static_cast<char>(value)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    return big_endian(static_cast<std::uint32_t>(data.size())) + type + data +
           big_endian(crc32(type + data));
  };
  const std::string header = big_endian(side) + big_endian(side) + std::string("\x01\0\0\0\0", 5);
  const std::string row(1 + (side + 7) / 8, '\0');
  std::string rows;
  rows.reserve(row.size() * side);
  for (std::uint32_t i = 0; i < side; ++i)
    rows += row;
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
         chunk("IDAT", zlib_compressed(rows)) + chunk("IEND", "");
}

// A loopback server with images, failures and replies held back on request.
class ImageServer {
 public:
  ImageServer() : server_(soup_server_new(nullptr, nullptr)) {
    bodies_["/square.png"] = png(100, 100, 0x00ff00ff);
    bodies_["/wide.png"] = png(200, 100, 0xff0000ff);
    bodies_["/small.png"] = png(20, 10, 0x0000ffff);
    bodies_["/text"] = "hello, this is not an image";
    bodies_["/huge.png"] = std::string(5000, 'x');
    bodies_["/declares-20000.png"] = declared_png(20000);
    bodies_["/declares-100.png"] = declared_png(100);
    soup_server_add_handler(server_, nullptr, &ImageServer::handle, this, nullptr);
    GError* error = nullptr;
    soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
    g_assert_no_error(error);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~ImageServer() {
    release_held();
    g_object_unref(server_);
  }

  [[nodiscard]] std::string address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  [[nodiscard]] int requests(const std::string& path) const {
    auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
  }
  // Answers every reply held back under /slow/ with the wide image.
  void release_held() {
    for (SoupServerMessage* message : held_) {
      reply(message, 200, bodies_["/wide.png"]);
      soup_server_message_unpause(message);
      g_object_unref(message);
    }
    held_.clear();
  }

 private:
  static void reply(SoupServerMessage* message, int status, const std::string& body) {
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                     body.data(), body.size());
  }

  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<ImageServer*>(data);
    ++self->requests_[path];
    if (g_str_has_prefix(path, "/slow/")) {
      self->held_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
      soup_server_message_pause(message);
      return;
    }
    auto found = self->bodies_.find(path);
    if (found == self->bodies_.end())
      reply(message, 404, "not found");
    else
      reply(message, 200, found->second);
  }

  SoupServer* server_;
  int port_ = 0;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, int> requests_;
  std::vector<SoupServerMessage*> held_;
};

// An unused local port: connections to it are refused.
int closed_port() {
  GSocketListener* listener = g_socket_listener_new();
  const guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
  g_socket_listener_close(listener);
  g_object_unref(listener);
  return port;
}

class NetworkImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageCache::instance().clear();
    ImageCache::instance().set_limits({});
    window.add(box);
    window.show_all();
  }
  void TearDown() override { ImageCache::instance().clear(); }

  NetworkImage& make_image() {
    auto* image = Gtk::make_managed<NetworkImage>(48, 6);
    image->set_fallback(*Gtk::make_managed<Gtk::Label>("F"));
    image->set_valign(Gtk::ALIGN_START);
    box.pack_start(*image, Gtk::PACK_SHRINK);
    image->show();
    return *image;
  }

  static bool ended(const NetworkImage& image) {
    return image.state() == NetworkImage::State::loaded ||
           image.state() == NetworkImage::State::failed;
  }

  // The widget as drawn, its 48 by 48 box.
  Cairo::RefPtr<Cairo::ImageSurface> draw(NetworkImage& image) {
    test::pump();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 48, 48);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(image.gobj()), cr->cobj());
    surface->flush();
    return surface;
  }

  // Pixel as 0xAARRGGBB (premultiplied).
  static std::uint32_t pixel(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
    return *reinterpret_cast<const std::uint32_t*>(surface->get_data() + y * surface->get_stride() +
                                                   x * 4);
  }

  ImageServer server;
  Gtk::Window window;
  Gtk::Box box;
};

TEST_F(NetworkImageTest, ShrinksToFitKeepingProportionsCentredWithRoundedCorners) {
  NetworkImage& square = make_image();
  square.set_address(server.address("/square.png"));
  EXPECT_EQ(square.state(), NetworkImage::State::loading);
  ASSERT_TRUE(test::runUntil([&] { return ended(square); }));
  EXPECT_EQ(square.state(), NetworkImage::State::loaded);
  EXPECT_FALSE(square.fallback()->get_visible());
  auto drawn = draw(square);
  EXPECT_EQ(pixel(drawn, 24, 24), 0xff00ff00u);
  EXPECT_EQ(pixel(drawn, 24, 0), 0xff00ff00u);
  EXPECT_EQ(pixel(drawn, 0, 0) >> 24, 0u) << "the corner is rounded off";

  // 200 by 100 fits as 48 by 24, centred: nothing above or below it.
  NetworkImage& wide = make_image();
  wide.set_address(server.address("/wide.png"));
  ASSERT_TRUE(test::runUntil([&] { return ended(wide); }));
  auto fitted = ImageCache::instance().fitted(server.address("/wide.png"), 48);
  EXPECT_EQ(fitted->get_width(), 48);
  EXPECT_EQ(fitted->get_height(), 24);
  drawn = draw(wide);
  EXPECT_EQ(pixel(drawn, 24, 11) >> 24, 0u);
  EXPECT_EQ(pixel(drawn, 24, 12), 0xffff0000u);
  EXPECT_EQ(pixel(drawn, 24, 35), 0xffff0000u);
  EXPECT_EQ(pixel(drawn, 24, 36) >> 24, 0u);

  // A smaller image keeps its size.
  NetworkImage& small = make_image();
  small.set_address(server.address("/small.png"));
  ASSERT_TRUE(test::runUntil([&] { return ended(small); }));
  fitted = ImageCache::instance().fitted(server.address("/small.png"), 48);
  EXPECT_EQ(fitted->get_width(), 20);
  EXPECT_EQ(fitted->get_height(), 10);
}

TEST_F(NetworkImageTest, FailuresShowTheFallbackAndAreRememberedForTheSession) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/logo";
  const std::string cases[] = {
      server.address("/missing"),  // 404
      server.address("/text"),     // not an image
      refused,                     // no connection
      "file:///etc/hostname",      // not a web address: never read
      "",
  };
  for (const std::string& address : cases) {
    NetworkImage& image = make_image();
    image.set_address(address);
    ASSERT_TRUE(test::runUntil([&] { return ended(image); })) << address;
    EXPECT_EQ(image.state(), NetworkImage::State::failed) << address;
    EXPECT_TRUE(image.fallback()->get_visible()) << address;
  }
  EXPECT_EQ(server.requests("/missing"), 1);

  // A recycled widget bound to a failed address fails at once, without asking.
  NetworkImage& again = make_image();
  again.set_address(server.address("/missing"));
  EXPECT_EQ(again.state(), NetworkImage::State::failed);
  test::pump();
  EXPECT_EQ(server.requests("/missing"), 1);
}

TEST_F(NetworkImageTest, ARecycledWidgetNeverShowsTheImageOfItsFormerAddress) {
  NetworkImage& image = make_image();
  image.set_address(server.address("/slow/a"));
  ASSERT_TRUE(test::runUntil([&] { return server.requests("/slow/a") == 1; }));

  // Rebound while loading: the old load is dropped (nobody else waits for it).
  image.set_address(server.address("/missing"));
  EXPECT_EQ(ImageCache::instance().status(server.address("/slow/a")), ImageCache::Status::unknown);
  ASSERT_TRUE(test::runUntil([&] { return ended(image); }));
  server.release_held();
  test::pump();
  EXPECT_EQ(image.state(), NetworkImage::State::failed);
  EXPECT_EQ(image.address(), server.address("/missing"));

  // Two widgets wait for one address; one is rebound, the other still gets it.
  NetworkImage& other = make_image();
  image.set_address(server.address("/slow/b"));
  other.set_address(server.address("/slow/b"));
  ASSERT_TRUE(test::runUntil([&] { return server.requests("/slow/b") == 1; }));
  image.set_address(server.address("/square.png"));
  ASSERT_TRUE(test::runUntil([&] { return ended(image); }));
  server.release_held();
  ASSERT_TRUE(test::runUntil([&] { return ended(other); }));
  EXPECT_EQ(other.state(), NetworkImage::State::loaded);
  EXPECT_EQ(server.requests("/slow/b"), 1);
  EXPECT_EQ(pixel(draw(image), 24, 24), 0xff00ff00u) << "still the square, not the wide image";

  // While the new address loads, the box is empty rather than the old image.
  image.set_address(server.address("/slow/c"));
  EXPECT_EQ(pixel(draw(image), 24, 24) >> 24, 0u);
  server.release_held();
}

TEST_F(NetworkImageTest, BodyAndMemoryAreBounded) {
  ImageCache::Limits limits;
  limits.body_bytes = 1000;
  // Room for about two 100x100 images (40 KB each), not three.
  limits.memory_bytes = 100 * 1000;
  ImageCache::instance().set_limits(limits);

  NetworkImage& huge = make_image();
  huge.set_address(server.address("/huge.png"));
  ASSERT_TRUE(test::runUntil([&] { return ended(huge); }));
  EXPECT_EQ(huge.state(), NetworkImage::State::failed);

  limits.body_bytes = 1 << 20;
  ImageCache::instance().set_limits(limits);
  NetworkImage& image = make_image();
  for (const char* path : {"/square.png", "/wide.png", "/small.png"}) {
    image.set_address(server.address(path));
    ASSERT_TRUE(test::runUntil([&] { return ended(image); })) << path;
    ASSERT_EQ(image.state(), NetworkImage::State::loaded) << path;
  }
  // The least recently used one made room; the others stay.
  EXPECT_EQ(ImageCache::instance().status(server.address("/square.png")),
            ImageCache::Status::unknown);
  EXPECT_EQ(ImageCache::instance().status(server.address("/small.png")),
            ImageCache::Status::loaded);
}

TEST_F(NetworkImageTest, ImagesDeclaringTooManyPixelsAreRefusedBeforeDecoding) {
  struct Case {
    const char* path;
    std::int64_t max_pixels;
    int max_side;
    NetworkImage::State expected;
  };
  const Case cases[] = {
      {"/wide.png", 200 * 100, 200, NetworkImage::State::loaded},
      {"/wide.png", 200 * 100 - 1, 200, NetworkImage::State::failed},
      {"/wide.png", 200 * 100, 199, NetworkImage::State::failed},
      {"/small.png", 200, 20, NetworkImage::State::loaded},
      // With the program's bounds: refused, where decoding would take over 1 GB.
      {"/declares-20000.png", ImageCache::Limits{}.max_declared_pixels,
       ImageCache::Limits{}.max_declared_side, NetworkImage::State::failed},
      {"/declares-100.png", ImageCache::Limits{}.max_declared_pixels,
       ImageCache::Limits{}.max_declared_side, NetworkImage::State::loaded},
  };
  for (const Case& c : cases) {
    ImageCache::instance().clear();
    ImageCache::Limits limits;
    limits.max_declared_pixels = c.max_pixels;
    limits.max_declared_side = c.max_side;
    ImageCache::instance().set_limits(limits);
    NetworkImage& image = make_image();
    image.set_address(server.address(c.path));
    ASSERT_TRUE(test::runUntil([&] { return ended(image); })) << c.path;
    EXPECT_EQ(image.state(), c.expected) << c.path << " " << c.max_pixels << " " << c.max_side;
  }
}

TEST_F(NetworkImageTest, FailuresExpireAfterTheirLifetimeAndOnRequest) {
  ImageCache::Limits limits;
  limits.failure_lifetime = std::chrono::milliseconds(200);
  ImageCache::instance().set_limits(limits);
  auto load_missing = [&] {
    NetworkImage& image = make_image();
    image.set_address(server.address("/missing"));
    ASSERT_TRUE(test::runUntil([&] { return ended(image); }));
    EXPECT_EQ(image.state(), NetworkImage::State::failed);
  };
  load_missing();
  load_missing();
  EXPECT_EQ(server.requests("/missing"), 1) << "a fresh failure is not asked for again";

  kivo::test::runFor(std::chrono::milliseconds(250));
  EXPECT_EQ(ImageCache::instance().status(server.address("/missing")), ImageCache::Status::unknown);
  load_missing();
  EXPECT_EQ(server.requests("/missing"), 2) << "an expired failure is asked for again";

  ImageCache::instance().set_limits({});
  load_missing();
  EXPECT_EQ(server.requests("/missing"), 2);
  ImageCache::instance().forget_failures();
  load_missing();
  EXPECT_EQ(server.requests("/missing"), 3) << "a refresh forgets failures";
}

}  // namespace
}  // namespace kivo::runtime
