#pragma once

#include <glib-object.h>

namespace kivo::runtime {

// The accessible of a TextBlock: a label named by the block's text that also
// offers ATK's text interface as a GtkLabel does (the text, its characters,
// words, sentences and lines, their places on screen), so that a screen
// reader's review commands can read it. GTK makes it only when an assistive
// technology asks for it; a list that binds blocks while nobody listens pays
// nothing for it.
GType text_block_accessible_get_type();

}  // namespace kivo::runtime
