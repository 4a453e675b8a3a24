#include "runtime/toolkit/sectioned_list.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/lists/sticky_header_cases.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::runtime {
namespace {

std::string label_of(ItemPosition position) {
  return std::to_string(position.section) + ":" + std::to_string(position.index);
}

// A top bar 190 high at the top of the list that may shrink to 140.
class TopBar : public Gtk::Label {
 public:
  TopBar() : Gtk::Label("top bar") {}

 protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    minimum = 140;
    natural = 190;
  }
  void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_height_vfunc(minimum, natural);
  }
};

// An item: its position as text, and a button of its own.
class Item : public Gtk::Box {
 public:
  Item() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    pack_start(text);
    pack_start(button);
    button.set_label("open");
    show_all_children();
  }
  Gtk::Label text;
  Gtk::Button button;
};

class SectionedListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.set_default_size(1280, 800);
    window.add(list);
    list.set_item_builder([] { return Gtk::make_managed<Item>(); },
                          [this](Gtk::Widget& widget, ItemPosition position) {
                            static_cast<Item&>(widget).text.set_text(label_of(position));
                            ++binds;
                          });
    list.set_header_builder(
        [] { return Gtk::make_managed<Gtk::Label>(); },
        [](Gtk::Widget& widget, int section) {
          static_cast<Gtk::Label&>(widget).set_text("section " + std::to_string(section));
        });
    list.set_top_widget(&top);
    list.set_pinned_height(140);
    list.signal_item_activated().connect(
        [this](ItemPosition position) { activated.push_back(position); });
    window.show_all();
  }

  // Allocation of the slot around an item or header, in list coordinates.
  static Gtk::Allocation slot_of(Gtk::Widget* widget) {
    EXPECT_NE(widget, nullptr);
    return widget ? widget->get_parent()->get_allocation() : Gtk::Allocation();
  }

  void scroll_to(double offset) {
    list.set_scroll_offset(offset);
    test::pump();
  }

  Gtk::Window window;
  SectionedList list;
  TopBar top;
  int binds = 0;
  std::vector<ItemPosition> activated;
};

TEST_F(SectionedListTest, TenThousandItemsCostAScreenful) {
  list.set_sections({10000});
  ASSERT_TRUE(test::pump());
  // 1280 wide: 4 columns of 250 high tiles; below the top bar three rows are
  // in view, and the row below them is bound ahead of time.
  const int first_screen = list.created_item_count();
  EXPECT_GT(first_screen, 0);
  EXPECT_LE(first_screen, 4 * 4);

  // Scrolling through half the list recycles the same widgets: at most four
  // rows in view and two rows above and two below them, bound ahead.
  const double bottom = list.get_vadjustment()->get_upper() - 800;
  for (double offset = 0; offset < bottom / 2; offset += 7919)
    scroll_to(offset);
  scroll_to(bottom);
  EXPECT_LE(list.created_item_count(), 4 * 8);

  // What is bound now is exactly the last rows, each showing its own index.
  auto* last = static_cast<Item*>(list.item_widget({0, 9999}));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->text.get_text(), "0:9999");
  EXPECT_EQ(list.item_widget({0, 0}), nullptr);
  for (int index = 9996; index < 10000; ++index) {
    auto* item = static_cast<Item*>(list.item_widget({0, index}));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text.get_text(), label_of({0, index}));
  }
}

TEST_F(SectionedListTest, HeadersStickBelowTheTopBarUntilPushedOut) {
  list.set_sections({16, 16});
  ASSERT_TRUE(test::pump());
  const ListGeometry& geometry = list.geometry();
  ASSERT_DOUBLE_EQ(geometry.top_extent(), 190);
  for (const test::StickyHeaderCase& c : test::sticky_header_cases(geometry.section_top(1))) {
    scroll_to(c.offset);
    EXPECT_EQ(top.get_parent()->get_allocation().get_height(), c.top_bar_height)
        << "offset " << c.offset;
    EXPECT_EQ(slot_of(list.header_widget(0)).get_y(), c.header_y) << "offset " << c.offset;
  }

  // At the top, the header sits above its section's first tile, never over it.
  scroll_to(0);
  const Gtk::Allocation header = slot_of(list.header_widget(0));
  EXPECT_GE(slot_of(list.item_widget({0, 0})).get_y(), header.get_y() + header.get_height());
  // Its band spans the full width.
  EXPECT_EQ(header.get_width(), list.get_allocated_width());
}

