/*
 * Defines the GObject accessible type for ListItemSlot, which reports the list item role and asks
 * the slot for a name whenever the parent class has none.
 */
#include "runtime/toolkit/list_item_accessible.h"

#include <gtk/gtk-a11y.h>

#include "runtime/toolkit/list_item_slot.h"

struct KivoListItemAccessible {
  GtkContainerAccessible parent_instance;
};

struct KivoListItemAccessibleClass {
  GtkContainerAccessibleClass parent_class;
};

G_DEFINE_TYPE(KivoListItemAccessible, kivo_list_item_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)

namespace {

using kivo::runtime::ListItemSlot;

// Null once the widget is gone, or when its C++ wrapper is missing or of another class; both
// callers check for it.
ListItemSlot* slot_of(AtkObject* accessible) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  if (widget == nullptr)
    return nullptr;
  return dynamic_cast<ListItemSlot*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget)));
}

const gchar* get_name(AtkObject* accessible) {
  // The parent is asked first, so a name set explicitly on the accessible wins over the item's.
  if (const gchar* name =
          ATK_OBJECT_CLASS(kivo_list_item_accessible_parent_class)->get_name(accessible))
    return name;
  ListItemSlot* slot = slot_of(accessible);
  if (slot == nullptr)
    return nullptr;
  // ATK hands out a borrowed string: the slot keeps it until it is asked again.
  return slot->spoken_name().c_str();
}

void initialize(AtkObject* accessible, gpointer widget) {
  // Runs before the role is assigned, so that the list item role replaces whatever the parent
  // sets.
  ATK_OBJECT_CLASS(kivo_list_item_accessible_parent_class)->initialize(accessible, widget);
  accessible->role = ATK_ROLE_LIST_ITEM;
  if (ListItemSlot* slot = slot_of(accessible))
    slot->attach_accessible(accessible);
}

}  // namespace

static void kivo_list_item_accessible_class_init(KivoListItemAccessibleClass* klass) {
  AtkObjectClass* object_class = ATK_OBJECT_CLASS(klass);
  object_class->get_name = get_name;
  object_class->initialize = initialize;
}

static void kivo_list_item_accessible_init(KivoListItemAccessible*) {}

namespace kivo::runtime {

GType list_item_accessible_get_type() {
  return kivo_list_item_accessible_get_type();
}

}  // namespace kivo::runtime
