// kivo_server: the reference directory server.
//   kivo_server [--listen HOST:PORT] [--data DIR] [--database URI [--pool-size N]]
//               [--demo | --demo-size N] [--cert FILE --key FILE] [--font-service]
//               [--trusted-proxy ADDRESS]
//   kivo_server adduser NAME [--data DIR | --database URI]   (password on standard input)
//   kivo_server copy --from SOURCE --to TARGET   (each sqlite:DIR or a PostgreSQL URI)
//   kivo_server rotate-key --database URI
#include <glib-unix.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/account_rules.h"
#include "server/data_directory.h"
#include "server/demo_data.h"
#include "server/directory_api.h"
#include "server/http_server.h"
#include "server/password_hash.h"
#include "server/store/postgres_store.h"
#include "server/store/sqlite_store.h"
#include "server/store/store_copy.h"

namespace {

using namespace kivo::server;

// What the command line asks for. An empty dataDir stays empty through parsing, because serve must
// still tell a demo, which gets a temporary directory, from a plain start, which gets the default
// one.
struct Options {
  ListenOptions listen;
  std::string dataDir;
  std::string database;  // a PostgreSQL URI; the SQLite file in dataDir when empty
  // Signed because GOption writes straight into it; main refuses values outside 1 to 256 before
  // postgresSettings casts it to an unsigned size.
  gint poolSize = 4;
  bool demo = false;
  // Above 0 it turns the demo on by itself; 0 means the hand-made businesses.
  gint64 demoSize = 0;
  guint stopWithinMs = 10'000;
};

PostgresSettings postgresSettings(const Options& options) {
  PostgresSettings settings;
  settings.uri = options.database;
  settings.poolSize = static_cast<std::size_t>(options.poolSize);
  return settings;
}

// The store for work at start and for adduser.
std::unique_ptr<Store> openStore(const Options& options, const DataDirectory& data) {
  // An empty URI is what selects SQLite throughout this program; `data` is used in this branch
  // alone.
  if (options.database.empty()) {
    return std::make_unique<SqliteStore>(data.databasePath());
  }
  return openUnhurried(postgresSettings(options));
}

std::string defaultDataDir() {
  return std::string(g_get_user_data_dir()) + "/velmora-server";
}

// Reads one line, without echo when it comes from a terminal.
std::string readPasswordLine() {
  // Piped input gets no prompt and no terminal calls, so adduser can run from a script. The prompt
  // goes to standard error, which leaves standard output alone.
  bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "Password: ");
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only the echo bit is cleared; the untouched copy in `saved` is what puts the terminal back
    // after the read.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  // End of input without any text leaves the line empty, and addUser hands that to passwordProblem
  // like any other password.
  std::getline(std::cin, line);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  // A line ending in CR LF loses its LF to getline and its CR here, so the CR does not become part
  // of the password.
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

// Seconds since the Unix epoch. Stored accounts, key rotation and the clock given to DirectoryApi
// all use this, so their times compare.
std::int64_t now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// The name is checked before the password is asked for, and both before the store is opened, so
// refused input writes nothing. Refusals return 2; a store that fails throws, and main turns that
// into 1.
int addUser(const Options& options, const std::string& username) {
  if (auto problem = userNameProblem(username)) {
    std::fprintf(stderr, "kivo_server: %s\n", problem->c_str());
    return 2;
  }
  auto password = readPasswordLine();
  if (auto problem = passwordProblem(password)) {
    std::fprintf(stderr, "kivo_server: %s\n", problem->c_str());
    return 2;
  }
  DataDirectory data(options.dataDir);
  auto database = openStore(options, data);
  // Must be read before setUser, after which a hash exists either way and the message could not
  // tell a new administrator from a changed password.
  bool existed = database->passwordHash(username).has_value();
  database->setUser(username, hashPassword(password), now());
  std::fprintf(stderr, existed ? "password of %s changed\n" : "administrator %s added\n",
               username.c_str());
  return 0;
}

int copyCommand(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) {
    std::fprintf(stderr, "kivo_server: copy needs --from and --to\n");
    return 2;
  }
  // Both arguments go on as given, each naming its own kind of store, so --data and --database
  // play no part in a copy.
  auto counts = copyDirectory(from, to);
  std::fprintf(stderr,
               "copied %lld businesses, %lld listings, %lld logos and %lld administrators\n",
               static_cast<long long>(counts.businesses), static_cast<long long>(counts.listings),
               static_cast<long long>(counts.logos), static_cast<long long>(counts.administrators));
  return 0;
}