TEST_F(SectionedListTest, TopBarAndHeadersStayAboveItems) {
  list.set_sections({40, 40});
  ASSERT_TRUE(test::pump());
  // Scroll so that items are created after the headers and the top bar.
  scroll_to(3000);
  scroll_to(6000);
  Gtk::Widget* header = list.header_widget(1);
  ASSERT_NE(header, nullptr);
  Gtk::Widget* item = nullptr;
  for (int index = 0; index < 40 && !item; ++index)
    item = list.item_widget({1, index});
  ASSERT_NE(item, nullptr);

  // Sibling windows are listed topmost first.
  GList* children =
      gdk_window_peek_children(header->get_parent()->get_parent()->get_window()->gobj());
  const auto rank = [&](Gtk::Widget& widget) {
    return g_list_index(children, widget.get_window()->gobj());
  };
  EXPECT_LT(rank(*top.get_parent()), rank(*header->get_parent()));
  EXPECT_LT(rank(*header->get_parent()), rank(*item->get_parent()));
}

TEST_F(SectionedListTest, EnterAndClickActivateTheItem) {
  list.set_sections({3, 30});
  ASSERT_TRUE(test::pump());
  ASSERT_TRUE(list.focus_item({1, 2}));
  test::pump();
  test::press_key(window, GDK_KEY_Return);
  test::press_key(window, GDK_KEY_KP_Enter);
  ASSERT_EQ(activated.size(), 2u);
  EXPECT_EQ(activated[0], (ItemPosition{1, 2}));

  // Enter on the item's own button presses the button, not the item.
  auto* item = static_cast<Item*>(list.item_widget({1, 2}));
  int pressed = 0;
  item->button.signal_clicked().connect([&] { ++pressed; });
  item->button.grab_focus();
  test::press_key(window, GDK_KEY_Return);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(activated.size(), 2u);

  // A click beside the button activates the item; on the button it does not.
  test::click_at(item->text, 5, 5);
  ASSERT_EQ(activated.size(), 3u);
  EXPECT_EQ(activated[2], (ItemPosition{1, 2}));
  test::click_at(item->button, 5, 5);
  EXPECT_EQ(pressed, 2);
  EXPECT_EQ(activated.size(), 3u);

  // A click on a pinned header or on the top bar reaches no item under it.
  scroll_to(500);
  Gtk::Widget* header = list.header_widget(1);
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(slot_of(header).get_y(), 140);
  test::click_at(*header, 300, 20);
  test::click_at(top, 300, 100);
  EXPECT_EQ(activated.size(), 3u);
}

