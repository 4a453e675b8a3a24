/*
 * Drives image widgets in a real GTK window against a local scripted HTTP server and checks what
 * they show, what they ask the server for and what the shared image cache remembers. The helpers
 * at the top build picture bodies in memory, and the fixture serves them under fixed paths. A test
 * binds a widget to an address, runs the main loop until its state is loaded or failed, then reads
 * pixels, cache status or the server's hit counts. The cache is one instance for the whole
 * process, so it is cleared around each test and its limits are put back before each one.
 */
#include "runtime/toolkit/network_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/api/test_server.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::runtime {
namespace {

// The colour is read as 0xRRGGBBAA, while pixel() below returns 0xAARRGGBB: a fill of 0x00ff00ff,
// opaque green, is read back from a drawing as 0xff00ff00.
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

// A picture in a format gdk-pixbuf reads that is neither PNG nor JPEG.
std::string other_format(const char* type) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 10, 10);
  gdk_pixbuf_fill(pixbuf, 0xff0000ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr)) << type;
  // The buffer stays null when saving fails. The expectation above does not stop the function, so
  // an empty body is returned rather than building a string from null.
  std::string bytes(buffer != nullptr ? buffer : "", size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

// The CRC-32 that ends a PNG chunk, worked out bit by bit from the low end. The term 0u - (crc &
// 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is mixed in
// without a branch.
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
  // The memory stream reads straight from raw without copying it, so raw has to outlive the
  // stream; here it does, as everything is read before the function returns.
  GInputStream* source = g_memory_input_stream_new_from_data(raw.data(), raw.size(), nullptr);
  GInputStream* stream = g_converter_input_stream_new(source, G_CONVERTER(compressor));
  std::string compressed;
  char buffer[64 * 1024];
  gssize read = 0;
  while ((read = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0)
    compressed.append(buffer, static_cast<std::size_t>(read));
  // The converter stream holds references of its own to the source and the compressor; these three
  // calls give up the ones taken here.
  g_object_unref(stream);
  g_object_unref(source);
  g_object_unref(compressor);
  return compressed;
}

// A complete one-bit black PNG of `side` by `side` pixels: some 50 KB on the
// wire for 20000, over a gigabyte once decoded.
std::string declared_png(std::uint32_t side) {
  // PNG stores its numbers with the highest byte first. 20000 is 0x4e20, which gives the bytes 00
  // 00 4e 20.
  auto big_endian = [](std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8), static_cast<char>(value)};
  };
  // The length in front counts the data alone, while the checksum covers the type and the data but
  // not the length.
  auto chunk = [&](const std::string& type, const std::string& data) {
    return big_endian(static_cast<std::uint32_t>(data.size())) + type + data +
           big_endian(crc32(type + data));
  };
  // Width and height, then a bit depth of 1 and four zero bytes, the first of which selects
  // greyscale. The explicit length of 5 is needed because the literal contains zero bytes, at
  // which a plain conversion would stop.
  const std::string header = big_endian(side) + big_endian(side) + std::string("\x01\0\0\0\0", 5);
  // One filter byte, then eight pixels to a byte, rounded up: 2501 bytes for a side of 20000 and
  // 14 for a side of 100. Zero bits are black, and the equal rows compress to very little.
  const std::string row(1 + (side + 7) / 8, '\0');
  std::string rows;
  rows.reserve(row.size() * side);
  for (std::uint32_t i = 0; i < side; ++i)
    rows += row;
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
         chunk("IDAT", zlib_compressed(rows)) + chunk("IEND", "");
}

