/*
 * Checks the toolkit's widgets as a user meets them: laid out in a real window, clicked through
 * the display, and read back as sizes, CSS colours, accessible names and GLib warnings. Small
 * helpers resolve colours, walk the accessible tree and collect warnings; the tests share only the
 * window and style that WindowTest sets up. Most widgets are locals of a test body, so they go
 * before TearDown() destroys the window. Allocated sizes are read after show() or pump(), since
 * the main loop assigns them.
 */
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>

#include "runtime/toolkit/after_next_frame.h"
#include "runtime/toolkit/chip.h"
#include "runtime/toolkit/floating_button.h"
#include "runtime/toolkit/icon.h"
#include "runtime/toolkit/icon_button.h"
#include "runtime/toolkit/message_panel.h"
#include "runtime/toolkit/navigation_bar.h"
#include "runtime/toolkit/navigation_rail.h"
#include "runtime/toolkit/text_block.h"
#include "runtime/toolkit/wrap_box.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::runtime::test {
namespace {

using namespace std::chrono_literals;

// Resolves the colour for the state the widget is in now, so a hovered or selected widget gives
// that state's colour. While a CSS transition runs, the result lies between the old colour and the
// new one.
Gdk::RGBA background_of(Gtk::Widget& widget) {
  GdkRGBA* colour = nullptr;
  auto context = widget.get_style_context();
  gtk_style_context_get(context->gobj(), gtk_style_context_get_state(context->gobj()),
                        "background-color", &colour, nullptr);
  Gdk::RGBA result(colour, true);
  return result;
}

Gdk::RGBA colour_of(Gtk::Widget& widget) {
  auto context = widget.get_style_context();
  return context->get_color(context->get_state());
}

// Compares channel by channel. One step of an eight-bit channel is about 0.004, so the tolerance
// of 0.01 forgives a rounding difference of two steps but not of three. The wanted colour is
// printed because the failing channel alone would not tell which check it was.
void expect_colour(const Gdk::RGBA& actual, const char* expected) {
  const Gdk::RGBA wanted(expected);
  EXPECT_NEAR(actual.get_red(), wanted.get_red(), 0.01) << expected;
  EXPECT_NEAR(actual.get_green(), wanted.get_green(), 0.01) << expected;
  EXPECT_NEAR(actual.get_blue(), wanted.get_blue(), 0.01) << expected;
  EXPECT_NEAR(actual.get_alpha(), wanted.get_alpha(), 0.01) << expected;
}

using WidgetsTest = WindowTest;

TEST_F(WidgetsTest, ChipRowWrapsChipsWithEightBetweenChipsAndRowsAndChipsToggle) {
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL);
  WrapBox row;
  row.set_line_width(400);
  // Aligned to the start, the row keeps its own width of 400; filling the frame would stretch it
  // to the window's 800.
  row.set_halign(Gtk::ALIGN_START);
  std::vector<Chip*> chips;
  for (const char* label :
       {"Food Related", "Shops", "Outdoors", "Manufacturing", "Entertainment", "Other"}) {
    // The argument is evaluated before the new chip joins the vector, so size() is 1 just for the
    // second chip: "Shops" starts selected and the others do not.
    chips.push_back(Gtk::make_managed<Chip>(label, chips.size() == 1));
    row.add(*chips.back());
  }
  frame.pack_start(row, Gtk::PACK_SHRINK);
  show(frame);

  const auto first = window_rect(*chips[0]);
  const auto second = window_rect(*chips[1]);
  EXPECT_EQ(second.get_x(), first.get_x() + first.get_width() + 8);
  EXPECT_EQ(second.get_y(), first.get_y());
  // Six chips do not fit in 400: a later chip starts a row 8 below the first.
  auto wrapped = std::find_if(chips.begin(), chips.end(), [&](Chip* chip) {
    return window_rect(*chip).get_y() > first.get_y();
  });
  // An ASSERT, since the iterator is dereferenced below; end() would mean that all six chips ended
  // up in one row.
  ASSERT_NE(wrapped, chips.end());
  EXPECT_EQ(window_rect(**wrapped).get_x(), first.get_x());
  EXPECT_EQ(window_rect(**wrapped).get_y(), first.get_y() + first.get_height() + 8);
  EXPECT_EQ(row.get_allocated_width(), 400);
  for (Chip* chip : chips)
    EXPECT_LE(window_rect(*chip).get_x() + chip->get_allocated_width(), first.get_x() + 400);