TEST_F(SectionedListTest, ArrowsAndTabMoveFocusAndScrollIntoView) {
  list.set_sections({3, 300});
  ASSERT_TRUE(test::pump());
  ASSERT_TRUE(list.focus_item({0, 0}));
  test::pump();
  const auto focused_position = [&]() -> std::optional<ItemPosition> {
    for (int section = 0; section < 2; ++section)
      for (int index = 0; index < 300; ++index)
        if (Gtk::Widget* widget = list.item_widget({section, index});
            widget && widget->get_parent()->has_focus())
          return ItemPosition{section, index};
    return std::nullopt;
  };

  struct Step {
    guint key;
    GdkModifierType state;
    ItemPosition expected;
  };
  const Step steps[] = {
      {GDK_KEY_Right, GdkModifierType(0), {0, 1}},
      {GDK_KEY_Down, GdkModifierType(0), {1, 1}},  // into the next section, same column
      {GDK_KEY_Down, GdkModifierType(0), {1, 5}},  // 4 columns
      {GDK_KEY_Left, GdkModifierType(0), {1, 4}},
      {GDK_KEY_Up, GdkModifierType(0), {1, 0}},
      {GDK_KEY_Up, GdkModifierType(0), {0, 0}},
  };
  for (const Step& step : steps) {
    test::press_key(window, step.key, step.state);
    test::pump();
    EXPECT_EQ(focused_position(), step.expected) << "key " << step.key;
  }

  // Tab goes into the item's button; Shift+Tab back to the item.
  test::press_key(window, GDK_KEY_Tab);
  EXPECT_TRUE(static_cast<Item*>(list.item_widget({0, 0}))->button.has_focus());
  test::press_key(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(focused_position(), (ItemPosition{0, 0}));

  // Focus far down scrolls there; the focused item keeps its widget while the
  // list is scrolled away from it.
  ASSERT_TRUE(list.focus_item({1, 250}));
  test::pump();
  const Gtk::Allocation slot = slot_of(list.item_widget({1, 250}));
  EXPECT_GE(slot.get_y(), 140 + 55);
  EXPECT_LE(slot.get_y() + slot.get_height(), list.get_allocated_height());
  scroll_to(0);
  ASSERT_NE(list.item_widget({1, 250}), nullptr);
  EXPECT_TRUE(list.item_widget({1, 250})->get_parent()->has_focus());
  test::press_key(window, GDK_KEY_Right);
  test::pump();
  EXPECT_EQ(focused_position(), (ItemPosition{1, 251}));
  EXPECT_GT(list.scroll_offset(), 0);
}

TEST_F(SectionedListTest, PageKeysHomeAndEndMoveFocusAndScrollIntoView) {
  list.set_sections({3, 300});
  ASSERT_TRUE(test::pump());
  ASSERT_TRUE(list.focus_item({1, 0}));
  test::pump();
  struct Step {
    guint key;
    ItemPosition expected;
  };
  // Rows of 250 and a gap of 4: two rows fit in the 605 pixels below the
  // pinned top bar and a header, so a page is two rows, in the same column.
  const Step steps[] = {
      {GDK_KEY_Page_Down, {1, 8}}, {GDK_KEY_Page_Down, {1, 16}}, {GDK_KEY_Page_Up, {1, 8}},
      {GDK_KEY_End, {1, 299}},     {GDK_KEY_End, {1, 299}},      {GDK_KEY_Page_Down, {1, 299}},
      {GDK_KEY_Home, {0, 0}},      {GDK_KEY_Page_Up, {0, 0}},    {GDK_KEY_KP_Page_Down, {1, 4}},
  };
  for (const Step& step : steps) {
    test::press_key(window, step.key);
    test::pump();
    Gtk::Widget* item = list.item_widget(step.expected);
    ASSERT_NE(item, nullptr) << "key " << step.key;
    EXPECT_TRUE(item->get_parent()->has_focus()) << "key " << step.key;
    const Gtk::Allocation slot = slot_of(item);
    EXPECT_GE(slot.get_y(), 140) << "key " << step.key;
    EXPECT_LE(slot.get_y() + slot.get_height(), list.get_allocated_height()) << "key " << step.key;
  }
}

// The list is one stop of the Tab order: Tab leaves it after the focused
// entry's own buttons, and coming back finds the entry that had the focus.
TEST_F(SectionedListTest, TabLeavesTheListAndReturnsToItsEntry) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Button before("before");
  Gtk::Button after("after");
  window.remove();
  box.pack_start(before, Gtk::PACK_SHRINK);
  box.pack_start(list, Gtk::PACK_EXPAND_WIDGET);
  box.pack_start(after, Gtk::PACK_SHRINK);
  window.add(box);
  window.show_all();
  list.set_sections({3, 300});
  ASSERT_TRUE(test::pump());
  ASSERT_TRUE(list.focus_item({1, 6}));
  test::pump();

  test::press_key(window, GDK_KEY_Tab);
  EXPECT_TRUE(static_cast<Item*>(list.item_widget({1, 6}))->button.has_focus());
  test::press_key(window, GDK_KEY_Tab);
  EXPECT_TRUE(after.has_focus());
  test::press_key(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(static_cast<Item*>(list.item_widget({1, 6}))->button.has_focus());
  test::press_key(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(list.item_widget({1, 6})->get_parent()->has_focus());
  test::press_key(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(before.has_focus());
  test::press_key(window, GDK_KEY_Tab);
  test::pump();
  EXPECT_TRUE(list.item_widget({1, 6})->get_parent()->has_focus());
  window.remove();
  box.remove(list);
  window.add(list);
}

// Widgets of a new factory (tiles in place of rows) keep the focus on its entry.
TEST_F(SectionedListTest, ANewLayoutKeepsTheFocusedEntry) {
  list.set_sections({3, 300});
  ASSERT_TRUE(test::pump());
  ASSERT_TRUE(list.focus_item({1, 6}));
  test::pump();
  list.set_item_builder([] { return Gtk::make_managed<Item>(); },
                        [](Gtk::Widget& widget, ItemPosition position) {
                          static_cast<Item&>(widget).text.set_text(label_of(position));
                        });
  list.set_rows(60);
  test::pump();
  Gtk::Widget* item = list.item_widget({1, 6});
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->get_parent()->is_focus());
}

TEST_F(SectionedListTest, NewDataRebindsWhatIsInView) {
  list.set_sections({20});
  ASSERT_TRUE(test::pump());
  list.set_item_builder([] { return Gtk::make_managed<Item>(); },
                        [](Gtk::Widget& widget, ItemPosition position) {
                          static_cast<Item&>(widget).text.set_text("new " + label_of(position));
                        });
  list.set_sections({2});
  ASSERT_TRUE(test::pump());
  EXPECT_EQ(static_cast<Item*>(list.item_widget({0, 1}))->text.get_text(), "new 0:1");
  EXPECT_EQ(list.item_widget({0, 2}), nullptr);
  EXPECT_EQ(list.created_item_count(), 2);
}

TEST_F(SectionedListTest, MeasuredRowsKeepTheViewStillWhileScrollingUp) {
  // Rows of one to three lines, measured as they scroll in.
  list.set_item_builder([] { return Gtk::make_managed<Gtk::Label>(); },
                        [](Gtk::Widget& widget, ItemPosition position) {
                          std::string text = label_of(position);
                          for (int line = 0; line < position.index % 3; ++line)
                            text += "\nmore";
                          static_cast<Gtk::Label&>(widget).set_text(text);
                        });
  list.set_rows(0);
  list.set_sections({1000});
  ASSERT_TRUE(test::pump());
  // Allocated heights are the measured ones, rows follow without gaps.
  const Gtk::Allocation first = slot_of(list.item_widget({0, 0}));
  const Gtk::Allocation second = slot_of(list.item_widget({0, 1}));
  const Gtk::Allocation third = slot_of(list.item_widget({0, 2}));
  EXPECT_EQ(second.get_y(), first.get_y() + first.get_height());
  EXPECT_EQ(third.get_y(), second.get_y() + second.get_height());
  EXPECT_GT(third.get_height(), first.get_height());

  // Jump far down (rows there are estimates), then scroll up step by step:
  // rows measured as they come in above must not move the rows on screen.
  scroll_to(list.get_vadjustment()->get_upper() / 2);
  for (int step = 0; step < 5; ++step) {
    const ItemPosition watched = [&] {
      for (int index = 0; index < 1000; ++index)
        if (list.item_widget({0, index}))
          return ItemPosition{0, index + 3};
      return ItemPosition{0, 0};
    }();
    const int before = slot_of(list.item_widget(watched)).get_y();
    scroll_to(list.scroll_offset() - 120);
    ASSERT_NE(list.item_widget(watched), nullptr);
    EXPECT_EQ(slot_of(list.item_widget(watched)).get_y(), before + 120) << "step " << step;
  }
}

TEST_F(SectionedListTest, EmptyWidgetShowsBelowTheTopBarWithoutSections) {
  Gtk::Label empty("No results found!");
  empty.show();
  list.set_empty_widget(&empty);
  list.set_sections({});
  ASSERT_TRUE(test::pump());
  EXPECT_TRUE(empty.get_mapped());
  EXPECT_EQ(empty.get_allocation().get_y(), 190);
  EXPECT_EQ(empty.get_allocation().get_height(), list.get_allocated_height() - 190);

  list.set_sections({4});
  ASSERT_TRUE(test::pump());
  EXPECT_FALSE(empty.get_mapped());
  list.set_empty_widget(nullptr);
}

TEST_F(SectionedListTest, ReportsEveryScrollOffsetChange) {
  list.set_sections({500});
  ASSERT_TRUE(test::pump());
  std::vector<double> offsets;
  list.signal_scroll_offset_changed().connect([&](double offset) { offsets.push_back(offset); });
  scroll_to(120);
  scroll_to(60.5);
  EXPECT_EQ(offsets, (std::vector<double>{120, 60.5}));
}

// An item that draws a swatch of its own colour, as an image that arrives
// later does, and counts how often it is drawn.
class Swatch : public Gtk::DrawingArea {
 public:
  Swatch() { set_size_request(-1, 40); }
  void set_colour(const Gdk::RGBA& colour) {
    colour_ = colour;
    queue_draw();
  }
  int draws = 0;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    ++draws;
    Gdk::Cairo::set_source_rgba(cr, colour_);
    cr->paint();
    return true;
  }

 private:
  Gdk::RGBA colour_{"#2060c0"};
};

class PictureItem : public Gtk::Box {
 public:
  PictureItem() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    get_style_context()->add_class("picture-item");
    pack_start(text);
    pack_start(swatch);
    pack_start(button);
    button.set_label("open");
    show_all_children();
  }
  Gtk::Label text;
  Swatch swatch;
  Gtk::Button button;
};

