#pragma once

#include <gtkmm/container.h>

#include <vector>

#include "runtime/toolkit/wrap_layout.h"

namespace kivo::runtime {

// A container that lays its children out in rows like words in a paragraph
// (see wrap_layout), each child at its natural size. Its height follows the
// width it is given. The chip rows of filter and export dialogs are made of it.
class WrapBox : public Gtk::Container {
 public:
  static constexpr int kDefaultSpacing = 8;

  explicit WrapBox(int spacing = kDefaultSpacing);

  // The width the box asks for, where its rows wrap unless it is given more or
  // less; without it the box asks for all children on one row.
  void set_line_width(int width);

 protected:
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  void forall_vfunc(gboolean include_internals, GtkCallback callback,
                    gpointer callback_data) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::vector<Gtk::Widget*> visible_children() const;
  WrapResult layout(int width) const;

  int spacing_;
  int line_width_ = -1;
  // Not owned: GTK holds the children (set_parent), this keeps their order.
  std::vector<Gtk::Widget*> children_;
};

}  // namespace kivo::runtime