  // Selected: filled with the secondary colour, text in on-secondary.
  EXPECT_TRUE(chips[1]->selected());
  expect_colour(background_of(*chips[1]), "#625b71");
  expect_colour(colour_of(*chips[1]), "#ffffff");
  // One click each on an unselected and a selected chip, so that both directions of the toggle are
  // covered.
  click(*chips[0]);
  click(*chips[1]);
  EXPECT_TRUE(chips[0]->selected());
  EXPECT_FALSE(chips[1]->selected());
  // Move the pointer off the chips and let the theme's colour transition end.
  click_at(frame, 5, frame.get_allocated_height() - 5);
  runFor(400ms);
  pump();
  expect_colour(background_of(*chips[0]), "#625b71");
  // An unselected chip has no fill of its own, so its background is fully transparent, whatever
  // shows through it.
  expect_colour(background_of(*chips[1]), "rgba(0,0,0,0)");
  expect_colour(colour_of(*chips[1]), "#1d1b20");
}

TEST_F(WidgetsTest, NavigationMarksTheSelectedDestinationInPrimaryAtHalfOpacity) {
  const std::vector<NavigationDestination> destinations = {{0xE0AF, 0xE0AF, "Businesses"},
                                                           {0xE8F9, 0xE8F9, "Job Listings"}};
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL);
  NavigationRail rail(destinations);
  NavigationBar bar(destinations);
  rail.set_vexpand(true);
  frame.pack_start(rail);
  frame.pack_start(bar, Gtk::PACK_SHRINK);
  rail.destinations().set_selected(1);
  show(frame);

  // The primary colour #6750a4 is 103, 80, 164 in decimal; the indicator draws it at half opacity,
  // while an unselected one stays transparent.
  expect_colour(background_of(rail.destinations().button(1).indicator()), "rgba(103,80,164,0.5)");
  expect_colour(background_of(rail.destinations().button(0).indicator()), "rgba(0,0,0,0)");

  std::vector<int> chosen;
  // Connected after set_selected(1), so the list holds only what the click causes: exactly one
  // entry, 0.
  rail.destinations().signal_selected().connect([&](int index) { chosen.push_back(index); });
  click(rail.destinations().button(0));
  EXPECT_EQ(chosen, std::vector<int>{0});
  EXPECT_EQ(rail.destinations().selected(), 0);
  expect_colour(background_of(rail.destinations().button(0).indicator()), "rgba(103,80,164,0.5)");
  expect_colour(background_of(rail.destinations().button(1).indicator()), "rgba(0,0,0,0)");

  // The bottom bar shares the width equally.
  EXPECT_EQ(bar.destinations().button(0).get_allocated_width(),
            bar.destinations().button(1).get_allocated_width());
  EXPECT_GE(bar.get_allocated_height(), 80);
}

