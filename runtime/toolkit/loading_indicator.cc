/*
 * Shows an empty box at first and swaps it for an animation or a spinner once the widget is mapped
 * and the main loop goes idle. Mapping schedules start(), which has the registered player load the
 * bundled resource; the resulting document then belongs to a drawing area. There a tick callback
 * picks the frame from the frame clock, and the draw handler renders it into a cached surface.
 * Unmapping before the idle callback has run cancels it, and the next map schedules it again.
 */
#include "runtime/toolkit/loading_indicator.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/spinner.h>

#include <memory>

#include "runtime/services/animation_player.h"
#include "runtime/services/service_registry.h"

namespace kivo::runtime {

namespace {

// Plays a document in a loop at its own frame rate, while it is on screen.
class AnimationView : public Gtk::DrawingArea {
 public:
  explicit AnimationView(std::unique_ptr<AnimationDocument> document)
      : document_(std::move(document)) {}

 protected:
  void on_map() override {
    Gtk::DrawingArea::on_map();
    // Time counts from the first tick after each map, so the animation restarts at frame 0 instead
    // of jumping by the time spent hidden.
    start_time_ = -1;
    tick_ = add_tick_callback(sigc::mem_fun(*this, &AnimationView::on_tick));
  }

  void on_unmap() override {
    remove_tick_callback(tick_);
    Gtk::DrawingArea::on_unmap();
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int scale = get_scale_factor();
    const int width = get_allocated_width() * scale;
    const int height = get_allocated_height() * scale;
    if (width <= 0 || height <= 0)
      return true;
    // The surface is sized in device pixels: a 75 by 75 box at scale 2 needs 150 by 150. A new
    // surface is blank, so drawn_frame_ goes back to -1, which matches no frame and forces a
    // render.
    if (!frame_ || frame_->get_width() != width || frame_->get_height() != height) {
      frame_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
      drawn_frame_ = -1;
    }
    if (drawn_frame_ != current_frame_) {
      document_->render(current_frame_, frame_->cobj());
      drawn_frame_ = current_frame_;
    }
    cr->scale(1.0 / scale, 1.0 / scale);
    cr->set_source(frame_, 0, 0);
    cr->paint();
    return true;
  }

 private:
  bool on_tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (start_time_ < 0)
      start_time_ = now;
    const double seconds = static_cast<double>(now - start_time_) / G_USEC_PER_SEC;
    // Elapsed time becomes a frame number that wraps at the end: at 30 frames a second and 60
    // frames in all, 2.5 seconds give 75 % 60 = 15.
    const int frame =
        static_cast<int>(seconds * document_->frame_rate()) % document_->frame_count();
    if (frame != current_frame_) {
      current_frame_ = frame;
      queue_draw();
    }
    return true;
  }

  std::unique_ptr<AnimationDocument> document_;
  Cairo::RefPtr<Cairo::ImageSurface> frame_;
  int current_frame_ = 0;
  int drawn_frame_ = -1;
  gint64 start_time_ = -1;
  guint tick_ = 0;
};

// Returns null when no player is registered or the resource does not exist; otherwise the result
// is whatever the player's load gives. The data points into the GBytes, so loading has to come
// before the unref.
std::unique_ptr<AnimationDocument> load_document(const std::string& resource_path) {
  auto player = ServiceRegistry::instance().get<AnimationPlayer>();
  if (!player)
    return nullptr;
  GBytes* bytes =
      g_resources_lookup_data(resource_path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes)
    return nullptr;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  auto document = player->load(std::string_view(data, size));
  g_bytes_unref(bytes);
  return document;
}

}  // namespace

LoadingIndicator::LoadingIndicator(const std::string& resource_path)
    : resource_path_(resource_path) {
  get_style_context()->add_class("loading-indicator");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  set_margin_start(kMargin);
  set_margin_end(kMargin);
  set_margin_top(kMargin);
  set_margin_bottom(kMargin);
  // The animation's first frame is empty: an empty box stands in until the
  // indicator has been on screen for a frame, so that a program loads the
  // animation player (and reads the document) only once an indicator shows,
  // and not before its first frame.
  show_content(*Gtk::make_managed<Gtk::DrawingArea>());
  get_accessible()->set_name("Loading");
}

LoadingIndicator::~LoadingIndicator() {
  start_.disconnect();
}

void LoadingIndicator::on_map() {
  Gtk::Bin::on_map();
  // Idle callbacks of this priority run once the frame is painted.
  if (!started_ && !start_.connected())
    start_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &LoadingIndicator::start),
                                         Glib::PRIORITY_DEFAULT_IDLE);
}

void LoadingIndicator::on_unmap() {
  start_.disconnect();
  Gtk::Bin::on_unmap();
}

bool LoadingIndicator::start() {
  // Set whichever content is chosen below, so a later map does not load again: a spinner, once
  // shown, stays.
  started_ = true;
  if (auto document = load_document(resource_path_)) {
    show_content(*Gtk::make_managed<AnimationView>(std::move(document)));
    plays_animation_ = true;
  } else {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    show_content(*spinner);
  }
  return false;
}

void LoadingIndicator::show_content(Gtk::Widget& content) {
  // A bin holds a single child, so the old one must leave before the new one is added.
  if (get_child() != nullptr)
    remove();
  content.set_size_request(kBoxSize, kBoxSize);
  add(content);
  content.show();
}

}  // namespace kivo::runtime
