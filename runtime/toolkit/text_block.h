#pragma once

#include <atk/atk.h>
#include <glibmm/extraclassinit.h>
#include <glibmm/ustring.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace kivo::runtime {

// Layouts of texts that text blocks showed before, kept for blocks of one
// style (one CSS class, line limit and width) to take up again: a list that
// binds its items anew on every search keystroke, or scrolls back, then
// shapes only the texts it has not shown lately. The layouts given back
// longest ago go first once `capacity` are kept.
class TextLayoutPool {
 public:
  explicit TextLayoutPool(std::size_t capacity) : capacity_(capacity) {}

  // The layout kept for `text`, taken out of the pool; none when none is kept.
  Glib::RefPtr<Pango::Layout> take(const Glib::ustring& text);
  void give(const Glib::ustring& text, Glib::RefPtr<Pango::Layout> layout);
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  using Entry = std::pair<std::string, Glib::RefPtr<Pango::Layout>>;

  std::size_t capacity_;
  std::list<Entry> entries_;  // the one given back last first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

// A block of text that wraps at word (or, for long words, character) bounds,
// optionally cut to a number of lines with an ellipsis, in its CSS font and
// colour: what a wrapping Gtk::Label shows, for texts in recycled list items.
//
// A wrapping Gtk::Label shapes its text two to four times each time it is
// laid out (unwrapped for its natural width, again at a width for its height,
// again for its allocation). A list that binds cards while it scrolls pays
// for every one of those, so this block keeps one layout, shapes it once per
// text and width, and answers its height and draws from that same layout.
//
// It takes the width its parent gives it: it asks for none (measuring the
// unwrapped text would shape it once more), so it belongs where the width is
// given, e.g. an expanding child of a box. Set vertically inside a taller
// allocation it is centred, as a label is. Assistive technologies read it as
// a label named by its text, with ATK's text interface (text_block_accessible).
class TextBlock : public Glib::ExtraClassInit, public Gtk::Widget {
 public:
  // `max_lines` 0: as many lines as the text needs; otherwise the text is cut
  // to that many lines and ends in an ellipsis. With a pool, the layout of a
  // text the block stops showing goes to the pool, and a text kept there is
  // not shaped again.
  explicit TextBlock(int max_lines = 0, std::shared_ptr<TextLayoutPool> pool = nullptr);
  ~TextBlock() override;

  void set_text(const Glib::ustring& text);
  [[nodiscard]] const Glib::ustring& get_text() const { return text_; }
  // The layout as drawn, at the width last given.
  [[nodiscard]] Glib::RefPtr<Pango::Layout> get_layout() const;

  struct Point {
    double x = 0;
    double y = 0;
  };
  // Where the layout's top left corner is drawn, in the block's coordinates.
  [[nodiscard]] Point text_origin() const;
  // Called by the block's accessible when GTK makes it: from then on the
  // block tells it when its text changes.
  void attach_accessible(AtkObject* accessible);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // Lays the text out at `width` pixels unless it already is: Pango keeps the
  // shaped lines while neither the text nor the width changes.
  void set_layout_width(int width) const;
  [[nodiscard]] int text_height() const;
  [[nodiscard]] const Glib::RefPtr<Pango::Layout>& layout() const;
  // Whether a layout from the pool was made in this block's font and look:
  // the pool's layouts keep the Pango context of the block that made them.
  [[nodiscard]] bool suits(const Glib::RefPtr<Pango::Layout>& layout);

  void announce_text_change(int old_length);

  int max_lines_;
  std::shared_ptr<TextLayoutPool> pool_;
  Glib::ustring text_;
  // Made on first use; measuring (a const query) lays it out.
  mutable Glib::RefPtr<Pango::Layout> layout_;
  // Weak: set only once an assistive technology has asked for it.
  AtkObject* accessible_ = nullptr;
};

}  // namespace kivo::runtime
