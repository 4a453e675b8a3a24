/*
 * Keeps the list of shortcuts as a table, builds GTK's shortcuts window from it, and handles the
 * two program-wide keys. The table is for display only: a key works because some handler tests for
 * it, so a changed shortcut needs both places edited. The open window is held by a weak pointer
 * that decides between building a new one and raising the old.
 */
#include "app/ui/shortcuts_window.h"

#include <gdk/gdkkeysyms.h>

#include <cstring>

namespace kivo {

// Built on the first call and kept until exit, so the reference stays valid. Lines of one group
// must stand together, as the builder compares each line only with the group before it.
const std::vector<ShortcutLine>& shortcutLines() {
  static const std::vector<ShortcutLine> lines = {
      {"Browsing", "Search the overview", "<Control>f"},
      {"Browsing", "Refresh", "F5 <Control>r"},
      {"Browsing", "Go back", "Escape <Alt>Left"},
      {"Browsing", "Move between entries", "Up Down Left Right"},
      {"Browsing", "First or last entry", "Home End"},
      {"Browsing", "One page up or down", "Page_Up Page_Down"},
      {"Browsing", "Open the entry", "Return space"},
      {"Editing", "Save the form", "<Control>s"},
      {"Editing", "New entry (signed-in administrators)", "<Control>n"},
      {"Editing", "Export the overview", "<Control>e"},
      {"General", "Keyboard shortcuts", "<Control>question"},
      {"General", "Quit", "<Control>q"},
  };
  return lines;
}

namespace {

GtkWidget* buildShortcutsWindow(GtkWindow* parent) {
  GtkWidget* window = GTK_WIDGET(
      g_object_new(GTK_TYPE_SHORTCUTS_WINDOW, "modal", TRUE, "transient-for", parent, nullptr));
  // Each part is created visible because presenting the window later does not show its children.
  GtkWidget* section = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SECTION, "section-name",
                                               "shortcuts", "visible", TRUE, nullptr));
  GtkWidget* group = nullptr;
  const char* groupTitle = nullptr;
  for (const ShortcutLine& line : shortcutLines()) {
    // The null test comes first, since groupTitle is null until a group exists. The present table
    // gives three groups, of seven, three and two lines.
    if (group == nullptr || std::strcmp(groupTitle, line.group) != 0) {
      group = GTK_WIDGET(
          g_object_new(GTK_TYPE_SHORTCUTS_GROUP, "title", line.group, "visible", TRUE, nullptr));
      gtk_container_add(GTK_CONTAINER(section), group);
      groupTitle = line.group;
    }
    GtkWidget* shortcut =
        GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SHORTCUT, "title", line.title, "accelerator",
                                line.accelerators, "visible", TRUE, nullptr));
    gtk_container_add(GTK_CONTAINER(group), shortcut);
  }
  gtk_container_add(GTK_CONTAINER(window), section);
  return window;
}

bool isShortcutsKey(guint keyval, GdkModifierType modifiers) {
  // Ctrl+? is Ctrl+Shift+/ on most layouts; Shift is part of the "?".
  const bool control = (modifiers & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK;
  // Shift is optional, so plain Ctrl+/ matches too.
  return control && (keyval == GDK_KEY_question || keyval == GDK_KEY_slash);
}

}  // namespace

// keys_ is declared last, so the members its handler uses are set before it is built.
GlobalShortcuts::GlobalShortcuts(Gtk::Widget& owner)
    : owner_(owner),
      keys_(owner, runtime::WindowKeyHook::Phase::unhandled,
            [this](GdkEventKey* event) { return onKey(event); }) {}

GlobalShortcuts::~GlobalShortcuts() {
  // The weak pointer is removed before the destroy, so that a window kept alive by another
  // reference cannot write to this member after it is gone.
  if (shortcutsWindow_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(shortcutsWindow_),
                                 reinterpret_cast<gpointer*>(&shortcutsWindow_));
    gtk_widget_destroy(shortcutsWindow_);
  }
}

Gtk::Window* GlobalShortcuts::shortcutsWindow() const {
  return shortcutsWindow_ ? Glib::wrap(GTK_WINDOW(shortcutsWindow_)) : nullptr;
}

void GlobalShortcuts::showShortcutsWindow() {
  if (shortcutsWindow_ == nullptr) {
    // Looked up when needed, since the owner may be placed in a window after construction. Without
    // one the cast gives null and the shortcuts window opens with no parent.
    auto* parent = dynamic_cast<Gtk::Window*>(owner_.get_toplevel());
    shortcutsWindow_ = buildShortcutsWindow(parent ? parent->gobj() : nullptr);
    // GTK sets the member to null when the window is finalized, so the next call builds a fresh
    // one.
    g_object_add_weak_pointer(G_OBJECT(shortcutsWindow_),
                              reinterpret_cast<gpointer*>(&shortcutsWindow_));
  }
  gtk_window_present(GTK_WINDOW(shortcutsWindow_));
}

bool GlobalShortcuts::onKey(GdkEventKey* event) {
  const auto modifiers =
      static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  if (isShortcutsKey(event->keyval, modifiers)) {
    showShortcutsWindow();
    return true;
  }
  // Lowering the key lets Ctrl+Q work with Caps Lock on, while Ctrl+Shift+Q is refused by the
  // exact modifier test. The key counts as handled even if there is no window to close.
  if (modifiers == GDK_CONTROL_MASK && gdk_keyval_to_lower(event->keyval) == GDK_KEY_q) {
    if (auto* window = dynamic_cast<Gtk::Window*>(owner_.get_toplevel()))
      window->close();
    return true;
  }
  return false;
}

}  // namespace kivo