// A new signing key for every server on the database; every token issued
// so far ends.
int rotateKey(const Options& options) {
  if (options.database.empty()) {
    std::fprintf(stderr,
                 "kivo_server: rotate-key needs --database; with --data, stop the server and "
                 "remove signing.key from the data directory\n");
    return 2;
  }
  // The directory is needed only to satisfy openStore; the key being replaced is in the database.
  DataDirectory data(options.dataDir.empty() ? defaultDataDir() : options.dataDir);
  auto database = openStore(options, data);
  // Rotation belongs to PostgresStore, not to the Store interface. The URI check above is what
  // makes the cast hold; on a mismatch the reference cast throws std::bad_cast, which main
  // reports.
  dynamic_cast<PostgresStore&>(*database).rotateSigningKey(now());
  std::fprintf(stderr, "signing key replaced: every sign-in must be made again\n");
  return 0;
}

// Sixteen independent draws from 56 characters, about 93 bits. The alphabet leaves out l, o, I, O,
// 0 and 1, which are easily misread when copied from a screen.
std::string generatedPassword() {
  static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string password;
  for (int i = 0; i < 16; ++i) {
    // sizeof counts the terminating NUL, 57 in all, so 1 is taken off and the index runs from 0 to
    // 55. randombytes_uniform avoids the bias that a plain remainder would give. It relies on the
    // sodium_init call in main.
    password += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  }
  return password;
}

void fillDemo(Store& database, const Options& options) {
  // The demo sets admin's password: never over a real directory's accounts.
  if (database.holdsData()) {
    throw std::runtime_error(options.database.empty()
                                 ? "--demo needs an empty data directory; this one holds data"
                                 : "--demo needs an empty database; this one holds data");
  }
  // Both loaders run before the administrator is set, on a store just found to hold nothing.
  if (options.demoSize > 0) {
    loadSyntheticDirectory(database, static_cast<std::size_t>(options.demoSize));
  } else {
    loadDemoDirectory(database);
  }
  const char* fromEnvironment = g_getenv("KIVO_DEMO_PASSWORD");
  // A variable that is set but empty counts as not set, so it cannot produce an empty password.
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
    database.setUser("admin", hashPassword(fromEnvironment), now());
    std::printf("demo administrator: admin (password from KIVO_DEMO_PASSWORD)\n");
  } else {
    auto password = generatedPassword();
    // Stored before it is printed: if setUser throws, no password is shown that would not work.
    database.setUser("admin", hashPassword(password), now());
    // Shown once, on purpose: the demo's only way to sign in.
    std::printf("demo administrator: admin password: %s\n", password.c_str());
  }
}