class NetworkImageTest : public ::testing::Test {
 protected:
  // The general reply is set first and the paths after it, so an address that is not listed, such
  // as /missing, gets the 404.
  void SetUp() override {
    // Images, text that is none, a failure for every other path, and replies
    // held back under /slow/ until the test releases them (as the wide image).
    server.setReply({.status = 404, .body = "not found", .contentType = kOctets});
    const std::pair<const char*, std::string> bodies[] = {
        {"/square.png", png(100, 100, 0x00ff00ff)},
        {"/wide.png", png(200, 100, 0xff0000ff)},
        {"/small.png", png(20, 10, 0x0000ffff)},
        {"/text", "hello, this is not an image"},
        {"/huge.png", std::string(5000, 'x')},
        {"/declares-20000.png", declared_png(20000)},
        {"/declares-100.png", declared_png(100)},
        {"/picture.bmp", other_format("bmp")},
        {"/picture.ico", other_format("ico")},
        {"/picture.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                         R"(<rect width="10" height="10" fill="red"/></svg>)"},
    };
    for (const auto& [path, body] : bodies)
      server.answer(path, {.body = body, .contentType = kOctets});
    server.answer("/slow/", {.body = png(200, 100, 0xff0000ff),
                             .contentType = kOctets,
                             .delivery = kivo::test::ScriptedReply::Delivery::held});
    // Failures, pictures and limits left by an earlier test would otherwise decide this one, for
    // instance by answering /missing without a request.
    ImageCache::instance().clear();
    ImageCache::instance().set_limits({});
    window.add(box);
    window.show_all();
  }
  void TearDown() override { ImageCache::instance().clear(); }

  // Every call adds another widget, owned by the box, and the earlier ones stay. Aligning to the
  // start keeps the widget at its own height instead of stretching with the box, so the
  // coordinates read from a drawing hold.
  NetworkImage& make_image() {
    auto* image = Gtk::make_managed<NetworkImage>(48, 6);
    image->set_fallback(*Gtk::make_managed<Gtk::Label>("F"));
    image->set_valign(Gtk::ALIGN_START);
    box.pack_start(*image, Gtk::PACK_SHRINK);
    image->show();
    return *image;
  }

  // Waiting for either outcome lets a wrong one fail at the state check right away instead of
  // running into the timeout.
  static bool ended(const NetworkImage& image) {
    return image.state() == NetworkImage::State::loaded ||
           image.state() == NetworkImage::State::failed;
  }

  // The widget as drawn, its 48 by 48 box.
  Cairo::RefPtr<Cairo::ImageSurface> draw(NetworkImage& image) {
    // Layout and redraws still pending are finished first. The new surface starts out transparent,
    // so an alpha of zero later means that nothing was painted there.
    test::pump();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 48, 48);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(image.gobj()), cr->cobj());
    surface->flush();
    return surface;
  }

  // Pixel as 0xAARRGGBB (premultiplied).
  static std::uint32_t pixel(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
    // The stride is in bytes and may exceed the width times four, so rows are stepped by it.
    // Nothing checks x and y: both must lie within 0 to 47.
    return *reinterpret_cast<const std::uint32_t*>(surface->get_data() + y * surface->get_stride() +
                                                   x * 4);
  }

  // The same full string is what the tests hand to the cache's status() and fitted(), so it must
  // be built in one way.
  [[nodiscard]] std::string address(const std::string& path) const {
    return server.origin() + path;
  }

  static constexpr const char* kOctets = "application/octet-stream";
  kivo::test::TestServer server;
  Gtk::Window window;
  Gtk::Box box;
};

TEST_F(NetworkImageTest, ShrinksToFitKeepingProportionsCentredWithRoundedCorners) {
  NetworkImage& square = make_image();
  square.set_address(address("/square.png"));
  EXPECT_EQ(square.state(), NetworkImage::State::loading);
  ASSERT_TRUE(test::runUntil([&] { return ended(square); }));
  EXPECT_EQ(square.state(), NetworkImage::State::loaded);
  EXPECT_FALSE(square.fallback()->get_visible());
  auto drawn = draw(square);
  // The centre and the middle of the top edge are both filled: a square picture covers the whole
  // box, and rounding touches only the corners.
  EXPECT_EQ(pixel(drawn, 24, 24), 0xff00ff00u);
  EXPECT_EQ(pixel(drawn, 24, 0), 0xff00ff00u);
  EXPECT_EQ(pixel(drawn, 0, 0) >> 24, 0u) << "the corner is rounded off";

  // 200 by 100 fits as 48 by 24, centred: nothing above or below it.
  NetworkImage& wide = make_image();
  wide.set_address(address("/wide.png"));
  ASSERT_TRUE(test::runUntil([&] { return ended(wide); }));
  auto fitted = ImageCache::instance().fitted(address("/wide.png"), 48);
  EXPECT_EQ(fitted->get_width(), 48);
  EXPECT_EQ(fitted->get_height(), 24);
  drawn = draw(wide);
  // The scale is 48 / 200, so the height is 24 and the space above is (48 - 24) / 2 = 12. The
  // picture covers rows 12 to 35, and the checks sit on both sides of each edge.
  EXPECT_EQ(pixel(drawn, 24, 11) >> 24, 0u);
  EXPECT_EQ(pixel(drawn, 24, 12), 0xffff0000u);
  EXPECT_EQ(pixel(drawn, 24, 35), 0xffff0000u);
  EXPECT_EQ(pixel(drawn, 24, 36) >> 24, 0u);

  // A smaller image keeps its size.
  NetworkImage& small = make_image();
  small.set_address(address("/small.png"));
  ASSERT_TRUE(test::runUntil([&] { return ended(small); }));
  fitted = ImageCache::instance().fitted(address("/small.png"), 48);
  EXPECT_EQ(fitted->get_width(), 20);
  EXPECT_EQ(fitted->get_height(), 10);
}

