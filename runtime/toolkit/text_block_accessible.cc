/*
 * Lets assistive technologies read a TextBlock as a label through ATK's text interface. GTK
 * creates the accessible, and its initialize step hands it to the block, which from then on
 * reports text changes through it. The accessible keeps no text of its own: a query looks the
 * block up again through block_of, then reads its current text or Pango layout. ATK counts in
 * characters and Pango in UTF-8 bytes, so layout queries convert offsets on the way in and out.
 * Spans are half-open: the end offset is the first character not included.
 */
#include "runtime/toolkit/text_block_accessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>

#include "runtime/toolkit/text_block.h"

// The parent instance has to stay the first member, because GObject casts between the two types by
// pointer. There are no fields of its own, so nothing here can go stale when the block's text
// changes.
struct KivoTextBlockAccessible {
  GtkWidgetAccessible parent_instance;
};

struct KivoTextBlockAccessibleClass {
  GtkWidgetAccessibleClass parent_class;
};

// Declared ahead because the type macro below names it as the function that fills in the text
// interface.
static void kivo_text_block_accessible_text_init(AtkTextIface* iface);

// Defines the type's get_type function, which registers the type on first use, and the
// parent_class pointer that get_name and initialize below use to chain up.
G_DEFINE_TYPE_WITH_CODE(KivoTextBlockAccessible, kivo_text_block_accessible,
                        GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, kivo_text_block_accessible_text_init))

namespace {

using kivo::runtime::TextBlock;

// Null once the widget is gone while a client still holds the accessible, or when the GObject has
// no TextBlock wrapper; the lookup never creates a wrapper. Callers have to check for null before
// using the block.
TextBlock* block_of(gpointer accessible) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  if (widget == nullptr)
    return nullptr;
  return dynamic_cast<TextBlock*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget)));
}

// Pango's view of the text: one set of attributes per character, and one for
// the end of the text.
struct LogAttrs {
  const PangoLogAttr* attrs = nullptr;
  int count = 0;  // characters + 1
};

// The attributes belong to the layout and are not copied. They stay valid after the temporary
// reference goes because the block keeps the layout, but must not be held across a change of text
// or width.
LogAttrs log_attrs(TextBlock& block) {
  LogAttrs result;
  result.attrs = pango_layout_get_log_attrs_readonly(block.get_layout()->gobj(), &result.count);
  return result;
}

using Boundary = bool (*)(const PangoLogAttr&);

bool word_start(const PangoLogAttr& attr) {
  return attr.is_word_start;
}
bool word_end(const PangoLogAttr& attr) {
  return attr.is_word_end;
}
bool sentence_start(const PangoLogAttr& attr) {
  return attr.is_sentence_start;
}
bool sentence_end(const PangoLogAttr& attr) {
  return attr.is_sentence_end;
}

// The span from the boundary at or before `offset` to the next one after it;
// the text's ends count as boundaries.
void span_between(const LogAttrs& attrs, int offset, Boundary boundary, gint* start, gint* end) {
  // The last index stands for the end of the text, so it is a valid place to stop. In "one two" it
  // is 7: with word starts, offset 1 gives 0 to 4 ("one "), and with word ends 0 to 3 ("one").
  // Empty text has a single entry, which gives 0 to 0.
  const int last = attrs.count - 1;
  int from = std::clamp(offset, 0, last);
  while (from > 0 && !boundary(attrs.attrs[from]))
    --from;
  // The search for the end starts one past the offset, so a boundary exactly at the offset opens
  // the span and does not close it as well.
  int to = std::min(std::max(offset, 0) + 1, last);
  while (to < last && !boundary(attrs.attrs[to]))
    ++to;
  *start = from;
  *end = std::max(from, to);
}

int char_offset(const char* text, int byte_index) {
  return static_cast<int>(g_utf8_pointer_to_offset(text, text + byte_index));
}

// Offsets must lie within the text, since GLib's pointer walk does no bounds check. In "éa",
// offset 1 is byte 2.
int byte_index(const char* text, int offset) {
  return static_cast<int>(g_utf8_offset_to_pointer(text, offset) - text);
}

// The laid-out line holding `offset`: from its first character to the first
// of the next line (`to_next`), or to its own last character.
void line_span(TextBlock& block, int offset, bool to_next, gint* start, gint* end) {
  PangoLayout* layout = block.get_layout()->gobj();
  const char* text = pango_layout_get_text(layout);
  const int count = static_cast<int>(g_utf8_strlen(text, -1));
  const int index = byte_index(text, std::clamp(offset, 0, count));
  *start = 0;
  *end = count;
  for (GSList* lines = pango_layout_get_lines_readonly(layout); lines != nullptr;
       lines = lines->next) {
    auto* line = static_cast<PangoLayoutLine*>(lines->data);
    auto* next = lines->next ? static_cast<PangoLayoutLine*>(lines->next->data) : nullptr;
    // Goes on while the index lies in a later line; the last line has no successor and takes
    // whatever remains. For "ab\ncd", offset 2 is the line break and still belongs to the first
    // line: 0 to 3 with `to_next`, 0 to 2 without.
    if (next != nullptr && index >= next->start_index)
      continue;
    *start = char_offset(text, line->start_index);
    *end =
        char_offset(text, to_next && next ? next->start_index : line->start_index + line->length);
    return;
  }
}