// Items keep their drawn picture while they scroll; whatever changes what an
// item shows must still reach the screen.
class ItemPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    css->load_from_data(
        "* { transition: none; }"
        ".picture-item { background-color: #ffffff; color: #000000; }"
        ".picture-item button:hover { background-image: none; background-color: #e02020; }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    window.set_default_size(1280, 800);
    window.add(list);
    list.set_item_builder(
        [] { return Gtk::make_managed<PictureItem>(); },
        [this](Gtk::Widget& widget, ItemPosition position) {
          static_cast<PictureItem&>(widget).text.set_text(prefix + label_of(position));
          binds_in_frames += in_frame ? 1 : 0;
        });
    list.set_grid({.max_tile_width = 400, .tile_height = 250, .gap = 4, .padding = 4});
    list.set_sections({100});
    window.show_all();
    ASSERT_TRUE(test::pump());
  }
  void TearDown() override {
    Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css);
    if (theme)
      Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), theme);
  }

  PictureItem& item(int index) { return *static_cast<PictureItem*>(list.item_widget({0, index})); }

  // The item's slot as the display server shows it, row by row.
  std::vector<std::string> on_screen(int index) {
    Gtk::Widget& slot = *item(index).get_parent();
    int x = 0;
    int y = 0;
    slot.translate_coordinates(window, 0, 0, x, y);
    auto pixbuf = Gdk::Pixbuf::create(window.get_window(), x, y, slot.get_allocated_width(),
                                      slot.get_allocated_height());
    std::vector<std::string> rows;
    for (int row = 0; row < pixbuf->get_height(); ++row)
      rows.emplace_back(
          reinterpret_cast<const char*>(pixbuf->get_pixels() + row * pixbuf->get_rowstride()),
          static_cast<std::size_t>(pixbuf->get_width() * pixbuf->get_n_channels()));
    return rows;
  }

  Glib::RefPtr<Gtk::CssProvider> css = Gtk::CssProvider::create();
  Glib::RefPtr<Gtk::CssProvider> theme;
  Gtk::Window window;
  SectionedList list;
  std::string prefix;
  // Whether the window's frame clock is between before-paint and after-paint.
  bool in_frame = false;
  int binds_in_frames = 0;
};

