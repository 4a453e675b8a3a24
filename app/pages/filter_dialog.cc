/*
 * Builds the filter dialog from groups of chips and presents it on the overlay layer above the
 * anchor. Toggling a chip changes a shared working list and nothing outside the dialog; the list
 * reaches the caller when "Apply" passes it to the callback. The filter button here keeps its
 * highlight both as a flag and as a style class.
 */
#include "app/pages/filter_dialog.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <sigc++/adaptors/track_obj.h>

#include <memory>

#include "app/core/overview_state.h"
#include "app/ui/app_icons.h"
#include "runtime/toolkit/chip.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/wrap_box.h"

namespace kivo {
namespace {

constexpr int kContentWidth = 400;

}  // namespace

// Returns null, with neither callback ever called, when the anchor has no overlay layer. Otherwise
// the layer takes ownership of the dialog and the returned pointer only refers to it.
runtime::Dialog* showFilterDialog(Gtk::Widget& anchor, std::vector<FilterChips> groups,
                                  sigc::slot<void(const std::vector<FilterChips>&)> apply,
                                  const sigc::slot<void()>& reset) {
  runtime::OverlayLayer* layer = runtime::OverlayLayer::of(anchor);
  if (!layer)
    return nullptr;
  // The working copies live with the dialog and die with it.
  auto working = std::make_shared<std::vector<FilterChips>>(std::move(groups));
  auto dialog = std::make_unique<runtime::Dialog>("Filter Options");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  content->set_size_request(kContentWidth, -1);
  for (std::size_t g = 0; g < working->size(); ++g) {
    const FilterChips& group = (*working)[g];
    if (!group.title.empty()) {
      auto* title = Gtk::make_managed<Gtk::Label>(group.title);
      title->set_xalign(0);
      content->pack_start(*title, Gtk::PACK_SHRINK);
    }
    auto* chips = Gtk::make_managed<runtime::WrapBox>(runtime::WrapBox::kDefaultSpacing);
    chips->set_line_width(kContentWidth);
    chips->set_margin_top(8);
    chips->set_margin_bottom(8);
    for (std::size_t i = 0; i < group.labels.size(); ++i) {
      auto* chip = Gtk::make_managed<runtime::Chip>(group.labels[i],
                                                    hasFilter(group.chosen, static_cast<int>(i)));
      // Captures positions and the shared list instead of the loop's references, so the list lives
      // as long as a handler may need it. The position i is what chosenValues later turns back
      // into an enumeration value.
      chip->signal_toggled().connect(
          [working, g, i] { toggleFilter((*working)[g].chosen, static_cast<int>(i)); });
      chips->add(*chip);
    }
    content->pack_start(*chips, Gtk::PACK_SHRINK);
  }
  content->show_all();
  dialog->set_content(*content);
  dialog->add_button("Reset", sigc::track_obj(reset, anchor));
  dialog->add_button("Cancel");
  dialog->add_button(
      "Apply", sigc::track_obj([working, apply = std::move(apply)] { apply(*working); }, anchor));
  return &layer->present(std::move(dialog));
}

FilterIconButton::FilterIconButton() : runtime::IconButton(icons::kFilterList, "Filter Options") {
  get_style_context()->add_class("filter-button");
}

void FilterIconButton::setHighlighted(bool highlighted) {
  // Safe to repeat with the same value: a style context holds a class once, and removing an absent
  // one does nothing.
  highlighted_ = highlighted;
  if (highlighted)
    get_style_context()->add_class("highlighted");
  else
    get_style_context()->remove_class("highlighted");
}

}  // namespace kivo