TEST_F(WidgetsTest, ExtendedButtonFoldsItsLabelAwayOverTheAnimation) {
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL);
  ExtendedFloatingButton add(0xE145, "Add Business");
  add.set_halign(Gtk::ALIGN_START);
  add.set_animation_duration(200ms);
  frame.pack_start(add, Gtk::PACK_SHRINK);
  show(frame);

  int minimum = 0;
  int label_width = 0;
  // The natural width is the one wanted here, as the unfolded button is expected to be the 56 of
  // the icon-only form, the gap and the label at its full width.
  add.text().get_preferred_width(minimum, label_width);
  const int icon_only = 56;
  EXPECT_EQ(add.get_allocated_width(), icon_only + ExtendedFloatingButton::kGap + label_width);

  const auto start = std::chrono::steady_clock::now();
  add.set_label_shown(false);
  std::vector<int> widths;
  // Each turn lets a whole frame run and notes the width it gave, until the animation reports its
  // end. The list is thus a sample of the widths drawn on the way.
  ASSERT_TRUE(runUntil([&] {
    pump();
    widths.push_back(add.get_allocated_width());
    return !add.animating();
  }));
  const auto took = std::chrono::steady_clock::now() - start;
  pump();
  EXPECT_EQ(add.get_allocated_width(), icon_only);
  EXPECT_EQ(add.get_allocated_height(), 56);
  // The lower bound is below the 200 ms set, so small timing differences do not fail the test, yet
  // a button that folded at once would.
  EXPECT_GE(took, 150ms);
  // Sorted when read backwards means that the width never grew while folding: 170, 120, 56 would
  // pass and 170, 56, 60 would not. Equal neighbours are allowed, since two frames may show the
  // same width.
  EXPECT_TRUE(std::is_sorted(widths.rbegin(), widths.rend()));
  // Some frames lie strictly between the two sizes: the width is animated.
  EXPECT_TRUE(std::any_of(widths.begin(), widths.end(), [&](int w) {
    return w > icon_only && w < icon_only + ExtendedFloatingButton::kGap + label_width;
  }));
  // With its label folded away the button still tells its name, through the tooltip.
  EXPECT_EQ(add.get_tooltip_text(), "Add Business");

  add.set_label_shown(true);
  ASSERT_TRUE(runUntil([&] { return !add.animating(); }));
  pump();
  EXPECT_EQ(add.get_allocated_width(), icon_only + ExtendedFloatingButton::kGap + label_width);
  // GtkButton receives its input on a window separate from the one it draws on, so the pointer's
  // cursor has to be looked up on that event window.
  EXPECT_NE(gdk_window_get_cursor(gtk_button_get_event_window(add.gobj())), nullptr);
}

TEST_F(WidgetsTest, IconOnlyButtonsCarryTheirNameAsTooltipAndAccessibleName) {
  Gtk::Box frame(Gtk::ORIENTATION_HORIZONTAL);
  IconButton about(0xE8FD, "About");
  FloatingButton add(0xE145, "Add");
  ExtendedFloatingButton addBusiness(0xE145, "Add Business");
  addBusiness.set_label_shown(false);
  frame.pack_start(about, Gtk::PACK_SHRINK);
  frame.pack_start(add, Gtk::PACK_SHRINK);
  frame.pack_start(addBusiness, Gtk::PACK_SHRINK);
  show(frame);
  // The first entry spells out the pair type, and the braced entries after it are converted to the
  // same type.
  for (auto [button, name] : {std::pair<Gtk::Widget*, const char*>{&about, "About"},
                              {&add, "Add"},
                              {&addBusiness, "Add Business"}}) {
    EXPECT_EQ(button->get_tooltip_text(), name);
    EXPECT_EQ(button->get_accessible()->get_name(), name);
    // The tooltip is not offered as a description too: it would be read twice.
    EXPECT_EQ(button->get_accessible()->get_description(), "") << name;
  }
  EXPECT_EQ(add.get_allocated_width(), 56);
  EXPECT_EQ(add.get_allocated_height(), 56);
}

// Tells whether the text holds a character from U+E000 to U+F8FF, Unicode's private use area,
// where the icon codes of these tests lie (0xE145, for one). A screen reader has no word for such
// a character. The text is walked by UTF-8 character, not by byte, and null counts as having none.
bool has_private_use_character(const char* text) {
  if (text == nullptr)
    return false;
  for (const char* c = text; *c != '\0'; c = g_utf8_next_char(c)) {
    const gunichar character = g_utf8_get_char(c);
    if (character >= 0xE000 && character <= 0xF8FF)
      return true;
  }
  return false;
}

// Every object under `object` that assistive technologies present (all but
// redundant ones) with its name, one per line.
void collect_names(AtkObject* object, std::string& names) {
  // A redundant object is left out by itself only: the walk below still goes into its children.
  if (atk_object_get_role(object) != ATK_ROLE_REDUNDANT_OBJECT) {
    const char* name = atk_object_get_name(object);
    EXPECT_FALSE(has_private_use_character(name)) << atk_role_get_name(atk_object_get_role(object));
    if (name != nullptr && *name != '\0')
      names += std::string(name) + "\n";
  }
  for (int i = 0; i < atk_object_get_n_accessible_children(object); ++i) {
    // The child comes with a reference of its own, which is given back once its subtree has been
    // read.
    AtkObject* child = atk_object_ref_accessible_child(object, i);
    collect_names(child, names);
    g_object_unref(child);
  }
}