// SIGTERM, as a service manager or a rolling restart sends it: no new
// connections, so that the load balancer sends them elsewhere; the open ones
// are served to their end within `stopWithinMs`, then the loop ends. A
// second SIGTERM, or SIGINT, ends it at once.
void runUntilStopped(HttpServer& http, guint stopWithinMs) {
  // State shared by the SIGTERM handler and its timer. They hold a pointer to it, so it has to
  // stay alive while the loop runs.
  struct Stopping {
    GMainLoop* loop;
    HttpServer* http;
    guint withinMs;
    gint64 deadline = 0;  // monotonic microseconds, once stopping
  };
  Stopping stopping{g_main_loop_new(nullptr, FALSE), &http, stopWithinMs};
  // GLib runs these handlers as ordinary callbacks on the main loop, not in signal context, so
  // they may call into HttpServer, which lives on this thread.
  g_unix_signal_add(
      SIGINT,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      stopping.loop);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer data) -> gboolean {
        auto* stopping = static_cast<Stopping*>(data);
        // A deadline other than 0 means an earlier SIGTERM already began the stop, so this one no
        // longer waits for open connections.
        if (stopping->deadline != 0) {
          g_main_loop_quit(stopping->loop);
          // The source stays installed after the first signal; removing it would lose the second.
          return G_SOURCE_CONTINUE;
        }
        stopping->http->stopAccepting();
        // Milliseconds to microseconds: 10'000 becomes 10'000'000. Widening to 64 bits first
        // matters, as a 32-bit product would wrap for limits above about 4.29 million
        // milliseconds. The monotonic clock keeps a change of the system time from moving the
        // deadline.
        stopping->deadline = g_get_monotonic_time() + gint64{stopping->withinMs} * 1000;
        // The connections end on this loop; looking a few times a second
        // costs nothing while they do.
        g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
              auto* stopping = static_cast<Stopping*>(data);
              // Goes on while a connection is open and time is left; whichever ends first ends the
              // loop.
              if (!stopping->http->idle() && g_get_monotonic_time() < stopping->deadline) {
                return G_SOURCE_CONTINUE;
              }
              g_main_loop_quit(stopping->loop);
              return G_SOURCE_REMOVE;
            },
            stopping);
        return G_SOURCE_CONTINUE;
      },
      &stopping);
  g_main_loop_run(stopping.loop);
  g_main_loop_unref(stopping.loop);
}

