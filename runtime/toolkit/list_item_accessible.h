#pragma once

#include <glib-object.h>

namespace kivo::runtime {

// The accessible of a ListItemSlot: a list item named by the item widget it
// holds (SpokenItem), so that a screen reader says the whole entry when the
// focus lands on it. GTK makes it only when an assistive technology asks, and
// the name is read from the item then, so binding items while the list
// scrolls costs nothing for it.
GType list_item_accessible_get_type();

}  // namespace kivo::runtime