TEST_F(NetworkImageTest, FailuresShowTheFallbackAndAreRememberedForTheSession) {
  const kivo::test::DeadAddress nobody;
  const std::string refused = nobody.apiAddress() + "/logo";
  const std::string cases[] = {
      address("/missing"),      // 404
      address("/text"),         // not an image
      address("/picture.bmp"),  // images, but neither PNG nor JPEG
      address("/picture.ico"),
      address("/picture.svg"),
      refused,                 // no connection
      "file:///etc/hostname",  // not a web address: never read
      "",
  };
  for (const std::string& uri : cases) {
    NetworkImage& image = make_image();
    image.set_address(uri);
    ASSERT_TRUE(test::runUntil([&] { return ended(image); })) << uri;
    EXPECT_EQ(image.state(), NetworkImage::State::failed) << uri;
    EXPECT_TRUE(image.fallback()->get_visible()) << uri;
  }
  EXPECT_EQ(server.hits("/missing"), 1);

  // A recycled widget bound to a failed address fails at once, without asking.
  NetworkImage& again = make_image();
  again.set_address(address("/missing"));
  // There is no waiting in between: the remembered failure must be applied within set_address
  // itself.
  EXPECT_EQ(again.state(), NetworkImage::State::failed);
  // A request sent by mistake would leave only once the main loop runs, so the loop gets its
  // chance before the hits are counted again.
  test::pump();
  EXPECT_EQ(server.hits("/missing"), 1);
}

TEST_F(NetworkImageTest, ARecycledWidgetNeverShowsTheImageOfItsFormerAddress) {
  NetworkImage& image = make_image();
  image.set_address(address("/slow/a"));
  // Waiting for the hit makes sure the request is really under way, with its reply held, when the
  // widget is rebound.
  ASSERT_TRUE(test::runUntil([&] { return server.hits("/slow/a") == 1; }));

  // Rebound while loading: the old load is dropped (nobody else waits for it).
  image.set_address(address("/missing"));
  EXPECT_EQ(ImageCache::instance().status(address("/slow/a")), ImageCache::Status::unknown);
  ASSERT_TRUE(test::runUntil([&] { return ended(image); }));
  // The late reply now arrives with nobody waiting for it and must not change the widget's state
  // or address.
  server.releaseHeld();
  test::pump();
  EXPECT_EQ(image.state(), NetworkImage::State::failed);
  EXPECT_EQ(image.address(), address("/missing"));

  // Two widgets wait for one address; one is rebound, the other still gets it.
  NetworkImage& other = make_image();
  image.set_address(address("/slow/b"));
  other.set_address(address("/slow/b"));
  // Two widgets and one hit: the second joins the load already running. Rebinding the first must
  // then leave that load alone.
  ASSERT_TRUE(test::runUntil([&] { return server.hits("/slow/b") == 1; }));
  image.set_address(address("/square.png"));
  ASSERT_TRUE(test::runUntil([&] { return ended(image); }));
  server.releaseHeld();
  ASSERT_TRUE(test::runUntil([&] { return ended(other); }));
  EXPECT_EQ(other.state(), NetworkImage::State::loaded);
  EXPECT_EQ(server.hits("/slow/b"), 1);
  EXPECT_EQ(pixel(draw(image), 24, 24), 0xff00ff00u) << "still the square, not the wide image";

  // While the new address loads, the box is empty rather than the old image.
  image.set_address(address("/slow/c"));
  EXPECT_EQ(pixel(draw(image), 24, 24) >> 24, 0u);
  server.releaseHeld();
}

