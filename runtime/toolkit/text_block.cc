#include "runtime/toolkit/text_block.h"

#include <gtkmm/stylecontext.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "runtime/toolkit/text_block_accessible.h"

namespace kivo::runtime {

Glib::RefPtr<Pango::Layout> TextLayoutPool::take(const Glib::ustring& text) {
  auto found = index_.find(text.raw());
  if (found == index_.end())
    return {};
  Glib::RefPtr<Pango::Layout> layout = std::move(found->second->second);
  entries_.erase(found->second);
  index_.erase(found);
  return layout;
}

void TextLayoutPool::give(const Glib::ustring& text, Glib::RefPtr<Pango::Layout> layout) {
  if (capacity_ == 0)
    return;
  // Two blocks may have shown the same text; the later layout is kept.
  if (auto found = index_.find(text.raw()); found != index_.end()) {
    entries_.erase(found->second);
    index_.erase(found);
  }
  entries_.emplace_front(text.raw(), std::move(layout));
  index_[text.raw()] = entries_.begin();
  if (entries_.size() > capacity_) {
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
}

namespace {

void set_accessible_type(void* klass, void*) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), text_block_accessible_get_type());
}

}  // namespace

TextBlock::TextBlock(int max_lines, std::shared_ptr<TextLayoutPool> pool)
    : Glib::ObjectBase("KivoTextBlock"),
      Glib::ExtraClassInit(set_accessible_type),
      max_lines_(max_lines),
      pool_(std::move(pool)) {
  set_has_window(false);
}

TextBlock::~TextBlock() {
  // Leaves the parent while still a TextBlock (see ~Icon in icon.cc).
  destroy_();
  if (accessible_ != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(accessible_), reinterpret_cast<gpointer*>(&accessible_));
}

void TextBlock::attach_accessible(AtkObject* accessible) {
  if (accessible_ != nullptr)
    return;
  accessible_ = accessible;
  g_object_add_weak_pointer(G_OBJECT(accessible_), reinterpret_cast<gpointer*>(&accessible_));
}

void TextBlock::announce_text_change(int old_length) {
  if (accessible_ == nullptr)
    return;
  g_signal_emit_by_name(accessible_, "text-changed::delete", 0, old_length);
  g_signal_emit_by_name(accessible_, "text-changed::insert", 0, static_cast<int>(text_.size()));
  g_object_notify(G_OBJECT(accessible_), "accessible-name");
}

void TextBlock::set_text(const Glib::ustring& text) {
  if (text == text_)
    return;
  if (pool_) {
    if (layout_ && !text_.empty())
      pool_->give(text_, std::move(layout_));
    layout_.reset();
    if (Glib::RefPtr<Pango::Layout> kept = pool_->take(text); kept && suits(kept))
      layout_ = std::move(kept);
  }
  const int old_length = static_cast<int>(text_.size());
  text_ = text;
  if (layout_ && layout_->get_text() != text_)
    layout_->set_text(text_);
  announce_text_change(old_length);
  queue_resize();
}

Glib::RefPtr<Pango::Layout> TextBlock::get_layout() const {
  return layout();
}

const Glib::RefPtr<Pango::Layout>& TextBlock::layout() const {
  // Made when first measured, as a label does: the widget's Pango context
  // takes the font from its style as it is then, with its classes and place
  // in the tree. Later style changes reach that context, and the layout sees
  // them by the context's serial and lays its text out again.
  if (!layout_) {
    layout_ = const_cast<TextBlock*>(this)->create_pango_layout(text_);
    layout_->set_wrap(Pango::WRAP_WORD_CHAR);
    layout_->set_alignment(Pango::ALIGN_LEFT);
    if (max_lines_ > 0) {
      // A negative height is a number of lines; the last one ends in "…".
      layout_->set_height(-max_lines_);
      layout_->set_ellipsize(Pango::ELLIPSIZE_END);
    }
  }
  return layout_;
}

bool TextBlock::suits(const Glib::RefPtr<Pango::Layout>& layout) {
  const Glib::RefPtr<Pango::Context> mine = get_pango_context();
  const Glib::RefPtr<Pango::Context> its = layout->get_context();
  return its == mine ||
         (its->get_font_description() == mine->get_font_description() &&
          pango_cairo_context_get_resolution(its->gobj()) ==
              pango_cairo_context_get_resolution(mine->gobj()) &&
          cairo_font_options_equal(pango_cairo_context_get_font_options(its->gobj()),
                                   pango_cairo_context_get_font_options(mine->gobj())) &&
          layout->get_height() == (max_lines_ > 0 ? -max_lines_ : -1) &&
          layout->get_ellipsize() ==
              (max_lines_ > 0 ? Pango::ELLIPSIZE_END : Pango::ELLIPSIZE_NONE));
}

void TextBlock::set_layout_width(int width) const {
  const int pango_width = std::max(width, 0) * PANGO_SCALE;
  if (layout()->get_width() != pango_width)
    layout_->set_width(pango_width);
}

int TextBlock::text_height() const {
  int width = 0;
  int height = 0;
  layout()->get_pixel_size(width, height);
  return height;
}

Gtk::SizeRequestMode TextBlock::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void TextBlock::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
}

void TextBlock::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = 0;
}

void TextBlock::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  set_layout_width(width);
  minimum = natural = text_height();
}

void TextBlock::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // At the width it was last given, which is the width it keeps in a list.
  minimum = natural = text_height();
}

void TextBlock::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  set_layout_width(allocation.get_width());
}

TextBlock::Point TextBlock::text_origin() const {
  Pango::Rectangle ink;
  Pango::Rectangle logical;
  layout()->get_pixel_extents(ink, logical);
  // Left-aligned: the layout's own left edge.
  const double x = -logical.get_x();
  // Centred in a taller allocation; a text of several lines shows its top
  // when it gets less height than it needs, as a label does.
  const double spare = get_allocated_height() - logical.get_height();
  const double y =
      std::floor(layout_->get_line_count() == 1 ? spare / 2 : std::max(spare / 2, 0.0)) -
      logical.get_y();
  return {x, y};
}

bool TextBlock::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (text_.empty())
    return false;
  const Point origin = text_origin();
  get_style_context()->render_layout(cr, origin.x, origin.y, layout_);
  return false;
}

}  // namespace kivo::runtime