TEST_F(ItemPictureTest, TheRowThatScrollsInWasBoundBeforeTheFrame) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  const gulong before = g_signal_connect_swapped(
      clock, "before-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &in_frame);
  const gulong after = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = false; }), &in_frame);
  // Each step brings a row of tiles into view, which was bound ahead.
  for (double offset : {254.0, 508.0, 762.0, 508.0, 254.0, 0.0}) {
    ASSERT_TRUE(test::pump());
    list.set_scroll_offset(offset);
    ASSERT_TRUE(test::pump());
    const auto in_view = list.geometry().items_between(offset, offset + 800);
    ASSERT_FALSE(in_view.empty());
    EXPECT_NE(list.item_widget({0, in_view.back().end - 1}), nullptr) << offset;
    EXPECT_NE(list.item_widget({0, in_view.front().first}), nullptr) << offset;
  }
  EXPECT_EQ(binds_in_frames, 0);
  g_signal_handler_disconnect(clock, before);
  g_signal_handler_disconnect(clock, after);
}

TEST_F(ItemPictureTest, ItemsBoundAheadShowNewData) {
  ASSERT_TRUE(test::pump());
  prefix = "new ";
  list.set_sections({100});
  ASSERT_TRUE(test::pump());
  list.set_scroll_offset(508);
  ASSERT_TRUE(test::pump());
  const auto in_view = list.geometry().items_between(508, 508 + 800);
  ASSERT_FALSE(in_view.empty());
  for (int index = in_view.front().first; index < in_view.back().end; ++index)
    EXPECT_EQ(item(index).text.get_text(), "new " + label_of({0, index}));
}