// A paragraph ends at a line break of the text itself.
void paragraph_span(TextBlock& block, int offset, gint* start, gint* end) {
  const Glib::ustring& text = block.get_text();
  const auto at = static_cast<Glib::ustring::size_type>(std::max(offset, 0));
  // The backward search starts before the offset, so a line break belongs to the paragraph it
  // ends: in "ab\ncd", offset 2 gives 0 to 3 and offset 3 gives 3 to 5. Offset 0 is handled apart
  // because 0 - 1 would wrap round and search the whole text.
  const auto before = at == 0 ? Glib::ustring::npos : text.rfind('\n', at - 1);
  const auto after = text.find('\n', at);
  *start = before == Glib::ustring::npos ? 0 : static_cast<int>(before) + 1;
  *end = after == Glib::ustring::npos ? static_cast<int>(text.size()) : static_cast<int>(after) + 1;
}

// Returns a newly allocated string that the caller frees. A negative end means the end of the
// text, as ATK's -1 does.
gchar* slice(TextBlock& block, gint start, gint end) {
  const Glib::ustring& text = block.get_text();
  const int count = static_cast<int>(text.size());
  if (end < 0 || end > count)
    end = count;
  // Clamped after the end is settled, so the range is valid and a start beyond the end gives an
  // empty string.
  start = std::clamp(start, 0, end);
  return g_strdup(text.substr(start, end - start).c_str());
}

// The text's top left corner in the coordinates ATK asks for.
bool text_origin(TextBlock& block, AtkCoordType coords, int* x, int* y) {
  GdkWindow* window = block.get_window() ? block.get_window()->gobj() : nullptr;
  if (window == nullptr)
    return false;
  int window_x = 0;
  int window_y = 0;
  gdk_window_get_origin(window, &window_x, &window_y);
  // Taking off the toplevel's origin turns screen coordinates into window ones: a window at
  // 300,200 under a toplevel at 100,150 comes out at 200,50.
  if (coords != ATK_XY_SCREEN) {
    int toplevel_x = 0;
    int toplevel_y = 0;
    gdk_window_get_origin(gdk_window_get_toplevel(window), &toplevel_x, &toplevel_y);
    window_x -= toplevel_x;
    window_y -= toplevel_y;
  }
  // The block has no window of its own, so its allocation is relative to the window measured
  // above, and the layout's origin is relative to that allocation.
  const Gtk::Allocation allocation = block.get_allocation();
  const auto origin = block.text_origin();
  *x = window_x + allocation.get_x() + static_cast<int>(origin.x);
  *y = window_y + allocation.get_y() + static_cast<int>(origin.y);
  return true;
}

gchar* get_text(AtkText* text, gint start, gint end) {
  TextBlock* block = block_of(text);
  return block ? slice(*block, start, end) : nullptr;
}

gint get_character_count(AtkText* text) {
  TextBlock* block = block_of(text);
  return block ? static_cast<gint>(block->get_text().size()) : 0;
}

gunichar get_character_at_offset(AtkText* text, gint offset) {
  TextBlock* block = block_of(text);
  if (block == nullptr || offset < 0 || offset >= static_cast<gint>(block->get_text().size()))
    return 0;
  // Glib::ustring indexes by character, as ATK does, so no byte conversion is needed.
  return block->get_text()[offset];
}

gchar* get_text_at_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                          gint* end) {
  TextBlock* block = block_of(text);
  *start = *end = 0;
  if (block == nullptr)
    return nullptr;
  // The cases just set the span; the text is cut once at the end, so the returned string and the
  // reported offsets agree.
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR: {
      const int count = static_cast<int>(block->get_text().size());
      *start = std::clamp(offset, 0, count);
      *end = std::min(*start + 1, count);
      break;
    }
    case ATK_TEXT_BOUNDARY_WORD_START:
      span_between(log_attrs(*block), offset, word_start, start, end);
      break;
    case ATK_TEXT_BOUNDARY_WORD_END:
      span_between(log_attrs(*block), offset, word_end, start, end);
      break;
    case ATK_TEXT_BOUNDARY_SENTENCE_START:
      span_between(log_attrs(*block), offset, sentence_start, start, end);
      break;
    case ATK_TEXT_BOUNDARY_SENTENCE_END:
      span_between(log_attrs(*block), offset, sentence_end, start, end);
      break;
    case ATK_TEXT_BOUNDARY_LINE_START:
      line_span(*block, offset, true, start, end);
      break;
    case ATK_TEXT_BOUNDARY_LINE_END:
      line_span(*block, offset, false, start, end);
      break;
  }
  return slice(*block, *start, *end);
}