TEST_F(WidgetsTest, ControlsAreNamedByMeaningAndIconGlyphsAreHiddenFromAssistiveTechnologies) {
  const std::vector<NavigationDestination> destinations = {{0xE0AF, 0xE0AF, "Businesses"},
                                                           {0xE8F9, 0xE8F9, "Job Listings"}};
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL);
  NavigationRail rail(destinations);
  NavigationBar bar(destinations);
  IconButton about(0xE8FD, "About");
  ExtendedFloatingButton add(0xE145, "Add Business");
  Gtk::Box header(Gtk::ORIENTATION_HORIZONTAL);
  Icon section_icon(0xE56C);
  Gtk::Label section_title("Food");
  header.pack_start(section_icon, Gtk::PACK_SHRINK);
  header.pack_start(section_title, Gtk::PACK_SHRINK);
  for (Gtk::Widget* widget :
       std::initializer_list<Gtk::Widget*>{&rail, &bar, &about, &add, &header})
    frame.pack_start(*widget, Gtk::PACK_SHRINK);
  show(frame);

  for (auto* strip : {&rail.destinations(), &bar.destinations()}) {
    EXPECT_EQ(strip->button(0).get_accessible()->get_name(), "Businesses");
    EXPECT_EQ(strip->button(1).get_accessible()->get_name(), "Job Listings");
  }
  // This role is what makes collect_names(), and assistive technologies with it, pass over the
  // icon.
  EXPECT_EQ(section_icon.get_accessible()->get_role(), Atk::ROLE_REDUNDANT_OBJECT);
  std::string names;
  collect_names(frame.get_accessible()->gobj(), names);
  // Finding the section title proves that the walk got down to the labels, so the glyph checks
  // made on the way did look at real content.
  EXPECT_NE(names.find("Food\n"), std::string::npos) << names;
}

// The warnings and criticals GLib logs while it lives: GTK reports a misuse
// that way and goes on.
class LoggedComplaints {
 public:
  // GLib keeps the address of text_, so the object must stay where it is and cannot be copied. The
  // destructor puts GLib's own default handler back, not one set earlier, so use one of these at a
  // time.
  LoggedComplaints() { g_log_set_default_handler(&LoggedComplaints::keep, &text_); }
  ~LoggedComplaints() { g_log_set_default_handler(g_log_default_handler, nullptr); }
  LoggedComplaints(const LoggedComplaints&) = delete;
  LoggedComplaints& operator=(const LoggedComplaints&) = delete;

  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  // Static, because GLib calls it as a plain function and passes the string as user data. Warnings
  // and criticals are kept as "domain: message" lines and go no further; other levels are logged
  // as usual. A message may come without a domain, which is then left empty.
  static void keep(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer text) {
    if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0)
      *static_cast<std::string*>(text) += std::string(domain ? domain : "") + ": " + message + "\n";
    else
      g_log_default_handler(domain, level, message, nullptr);
  }

  std::string text_;
};

// GTK hands over a new list of the children, of which only the list itself is freed; the children
// still belong to the container.
std::size_t child_count(Gtk::Container& container) {
  GList* children = gtk_container_get_children(container.gobj());
  const std::size_t count = g_list_length(children);
  g_list_free(children);
  return count;
}