TEST_F(ItemPictureTest, ScrollingDoesNotRedrawTheItemsInView) {
  Swatch& swatch = item(4).swatch;
  const int draws = swatch.draws;
  ASSERT_GT(draws, 0);
  for (double offset : {10.0, 30.0, 100.0, 0.0}) {
    list.set_scroll_offset(offset);
    ASSERT_TRUE(test::pump());
  }
  EXPECT_EQ(swatch.draws, draws);
}

TEST_F(ItemPictureTest, EveryChangeOfAnItemReachesTheScreen) {
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"an image arrives", [&] { item(5).swatch.set_colour(Gdk::RGBA("#20a040")); }},
      {"the pointer is over a button",
       [&] { item(5).button.set_state_flags(Gtk::STATE_FLAG_PRELIGHT); }},
      {"the item is bound to other data",
       [&] {
         prefix = "new ";
         list.set_sections({100});
       }},
      {"the theme changes",
       [&] {
         theme = Gtk::CssProvider::create();
         theme->load_from_data(".picture-item { background-color: #303030; color: #ffffff; }");
         Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), theme,
                                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
       }},
      {"the item takes the focus from the keyboard",
       [&] {
         window.set_focus_visible(true);
         list.focus_item({0, 5});
       }},
      {"the window gets narrower", [&] { window.resize(1000, 800); }},
  };
  for (const Change& change : changes) {
    const std::vector<std::string> before = on_screen(5);
    change.make();
    ASSERT_TRUE(test::pump()) << change.what;
    const std::vector<std::string> after = on_screen(5);
    EXPECT_TRUE(after != before) << change.what;
    // Drawing the whole item anew shows nothing else.
    item(5).get_parent()->queue_draw();
    ASSERT_TRUE(test::pump()) << change.what;
    EXPECT_TRUE(on_screen(5) == after) << change.what;
  }
}

}  // namespace
}  // namespace kivo::runtime
