#include "runtime/embedder/kivo_embedder.h"

struct _KivoProject {
  GObject parent_instance;
  gchar** entrypoint_arguments;
  gchar* application_library_path;
};

G_DEFINE_TYPE(KivoProject, kivo_project, G_TYPE_OBJECT)

namespace {

// The bundle keeps its libraries in lib/ beside the executable; /proc/self/exe
// names the executable itself even when it was started through a symlink.
// Nothing when it cannot be read: any other guess (the current folder, say)
// could load whatever library someone left there.
gchar* default_application_library_path() {
  g_autofree gchar* executable = g_file_read_link("/proc/self/exe", nullptr);
  if (executable == nullptr)
    return nullptr;
  g_autofree gchar* directory = g_path_get_dirname(executable);
  return g_build_filename(directory, "lib", "libkivo_app.so", nullptr);
}

void kivo_project_finalize(GObject* object) {
  KivoProject* self = KIVO_PROJECT(object);
  g_strfreev(self->entrypoint_arguments);
  g_free(self->application_library_path);
  G_OBJECT_CLASS(kivo_project_parent_class)->finalize(object);
}

}  // namespace

static void kivo_project_class_init(KivoProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = kivo_project_finalize;
}

static void kivo_project_init(KivoProject* self) {
  // One zeroed slot is just the terminating null, which makes an empty vector that g_strfreev()
  // and g_strdupv() can take.
  self->entrypoint_arguments = g_new0(gchar*, 1);
  self->application_library_path = default_application_library_path();
}

KivoProject* kivo_project_new(void) {
  return KIVO_PROJECT(g_object_new(KIVO_TYPE_PROJECT, nullptr));
}

void kivo_project_set_entrypoint_arguments(KivoProject* project, char** arguments) {
  g_return_if_fail(KIVO_IS_PROJECT(project));
  // Frees the old vector, so pointers obtained earlier from the getter end here. A null argument
  // resets to the empty vector instead of storing null.
  g_strfreev(project->entrypoint_arguments);
  project->entrypoint_arguments = arguments != nullptr ? g_strdupv(arguments) : g_new0(gchar*, 1);
}

// The vector stays the project's: it is valid until the next set or the project's end, and a
// caller that needs it longer must copy it.
const gchar* const* kivo_project_get_entrypoint_arguments(KivoProject* project) {
  g_return_val_if_fail(KIVO_IS_PROJECT(project), nullptr);
  return project->entrypoint_arguments;
}

const gchar* kivo_project_get_application_library_path(KivoProject* project) {
  g_return_val_if_fail(KIVO_IS_PROJECT(project), nullptr);
  return project->application_library_path;
}