TEST_F(WidgetsTest, IconsAndTextBlocksLeaveTheirParentWhenTheyGo) {
  // Both are widgets of a type of their own. Each leaves the widget holding
  // it when it goes, whether that is a button of ours with the icon as a
  // member (the icon goes first) or a box it was packed in, and GTK has
  // nothing to complain of.
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL);
  // Held by unique_ptr so that the test picks the moment each widget goes, while its parent is
  // still alive.
  auto about = std::make_unique<IconButton>(0xE8FD, "About");
  auto add = std::make_unique<FloatingButton>(0xE145, "Add");
  auto addBusiness = std::make_unique<ExtendedFloatingButton>(0xE145, "Add Business");
  struct Row : Gtk::Box {};
  Row row;
  auto icon = std::make_unique<Icon>(0xE56C);
  auto text = std::make_unique<TextBlock>();
  text->set_text("Food");
  row.pack_start(*icon, Gtk::PACK_SHRINK);
  row.pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  for (Gtk::Widget* widget :
       std::initializer_list<Gtk::Widget*>{about.get(), add.get(), addBusiness.get(), &row})
    frame.pack_start(*widget, Gtk::PACK_SHRINK);
  show(frame);

  // Starts after the layout, so what it collects comes from the removals alone.
  const LoggedComplaints complaints;
  about.reset();
  add.reset();
  addBusiness.reset();
  // Of the four children packed, the three buttons have taken themselves out and the row is left.
  EXPECT_EQ(child_count(frame), 1U);
  icon.reset();
  text.reset();
  EXPECT_EQ(child_count(row), 0U);
  // A complaint may also come later, when the loop next lays out the window, so a frame runs
  // before the text is checked.
  pump();
  EXPECT_EQ(complaints.text(), "");
}

TEST_F(WidgetsTest, AWaitForTheNextFrameThatOutlivesItsWindowEndsQuietly) {
  // The window's frame clock drops every handler when the window goes, the
  // wait's own included, though the wait still holds the clock.
  Gtk::Label label("Food");
  show(label);
  bool called = false;
  {
    // The inner scope ends the wait before the last pump(), so the loop then runs with the wait
    // fully gone.
    AfterNextFrame wait;
    wait.schedule(label, [&] { called = true; });
    const LoggedComplaints complaints;
    // Destroys the window while the callback is still pending. TearDown() resets the pointer
    // again, which does nothing on an empty one.
    window_.reset();
    // By now the handler is already disconnected, and disconnecting it a second time would make
    // GLib complain; the check below would catch that.
    wait.cancel();
    EXPECT_EQ(complaints.text(), "");
  }
  pump();
  EXPECT_FALSE(called);
}