TEST_F(NetworkImageTest, BodyAndMemoryAreBounded) {
  ImageCache::Limits limits;
  limits.body_bytes = 1000;
  // Room for about two 100x100 images (40 KB each), not three.
  limits.memory_bytes = 100 * 1000;
  ImageCache::instance().set_limits(limits);

  NetworkImage& huge = make_image();
  huge.set_address(address("/huge.png"));
  ASSERT_TRUE(test::runUntil([&] { return ended(huge); }));
  EXPECT_EQ(huge.state(), NetworkImage::State::failed);

  // One mebibyte lets the small pictures through, while the memory limit set above stays in force.
  limits.body_bytes = 1 << 20;
  ImageCache::instance().set_limits(limits);
  // A single widget is rebound from path to path, so the earlier pictures are no longer on show
  // when room is needed. At four bytes a pixel they take 40000, 80000 and 800 bytes: the first two
  // together exceed 100000, the last two do not.
  NetworkImage& image = make_image();
  for (const char* path : {"/square.png", "/wide.png", "/small.png"}) {
    image.set_address(address(path));
    ASSERT_TRUE(test::runUntil([&] { return ended(image); })) << path;
    ASSERT_EQ(image.state(), NetworkImage::State::loaded) << path;
  }
  // The least recently used one made room; the others stay.
  EXPECT_EQ(ImageCache::instance().status(address("/square.png")), ImageCache::Status::unknown);
  EXPECT_EQ(ImageCache::instance().status(address("/small.png")), ImageCache::Status::loaded);
}

TEST_F(NetworkImageTest, ImagesDeclaringTooManyPixelsAreRefusedBeforeDecoding) {
  struct Case {
    const char* path;
    std::int64_t max_pixels;
    int max_side;
    NetworkImage::State expected;
  };
  // Both bounds are inclusive. The wide image has 20000 pixels and a longer side of 200: it loads
  // at exactly these limits and fails when either is one lower.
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
    // The same address comes up in several cases, so a remembered result would otherwise stand in
    // for a new check against the changed limits.
    ImageCache::instance().clear();
    ImageCache::Limits limits;
    limits.max_declared_pixels = c.max_pixels;
    limits.max_declared_side = c.max_side;
    ImageCache::instance().set_limits(limits);
    NetworkImage& image = make_image();
    image.set_address(address(c.path));
    ASSERT_TRUE(test::runUntil([&] { return ended(image); })) << c.path;
    EXPECT_EQ(image.state(), c.expected) << c.path << " " << c.max_pixels << " " << c.max_side;
  }
}

TEST_F(NetworkImageTest, FailuresExpireAfterTheirLifetimeAndOnRequest) {
  // Each call binds a new widget, so whether a request goes out depends on the cache alone. A
  // failed ASSERT leaves only this lambda, not the test.
  auto load_missing = [&] {
    NetworkImage& image = make_image();
    image.set_address(address("/missing"));
    ASSERT_TRUE(test::runUntil([&] { return ended(image); }));
    EXPECT_EQ(image.state(), NetworkImage::State::failed);
  };
  // Fresh within the default lifetime of a minute, however long the second
  // load takes to start.
  load_missing();
  load_missing();
  EXPECT_EQ(server.hits("/missing"), 1) << "a fresh failure is not asked for again";

  // A lifetime counts from the failure, whenever it was set.
  ImageCache::Limits limits;
  limits.failure_lifetime = std::chrono::milliseconds(200);
  ImageCache::instance().set_limits(limits);
  // 250 ms exceeds the lifetime of 200 ms, so the failure recorded before the limit was shortened
  // has run out as well.
  kivo::test::runFor(std::chrono::milliseconds(250));
  EXPECT_EQ(ImageCache::instance().status(address("/missing")), ImageCache::Status::unknown);
  load_missing();
  EXPECT_EQ(server.hits("/missing"), 2) << "an expired failure is asked for again";

  // Back at the default lifetime, the second failure is fresh again and the hits stay at 2. Only
  // forgetting it explicitly leads to the third request.
  ImageCache::instance().set_limits({});
  load_missing();
  EXPECT_EQ(server.hits("/missing"), 2);
  ImageCache::instance().forget_failures();
  load_missing();
  EXPECT_EQ(server.hits("/missing"), 3) << "a refresh forgets failures";
}

}  // namespace
}  // namespace kivo::runtime
