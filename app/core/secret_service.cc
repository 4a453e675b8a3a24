// The Secret Service module (libkivo_secret.so): the store's operations on
// libsecret, which only this module links.
#include <gmodule.h>
#include <libsecret/secret.h>

#include <utility>

#include "app/core/secret_service_module.h"

namespace kivo {

namespace {

// The static keeps the schema alive for calls still in flight. The entry with a null name ends the
// attribute list. An item may lack "server", which is how takeItemWithoutServer tells an earlier
// item apart.
const SecretSchema* passwordSchema() {
  static const SecretSchema schema = {"kivo_ui",
                                      SECRET_SCHEMA_NONE,
                                      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// One operation in flight: completes through whichever comes first, libsecret's
// answer or the time limit; the other is ignored. Freed when both have happened.
template <class Result>
struct Operation {
  std::function<void(Result)> done;
  Result failure;
  GCancellable* cancellable = g_cancellable_new();
  guint timer = 0;
  bool completed = false;

  ~Operation() { g_object_unref(cancellable); }

  // Setting completed first makes a later or nested call do nothing. The callback is moved to a
  // local, so what it captured is released when this returns and not when libsecret finally
  // answers.
  void complete(Result result) {
    if (completed)
      return;
    completed = true;
    auto callback = std::move(done);
    callback(std::move(result));
  }

  // libsecret's callback: the last event of the operation.
  void answer(Result result) {
    // A timer that fired has already set itself to 0, so only a pending source is removed. Left in
    // place, it would fire on the freed operation.
    if (timer != 0) {
      g_source_remove(timer);
      timer = 0;
    }
    complete(std::move(result));
    delete this;
  }

  void startTimer(std::chrono::milliseconds limit) {
    timer = g_timeout_add(static_cast<guint>(limit.count()), &Operation::onTimeout, this);
  }

  // The waiter gets the failure value now, while the operation stays allocated for libsecret's
  // late callback, which goes through answer() and finds completed set.
  static gboolean onTimeout(gpointer data) {
    auto* self = static_cast<Operation*>(data);
    self->timer = 0;
    // libsecret still calls back (with a cancelled error); that frees us.
    g_cancellable_cancel(self->cancellable);
    self->complete(self->failure);
    return G_SOURCE_REMOVE;
  }
};

// The C callback cannot capture anything, so the operation travels as its user data and answer()
// deletes it. The attribute names and values, closed by nullptr, identify the item: storing again
// for the same server replaces its password, while another server gets an item of its own.
void storePassword(const std::string& server, const std::string& password,
                   std::chrono::milliseconds limit, std::function<void(bool)> done) {
  auto* operation = new Operation<bool>{std::move(done), false};
  operation->startTimer(limit);
  secret_password_store(
      passwordSchema(), SECRET_COLLECTION_DEFAULT, "Velmora remembered password", password.c_str(),
      operation->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        g_autoptr(GError) error = nullptr;
        gboolean stored = secret_password_store_finish(result, &error);
        static_cast<Operation<bool>*>(data)->answer(stored && error == nullptr);
      },
      operation, "key", "password", "server", server.c_str(), nullptr);
}

void lookupPassword(const std::string& server, std::chrono::milliseconds limit,
                    SecretServiceModule::PasswordDone done) {
  using Result = std::optional<std::string>;
  auto* operation = new Operation<Result>{std::move(done), std::nullopt};
  operation->startTimer(limit);
  secret_password_lookup(
      passwordSchema(), operation->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        g_autoptr(GError) error = nullptr;
        gchar* password = secret_password_lookup_finish(result, &error);
        Result found;
        // A null password means either a failed call or no stored item; the caller gets nothing in
        // both cases. The text is copied before libsecret's buffer is freed.
        if (password != nullptr) {
          found = std::string(password);
          secret_password_free(password);
        }
        static_cast<Operation<Result>*>(data)->answer(std::move(found));
      },
      operation, "key", "password", "server", server.c_str(), nullptr);
}

void clearPassword(const std::string& server, std::chrono::milliseconds limit,
                   std::function<void(bool)> done) {
  auto* operation = new Operation<bool>{std::move(done), false};
  operation->startTimer(limit);
  secret_password_clear(
      passwordSchema(), operation->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        g_autoptr(GError) error = nullptr;
        // FALSE without an error means there was nothing to delete.
        secret_password_clear_finish(result, &error);
        static_cast<Operation<bool>*>(data)->answer(error == nullptr);
      },
      operation, "key", "password", "server", server.c_str(), nullptr);
}

// The password of the first item among `items` without a server; that item is deleted.
std::optional<std::string> takeItemWithoutServer(GList* items) {
  for (GList* at = items; at != nullptr; at = at->next) {
    if (!SECRET_IS_ITEM(at->data))
      continue;
    SecretItem* item = SECRET_ITEM(at->data);
    g_autoptr(GHashTable) attributes = secret_item_get_attributes(item);
    SecretValue* value = secret_item_get_secret(item);
    // Items of a server match the search too and are passed over here, as are items whose secret
    // is not loaded. The value is a reference of our own, so it is released on this path as well.
    if (value == nullptr || g_hash_table_contains(attributes, "server")) {
      if (value != nullptr)
        secret_value_unref(value);
      continue;
    }
    // The text belongs to the value, so it is copied before the value is released.
    const char* text = secret_value_get_text(value);
    std::optional<std::string> password;
    if (text != nullptr)
      password = text;
    secret_value_unref(value);
    // Nobody waits for the deletion: the password is already handed over.
    secret_item_delete(item, nullptr, nullptr, nullptr);
    return password;
  }
  return std::nullopt;
}

// Searching on the key alone also matches items that have a server, so all matches are requested:
// with just one, a server's item could hide the earlier one. Unlocking may wait on a prompt, which
// the limit bounds. The secrets are loaded with the search because takeItemWithoutServer reads
// them without another service call.
void takeEarlierItem(std::chrono::milliseconds limit, SecretServiceModule::PasswordDone done) {
  using Result = std::optional<std::string>;
  auto* operation = new Operation<Result>{std::move(done), std::nullopt};
  operation->startTimer(limit);
  secret_password_search(
      passwordSchema(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                     SECRET_SEARCH_LOAD_SECRETS),
      operation->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        g_autoptr(GError) error = nullptr;
        GList* items = secret_password_search_finish(result, &error);
        Result password = takeItemWithoutServer(items);
        g_list_free_full(items, g_object_unref);
        static_cast<Operation<Result>*>(data)->answer(std::move(password));
      },
      operation, "key", "password", nullptr);
}

constexpr SecretServiceModule kModule{runtime::moduleTableHeader<SecretServiceModule>(),
                                      storePassword, lookupPassword, clearPassword,
                                      takeEarlierItem};

}  // namespace
}  // namespace kivo

// The loader finds this function by the string in KIVO_SECRET_SERVICE_MODULE_ENTRY, so extern "C"
// keeps the name plain and both must change together. The table is static, so the pointer stays
// good while the module is loaded.
extern "C" G_MODULE_EXPORT const kivo::runtime::ModuleTableHeader* kivo_secret_service_module() {
  return &kivo::kModule.header;
}