TEST_F(WidgetsTest, TextBlockWrapsCutsAndMeasuresAsAWrappingLabelInItsCssFont) {
  // A label set up the same way is the yardstick: same height at the same
  // width, same lines and ellipsis, and again after the text changes. Both
  // are measured the moment they join a window on screen, as a list measures
  // the items it binds while it lays out: in the class's font already.
  const std::string sentence = "Seasonal bistro by the harbor with a small wine list";
  const std::string paragraph = sentence + ", " + sentence + ", " + sentence + " and brunch.";
  struct Case {
    std::string text;
    int max_lines;
    std::string next_text;
  };
  // The cases cover short text growing, long text shrinking, cuts at two and at five lines, and an
  // empty text that is filled later. A limit of 0 stands for no limit.
  const std::vector<Case> cases = {{"Oak Works", 0, paragraph},
                                   {paragraph, 0, "Oak Works"},
                                   {paragraph, 2, sentence},
                                   {paragraph, 5, paragraph + " " + paragraph},
                                   {"", 2, sentence}};
  constexpr int kWidth = 300;
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL);
  // The frame is shown while empty, so that each pair added below joins a window already on
  // screen.
  show(frame, kWidth, 800);
  std::vector<std::unique_ptr<TextBlock>> blocks;
  std::vector<std::unique_ptr<Gtk::Label>> labels;
  for (const Case& c : cases) {
    blocks.push_back(std::make_unique<TextBlock>(c.max_lines));
    blocks.back()->set_text(c.text);
    labels.push_back(std::make_unique<Gtk::Label>(c.text));
    Gtk::Label& label = *labels.back();
    label.set_xalign(0);
    label.set_line_wrap(true);
    label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // The block's 0 becomes the label's -1, GTK's value for no limit. GtkLabel heeds a line count
    // only when it both wraps and ellipsizes, so the ellipsis is switched along with the limit.
    label.set_lines(c.max_lines > 0 ? c.max_lines : -1);
    label.set_ellipsize(c.max_lines > 0 ? Pango::ELLIPSIZE_END : Pango::ELLIPSIZE_NONE);
    std::array<int, 2> heights{};
    int i = 0;
    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{blocks.back().get(), &label}) {
      widget->get_style_context()->add_class("message-panel-text");
      frame.pack_start(*widget, Gtk::PACK_SHRINK);
      // Needed because show_all() ran before these widgets were packed.
      widget->show();
      int minimum = 0;
      // Asks for the natural height straight away, without a pump() in between: the block's goes
      // to heights[0] and the label's to heights[1].
      widget->get_preferred_height_for_width(kWidth, minimum, heights[i++]);
    }
    EXPECT_EQ(heights[0], heights[1]) << "measured on joining: " << c.text;
  }
  pump();

  auto expect_as_label = [&](std::size_t i, const std::string& when) {
    TextBlock& block = *blocks[i];
    Gtk::Label& label = *labels[i];
    const std::string at = when + " case " + std::to_string(i);
    EXPECT_EQ(block.get_allocated_width(), kWidth) << at;
    EXPECT_EQ(block.get_allocated_height(), label.get_allocated_height()) << at;
    // For an empty text only the size, name and role are compared, not the layouts.
    if (!block.get_text().empty()) {
      EXPECT_EQ(block.get_layout()->get_line_count(), label.get_layout()->get_line_count()) << at;
      EXPECT_EQ(block.get_layout()->is_ellipsized(), label.get_layout()->is_ellipsized()) << at;
    }
    EXPECT_EQ(block.get_accessible()->get_name(), block.get_text()) << at;
    EXPECT_EQ(block.get_accessible()->get_role(), Atk::ROLE_LABEL) << at;
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    expect_as_label(i, "shown");
  EXPECT_GT(blocks[1]->get_allocated_height(), blocks[0]->get_allocated_height());
  // Blocks 1 and 2 hold the same paragraph, so the limit of two lines alone makes the difference
  // between cut and whole.
  EXPECT_TRUE(blocks[2]->get_layout()->is_ellipsized());
  EXPECT_FALSE(blocks[1]->get_layout()->is_ellipsized());

  // The text changes but the limit stays. Case 2 goes from three sentences to one, for instance,
  // still with at most two lines.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    blocks[i]->set_text(cases[i].next_text);
    labels[i]->set_text(cases[i].next_text);
  }
  pump();
  for (std::size_t i = 0; i < cases.size(); ++i)
    expect_as_label(i, "rebound");

  // Another font by another class.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (Gtk::Widget* widget :
         std::initializer_list<Gtk::Widget*>{blocks[i].get(), labels[i].get()}) {
      widget->get_style_context()->remove_class("message-panel-text");
      widget->get_style_context()->add_class("fab-label");
    }
  }
  pump();
  for (std::size_t i = 0; i < cases.size(); ++i)
    expect_as_label(i, "restyled");
}

TEST_F(WidgetsTest, TextBlocksTakeUpLayoutsGivenBackInTheirOwnFontOnly) {
  // Room for two layouts, shared by the three blocks.
  auto pool = std::make_shared<TextLayoutPool>(2);
  TextBlock first(2, pool);
  TextBlock second(2, pool);
  TextBlock smaller(2, pool);  // another font, by its class
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL);
  for (auto [block, text, css_class] : {std::tuple{&first, "Oak Works", "message-panel-text"},
                                        std::tuple{&second, "Pine Hall", "message-panel-text"},
                                        std::tuple{&smaller, "Cedar Row", "fab-label"}}) {
    block->set_text(text);
    block->get_style_context()->add_class(css_class);
    frame.pack_start(*block, Gtk::PACK_SHRINK);
  }
  show(frame, 300, 400);
  // The reference held here keeps the layout alive, so the comparison below cannot succeed by a
  // new layout landing at the same address.
  const auto oak_works = first.get_layout();

  // The order matters: the first block has to drop "Oak Works", which puts its layout in the pool,
  // before the second asks for that text.
  first.set_text("Elm Street");
  second.set_text("Oak Works");
  // The shaped layout itself, with its text, not a new one.
  EXPECT_EQ(second.get_layout(), oak_works);
  EXPECT_EQ(second.get_layout()->get_text(), "Oak Works");
  // "Pine Hall" was laid out in the larger font: the smaller block makes its own.
  smaller.set_text("Pine Hall");
  // A layout takes its font from its Pango context, so the block's own context shows that the
  // layout was not taken over from a block in another font.
  EXPECT_EQ(smaller.get_layout()->get_context(), smaller.get_pango_context());
  pump();
  EXPECT_LT(smaller.get_allocated_height(), second.get_allocated_height());

  // Two kept at most: the one given back longest ago goes first. (Only
  // texts laid out are kept: each is shown before the next.)
  for (const char* text : {"One", "Two", "Three"}) {
    // Each new text gives back the one before it: "One" returns "Elm Street", "Two" returns "One"
    // and "Three" returns "Two". With room for two, "One" and "Two" remain, while "Three" is still
    // in use by the block.
    first.set_text(text);
    pump();
  }
  EXPECT_EQ(pool->size(), 2U);
  EXPECT_FALSE(pool->take("Elm Street"));
  EXPECT_TRUE(pool->take("Two"));
}