gchar* get_string_at_offset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                            gint* end) {
  // Words, sentences and lines use the start boundaries, so a unit runs up to the next one and
  // takes the space or line break between them along. Paragraphs have no matching boundary in this
  // switch and are worked out below.
  switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR:
      return get_text_at_offset(text, offset, ATK_TEXT_BOUNDARY_CHAR, start, end);
    case ATK_TEXT_GRANULARITY_WORD:
      return get_text_at_offset(text, offset, ATK_TEXT_BOUNDARY_WORD_START, start, end);
    case ATK_TEXT_GRANULARITY_SENTENCE:
      return get_text_at_offset(text, offset, ATK_TEXT_BOUNDARY_SENTENCE_START, start, end);
    case ATK_TEXT_GRANULARITY_LINE:
      return get_text_at_offset(text, offset, ATK_TEXT_BOUNDARY_LINE_START, start, end);
    case ATK_TEXT_GRANULARITY_PARAGRAPH:
      break;
  }
  TextBlock* block = block_of(text);
  *start = *end = 0;
  if (block == nullptr)
    return nullptr;
  paragraph_span(*block, offset, start, end);
  return slice(*block, *start, *end);
}

// The text cannot be selected, so the caret rests at its start, as a
// GtkLabel's does.
gint get_caret_offset(AtkText*) {
  return 0;
}

// The rectangle stays all zero when the block or its window is gone or no character sits at the
// offset, the end of the text included.
void get_character_extents(AtkText* text, gint offset, gint* x, gint* y, gint* width, gint* height,
                           AtkCoordType coords) {
  *x = *y = *width = *height = 0;
  TextBlock* block = block_of(text);
  int origin_x = 0;
  int origin_y = 0;
  if (block == nullptr || offset < 0 || offset >= static_cast<gint>(block->get_text().size()) ||
      !text_origin(*block, coords, &origin_x, &origin_y))
    return;
  PangoLayout* layout = block->get_layout()->gobj();
  PangoRectangle extents;
  // Pango gives a right-to-left character its leading edge and a negative width. The result is
  // normalized below: x 40 with width -8 becomes x 32 with width 8.
  pango_layout_index_to_pos(layout, byte_index(pango_layout_get_text(layout), offset), &extents);
  pango_extents_to_pixels(&extents, nullptr);
  *x = origin_x + std::min(extents.x, extents.x + extents.width);
  *y = origin_y + extents.y;
  *width = std::abs(extents.width);
  *height = extents.height;
}

gint get_offset_at_point(AtkText* text, gint x, gint y, AtkCoordType coords) {
  TextBlock* block = block_of(text);
  int origin_x = 0;
  int origin_y = 0;
  if (block == nullptr || !text_origin(*block, coords, &origin_x, &origin_y))
    return -1;
  PangoLayout* layout = block->get_layout()->gobj();
  int index = 0;
  int trailing = 0;
  // The point is made relative to the layout and scaled from pixels to Pango units; a point
  // outside the text gives -1.
  if (!pango_layout_xy_to_index(layout, (x - origin_x) * PANGO_SCALE, (y - origin_y) * PANGO_SCALE,
                                &index, &trailing))
    return -1;
  return char_offset(pango_layout_get_text(layout), index) + trailing;
}

gint get_n_selections(AtkText*) {
  return 0;
}

const gchar* get_name(AtkObject* accessible) {
  // A name given on purpose wins over the text, as for a label.
  if (const gchar* name =
          ATK_OBJECT_CLASS(kivo_text_block_accessible_parent_class)->get_name(accessible))
    return name;
  TextBlock* block = block_of(accessible);
  // The pointer is into the block's own string, so it holds until the text next changes and the
  // caller must not free it.
  return block ? block->get_text().c_str() : nullptr;
}

void initialize(AtkObject* accessible, gpointer widget) {
  // Chaining up comes first, so the role set next is not overridden by anything the parent class
  // does here.
  ATK_OBJECT_CLASS(kivo_text_block_accessible_parent_class)->initialize(accessible, widget);
  accessible->role = ATK_ROLE_LABEL;
  if (TextBlock* block = block_of(accessible))
    block->attach_accessible(accessible);
}

}  // namespace

static void kivo_text_block_accessible_class_init(KivoTextBlockAccessibleClass* klass) {
  AtkObjectClass* object_class = ATK_OBJECT_CLASS(klass);
  object_class->get_name = get_name;
  object_class->initialize = initialize;
}

static void kivo_text_block_accessible_init(KivoTextBlockAccessible*) {}

// Slots not set here keep whatever ATK's own interface set-up gives them.
static void kivo_text_block_accessible_text_init(AtkTextIface* iface) {
  iface->get_text = get_text;
  iface->get_character_count = get_character_count;
  iface->get_character_at_offset = get_character_at_offset;
  iface->get_text_at_offset = get_text_at_offset;
  iface->get_string_at_offset = get_string_at_offset;
  iface->get_caret_offset = get_caret_offset;
  iface->get_character_extents = get_character_extents;
  iface->get_offset_at_point = get_offset_at_point;
  iface->get_n_selections = get_n_selections;
}

namespace kivo::runtime {

// TextBlock's class set-up passes this type to GTK, which then makes the accessible itself when
// one is asked for.
GType text_block_accessible_get_type() {
  return kivo_text_block_accessible_get_type();
}

}  // namespace kivo::runtime