// The locals here depend on each other and are destroyed in reverse: the pool stops listening,
// then the HTTP server goes, the API, the runner, the store and last the temporary directory. Keep
// that order when adding one; it also holds when an exception leaves early.
int serve(Options options) {
  // Declared first so that it outlives the store whose file lies in the directory.
  std::optional<TemporaryDataDirectory> temporary;
  // A demo with an explicit --data uses that directory, and fillDemo then refuses it if it holds
  // data.
  if (options.demo && options.dataDir.empty()) {
    options.dataDir = temporary.emplace().path();
  } else if (options.dataDir.empty()) {
    options.dataDir = defaultDataDir();
  }
  // With a database the data directory is made but holds nothing: the
  // signing key is in the database too.
  DataDirectory data(options.dataDir);
  auto database = openStore(options, data);
  if (options.demo) {
    fillDemo(*database, options);
  }
  std::unique_ptr<StoreRunner> runner;
  // Stays null with SQLite, and the later steps take that to mean there is no key to listen for.
  PostgresPool* pool = nullptr;
  std::string signingKey;
  if (options.database.empty()) {
    signingKey = data.signingKey();
    // Built on the store opened above, so `database` must stay open for as long as the runner is
    // used.
    runner = std::make_unique<InPlaceRunner>(*database);
  } else {
    // Every server on the database signs with the one key kept there.
    signingKey = dynamic_cast<PostgresStore&>(*database).signingKey();
    // The store opened for start-up has done its work once the demo is filled and the key is read;
    // from here on requests go through the pool.
    database.reset();
    runner = std::make_unique<PostgresPool>(postgresSettings(options));
    pool = dynamic_cast<PostgresPool*>(runner.get());
  }
  DirectoryApi api(*runner, TokenSigner(signingKey), [] { return now(); });
  // Throws when it cannot listen, so the lines announcing the address are printed only for a
  // server that is bound.
  HttpServer http(api, options.listen);
  // Stopped before `api` goes, which it hands the key to.
  struct ListeningEnds {
    PostgresPool* pool;
    ~ListeningEnds() {
      if (pool != nullptr) {
        pool->stopListening();
      }
    }
  } listening{pool};
  if (pool != nullptr) {
    // A key arriving here replaces the one the signer was built with, without a restart.
    // `listening` already exists, so stopListening runs even if this call throws.
    pool->listen([&api](std::string key) { api.setSigningKey(std::move(key)); });
  }
  // origin() carries the port actually bound, so with port 0 this line is how a caller learns it.
  std::printf("listening on %s%s\n", http.origin().c_str(), kApiPrefix);
  if (options.listen.fontService) {
    std::printf("font service on %s%s\n", http.origin().c_str(), kFontPrefix);
  }
  // Standard output is fully buffered when it goes to a pipe or file; without the flush a waiting
  // parent might see nothing while the loop runs.
  std::fflush(stdout);

  runUntilStopped(http, options.stopWithinMs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before anything is created: files asked for with mode 0666 come out as 0600 and
  // directories as 0700, so the database and signing key are closed to other users.
  umask(077);
  // Returns 1 when already initialised, so only a negative value is a failure.
  if (sodium_init() < 0) {
    std::fprintf(stderr, "kivo_server: libsodium cannot start\n");
    return 1;
  }
  Options options;
  gchar* listen = nullptr;
  gchar* data = nullptr;
  gchar* database = nullptr;
  gchar* from = nullptr;
  gchar* to = nullptr;
  gchar* cert = nullptr;
  gchar* key = nullptr;
  // GOption writes a gboolean, which is an int, so it cannot be pointed at the bool fields in
  // Options.
  gboolean demo = FALSE;
  gboolean fonts = FALSE;
  // Signed copies of the defaults, since GOption writes a gint; a negative argument can then be
  // seen and refused below.
  gint requestTimeoutMs = static_cast<gint>(options.listen.requestTimeoutMs);
  gint replyWindowMs = static_cast<gint>(options.listen.replyWindowMs);
  gchar** trustedProxies = nullptr;
  GOptionEntry entries[] = {
      {"listen", 0, 0, G_OPTION_ARG_STRING, &listen,
       "Address to listen on (default 127.0.0.1:8484; port 0 picks a free port)", "HOST:PORT"},
      {"data", 0, 0, G_OPTION_ARG_FILENAME, &data,
       "Directory of the database and signing key (default ~/.local/share/velmora-server; "
       "a temporary one with --demo); unused with --database, which keeps the key too",
       "DIR"},
      {"database", 0, 0, G_OPTION_ARG_STRING, &database,
       "Keep the directory in this PostgreSQL database instead of a SQLite file "
       "(a libpq URI, for example postgresql:///velmora)",
       "URI"},
      {"pool-size", 0, 0, G_OPTION_ARG_INT, &options.poolSize,
       "With --database: connections to hold (default 4)", "N"},
      {"from", 0, 0, G_OPTION_ARG_STRING, &from, "With copy: the directory to copy",
       "sqlite:DIR|URI"},
      {"to", 0, 0, G_OPTION_ARG_STRING, &to, "With copy: where to copy it (holding nothing yet)",
       "sqlite:DIR|URI"},
      {"demo", 0, 0, G_OPTION_ARG_NONE, &demo, "Start with a fresh database of demo data", nullptr},
      {"demo-size", 0, 0, G_OPTION_ARG_INT64, &options.demoSize,
       "With --demo: N generated businesses instead of the hand-made ones", "N"},
      {"cert", 0, 0, G_OPTION_ARG_FILENAME, &cert, "TLS certificate (PEM) for HTTPS", "FILE"},
      {"key", 0, 0, G_OPTION_ARG_FILENAME, &key, "TLS private key (PEM) for HTTPS", "FILE"},
      {"font-service", 0, 0, G_OPTION_ARG_NONE, &fonts,
       "Also answer web-font requests under /fonts from installed fonts", nullptr},
      {"trusted-proxy", 0, 0, G_OPTION_ARG_STRING_ARRAY, &trustedProxies,
       "A load balancer whose connections start with a PROXY protocol v2 header naming the "
       "client (an address or network; repeated, or separated by commas)",
       "ADDRESS"},
      // For tests, which cannot wait the real limit out.
      {"request-timeout-ms", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_INT, &requestTimeoutMs,
       "Time a request may take to arrive", "MS"},
      {"reply-window-ms", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_INT, &replyWindowMs,
       "Time in which a reply must move on by a few kilobytes", "MS"},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  GOptionContext* context =
      g_option_context_new("[adduser NAME | copy | rotate-key] - Velmora directory server");
  g_option_context_add_main_entries(context, entries, nullptr);
  GError* error = nullptr;
  // Parsing takes the options it knows out of argv, so afterwards argc counts the program name and
  // plain words: "adduser NAME --data DIR" leaves 3.
  if (!g_option_context_parse(context, &argc, &argv, &error)) {
    std::fprintf(stderr, "kivo_server: %s\n", error->message);
    g_error_free(error);
    g_option_context_free(context);
    return 2;
  }
  g_option_context_free(context);
  // Frees the string GOption allocated. An option not given and one given as empty both become an
  // empty string.
  auto take = [](gchar* value) {
    std::string text = value != nullptr ? value : "";
    g_free(value);
    return text;
  };
  // Assigned only when given, so the default address survives.
  if (listen != nullptr) {
    options.listen.address = take(listen);
  }
  options.dataDir = take(data);
  options.database = take(database);
  auto copyFrom = take(from);
  auto copyTo = take(to);
  // Only the URI form passes; libpq's keyword form, such as "dbname=velmora", is refused here.
  if (!options.database.empty() && !options.database.starts_with("postgresql://") &&
      !options.database.starts_with("postgres://")) {
    std::fprintf(stderr, "kivo_server: --database takes a postgresql:// URI\n");
    return 2;
  }
  if (options.poolSize < 1 || options.poolSize > 256) {
    std::fprintf(stderr, "kivo_server: --pool-size must be from 1 to 256\n");
    return 2;
  }
  options.listen.certificateFile = take(cert);
  options.listen.keyFile = take(key);
  options.listen.fontService = fonts != FALSE;
  std::vector<std::string> proxies;
  for (gchar** entry = trustedProxies; entry != nullptr && *entry != nullptr; ++entry) {
    gchar** parts = g_strsplit(*entry, ",", -1);
    for (gchar** part = parts; *part != nullptr; ++part) {
      // "a, b," yields "a" and "b": spaces are trimmed and blank parts dropped. The copy is needed
      // because g_strstrip returns a pointer into the array freed below.
      if (std::string text = g_strstrip(*part); !text.empty()) {
        proxies.push_back(text);
      }
    }
    g_strfreev(parts);
  }
  g_strfreev(trustedProxies);
  // Caught apart from the general handler so that a bad address ends with 2, as other usage errors
  // do, and not with 1.
  try {
    options.listen.trustedProxies = TrustedProxies(proxies);
  } catch (const std::invalid_argument& problem) {
    std::fprintf(stderr, "kivo_server: %s\n", problem.what());
    return 2;
  }
  // Checked before the casts, which would turn -1 into a limit of over four billion milliseconds.
  if (requestTimeoutMs <= 0 || replyWindowMs <= 0) {
    std::fprintf(stderr, "kivo_server: the request and reply time limits must be positive\n");
    return 2;
  }
  options.listen.requestTimeoutMs = static_cast<guint>(requestTimeoutMs);
  options.listen.replyWindowMs = static_cast<guint>(replyWindowMs);
  options.demo = demo != FALSE || options.demoSize > 0;
  // True when exactly one of the two was given; neither means plain HTTP.
  if (options.listen.certificateFile.empty() != options.listen.keyFile.empty()) {
    std::fprintf(stderr, "kivo_server: --cert and --key go together\n");
    return 2;
  }

  try {
    if (argc == 2 && std::string(argv[1]) == "copy") {
      return copyCommand(copyFrom, copyTo);
    }
    if (argc == 3 && std::string(argv[1]) == "adduser") {
      // addUser uses the directory as it stands, so the default is filled in here.
      if (options.dataDir.empty()) {
        options.dataDir = defaultDataDir();
      }
      return addUser(options, argv[2]);
    }
    if (argc == 2 && std::string(argv[1]) == "rotate-key") {
      return rotateKey(options);
    }
    // Also reached by a command with the wrong number of words, such as adduser without a name.
    if (argc != 1) {
      std::fprintf(stderr, "kivo_server: unexpected arguments; see --help\n");
      return 2;
    }
    return serve(std::move(options));
  } catch (const std::exception& failure) {
    // Failures thrown by a command or by start-up end here with 1, while wrong usage returns 2.
    std::fprintf(stderr, "kivo_server: %s\n", failure.what());
    return 1;
  }
}