// What a screen reader's review commands read: the text by characters, words,
// sentences and the lines as laid out, and where each character is drawn.
TEST_F(WidgetsTest, TextBlockOffersTheTextInterfaceAsALabelDoes) {
  // The é takes two bytes in UTF-8, so a mix-up of byte and character offsets shows in every check
  // after it. Glib::ustring::size() counts characters, as ATK does.
  const Glib::ustring text = "Oak Works builds boats. Café open daily, from seven to late.";
  TextBlock block;
  block.set_text("first");
  block.set_text(text);
  // Binding texts makes no accessible: GTK makes it when one is asked for.
  EXPECT_EQ(g_object_get_data(G_OBJECT(block.gobj()), "gtk-accessible-object"), nullptr);
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL);
  frame.pack_start(block, Gtk::PACK_SHRINK);
  show(frame, 150, 400);
  // The narrow width of 150 forces several lines, without which the reading by lines further down
  // would prove little.
  ASSERT_GT(block.get_layout()->get_line_count(), 2);

  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(block.gobj()));
  ASSERT_TRUE(ATK_IS_TEXT(accessible));
  AtkText* atk_text = ATK_TEXT(accessible);
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_LABEL);
  EXPECT_STREQ(atk_object_get_name(accessible), text.c_str());
  EXPECT_EQ(atk_text_get_character_count(atk_text), static_cast<int>(text.size()));
  EXPECT_EQ(atk_text_get_character_at_offset(atk_text, 27), gunichar(0xE9));  // é
  EXPECT_EQ(atk_text_get_caret_offset(atk_text), 0);
  // ATK returns strings the caller must free: this copies one and frees it. Null becomes "(null)",
  // so that a missing answer is not mistaken for an empty text.
  const auto owned = [](gchar* chars) {
    std::string result = chars ? chars : "(null)";
    g_free(chars);
    return result;
  };
  EXPECT_EQ(owned(atk_text_get_text(atk_text, 0, -1)), text.raw());
  // The end offset is exclusive: C is at 24 and é at 27, so 28 takes in the whole word.
  EXPECT_EQ(owned(atk_text_get_text(atk_text, 24, 28)), "Café");

  // The older call by boundary, which the accessibility bus still makes
  // (ATK deprecates its wrapper, not the interface's member).
  const auto text_at = [atk_text](int offset, AtkTextBoundary boundary, gint* start, gint* end) {
    return ATK_TEXT_GET_IFACE(atk_text)->get_text_at_offset(atk_text, offset, boundary, start, end);
  };
  struct Case {
    int offset;
    AtkTextBoundary boundary;
    const char* expected;
  };
  const Case cases[] = {
      {0, ATK_TEXT_BOUNDARY_CHAR, "O"},
      {27, ATK_TEXT_BOUNDARY_CHAR, "é"},
      {6, ATK_TEXT_BOUNDARY_WORD_START, "Works "},
      {24, ATK_TEXT_BOUNDARY_WORD_START, "Café "},
      {5, ATK_TEXT_BOUNDARY_WORD_END, " Works"},
      {3, ATK_TEXT_BOUNDARY_SENTENCE_START, "Oak Works builds boats. "},
      {30, ATK_TEXT_BOUNDARY_SENTENCE_START, "Café open daily, from seven to late."},
  };
  // With a start boundary the piece runs up to the next start, so it ends with the space ("Works
  // "); with an end boundary it runs from the previous end, so it begins with it (" Works").
  for (const Case& c : cases) {
    gint start = -1;
    gint end = -1;
    EXPECT_EQ(owned(text_at(c.offset, c.boundary, &start, &end)), c.expected)
        << c.offset << " " << c.boundary;
    // Reading the reported range again must give the same text, which checks start and end without
    // listing them for each case.
    EXPECT_EQ(owned(atk_text_get_text(atk_text, start, end)), c.expected);
  }
  gint start = -1;
  gint end = -1;
  EXPECT_EQ(
      owned(atk_text_get_string_at_offset(atk_text, 26, ATK_TEXT_GRANULARITY_WORD, &start, &end)),
      "Café ");

  // Lines as Pango laid them out, each read whole from any of its offsets.
  PangoLayout* layout = block.get_layout()->gobj();
  std::string lines_read;
  for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next) {
    // Pango counts the start of a line in bytes and ATK counts in characters. Past the é the two
    // differ by one: byte 29 is character 28.
    const int first = static_cast<int>(g_utf8_pointer_to_offset(
        text.c_str(), text.c_str() + static_cast<PangoLayoutLine*>(line->data)->start_index));
    // Asks from the second character of the line, so the answer has to find its way back to the
    // start.
    lines_read += owned(text_at(first + 1, ATK_TEXT_BOUNDARY_LINE_START, &start, &end));
    EXPECT_EQ(start, first);
  }
  // Joined together the lines give the text again, so no character was left out or read twice, the
  // spaces at the breaks included.
  EXPECT_EQ(lines_read, text.raw());

  // A character's box on screen leads back to that character.
  for (int offset : {0, 10, 27, static_cast<int>(text.size()) - 1}) {
    gint x = 0;
    gint y = 0;
    gint width = 0;
    gint height = 0;
    atk_text_get_character_extents(atk_text, offset, &x, &y, &width, &height, ATK_XY_WINDOW);
    EXPECT_GT(width, 0) << offset;
    EXPECT_GT(height, 0) << offset;
    // The point lies a quarter into the box, nearer to this character's leading edge than to the
    // next character, so rounding to the nearest edge would still give the same offset.
    EXPECT_EQ(atk_text_get_offset_at_point(atk_text, x + width / 4, y + height / 2, ATK_XY_WINDOW),
              offset);
  }

  // Once an assistive technology listens, a new text is announced.
  std::vector<std::string> changes;
  // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast; the
  // log arrives as the signal's user data.
  const auto record = +[](AtkObject*, gint position, gint length, std::vector<std::string>* log) {
    log->push_back(std::to_string(position) + "+" + std::to_string(length));
  };
  g_signal_connect(accessible, "text-changed::insert", G_CALLBACK(record), &changes);
  block.set_text("Pine Hall");
  // One insertion at position 0 with the nine characters of "Pine Hall": the text is announced as
  // replaced whole.
  EXPECT_EQ(changes, std::vector<std::string>{"0+9"});
  EXPECT_STREQ(atk_object_get_name(accessible), "Pine Hall");
}

TEST_F(WidgetsTest, MessagePanelCentresTheMessageAboveAFilledRetry) {
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL);
  MessagePanel panel("Error 500! Please try again later!");
  frame.pack_start(panel);
  int retries = 0;
  panel.signal_retry().connect([&] { ++retries; });
  show(frame, 600, 400);

  const auto button = window_rect(panel.retry_button());
  EXPECT_EQ(panel.retry_button().get_label(), "Retry");
  // Half of the window's 600 by 400 is 300 and 200; the tolerance of 1 allows for halves lost in
  // integer division.
  EXPECT_NEAR(button.get_x() + button.get_width() / 2, 300, 1);
  EXPECT_NEAR(window_rect(panel).get_y() + panel.get_allocated_height() / 2, 200, 1);
  expect_colour(background_of(panel.retry_button()), "#6750a4");
  click(panel.retry_button());
  EXPECT_EQ(retries, 1);
}

}  // namespace
}  // namespace kivo::runtime::test
