"""Drives the real Velmora program through the keyboard and reads it back
through the accessibility bus.

A journey gets a fresh demo server on loopback, the real launcher with a
settings folder of its own, a window manager (so the window has the input focus
as on a desktop) and helpers to press keys and to wait, with a time limit, for
what the accessibility tree shows. When a journey fails, the screen and the
accessibility tree of that moment are saved next to the test's output.
"""

import fcntl
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import tty
import urllib.parse

import pyatspi

DEFAULT_WAIT = 15.0
POLL = 0.1
# Below CTest's limit, so that a journey that hangs still leaves its evidence.
JOURNEY_LIMIT = 240


class JourneyFailure(AssertionError):
    pass


# A warning or critical of GLib's log ("(kivo_ui:12): GLib-GObject-WARNING **: ...",
# "** (kivo_ui:12): CRITICAL **: ..."): each is a fault, and one the tests would
# otherwise never see.
GLIB_COMPLAINT = re.compile(r"(?:^|[\s-])(?:WARNING|CRITICAL) \*\*")
# Criticals known and not fixed yet, each with its cause; any other fails a journey.
KNOWN_CRITICALS = [
    # GTK's own: once GTK 3.24's shortcuts window (Ctrl+?) has closed, the
    # accessibility bridge asks a GtkLabel's accessible of it about a widget already
    # gone, from the bridge's own idle callback, while an assistive client listens.
    "gtk_widget_get_parent: assertion 'GTK_IS_WIDGET (widget)' failed",
]
KNOWN_CRITICAL = re.compile(r"Gtk-CRITICAL \*\*: [0-9:.]+: (?:"
                            + "|".join(map(re.escape, KNOWN_CRITICALS)) + ")$")


def glib_complaints(text):
    return [line for line in text.splitlines()
            if GLIB_COMPLAINT.search(line) and not KNOWN_CRITICAL.search(line)]


def wait_until(what, probe, timeout=DEFAULT_WAIT):
    """Returns probe()'s first true value, or fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Exception as error:  # the tree changes under us while we read it
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise JourneyFailure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(POLL)


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=30, **kwargs)


# --- the accessibility tree -------------------------------------------------------------------


def has_state(accessible, state):
    return accessible.getState().contains(state)


def is_showing(accessible):
    states = accessible.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def children(accessible):
    try:
        count = accessible.childCount
    except Exception:
        return []
    result = []
    for index in range(count):
        try:
            child = accessible.getChildAtIndex(index)
        except Exception:
            continue
        if child is not None:
            result.append(child)
    return result


def walk_showing(accessible):
    """Every showing descendant, in tree order; hidden subtrees are skipped."""
    for child in children(accessible):
        try:
            if not is_showing(child):
                continue
        except Exception:
            continue
        yield child
        yield from walk_showing(child)


def describe(accessible):
    try:
        text = f"[{accessible.getRoleName()}] {accessible.name!r}"
        if accessible.description:
            text += f" ({accessible.description!r})"
        return text
    except Exception as error:
        return f"[gone: {error}]"


def text_of(accessible):
    try:
        text = accessible.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def dump_tree(accessible, out, depth=0):
    try:
        states = accessible.getState().getStates()
        state_names = sorted(pyatspi.stateToString(s) for s in states)
        line = "  " * depth + describe(accessible)
        try:
            line += " @%d,%d %dx%d" % extents(accessible)
        except Exception:
            pass
        text = None
        try:
            text = text_of(accessible)
        except Exception:
            pass
        if text and text != accessible.name:
            line += f" text={text!r}"
        line += " {" + ",".join(state_names) + "}"
        out.write(line + "\n")
    except Exception as error:
        out.write("  " * depth + f"<unreadable: {error}>\n")
        return
    for child in children(accessible):
        dump_tree(child, out, depth + 1)


# --- the processes ----------------------------------------------------------------------------


class PostgresCluster:
    """A throw-away PostgreSQL of the journey's own (tests/support/postgres_cluster.sh)."""

    def __init__(self, script):
        self.script = script
        # Beside the journey's folder, not in it: the server may run as the postgres user,
        # who cannot enter the journey's folder.
        self.folder = tempfile.mkdtemp(prefix="velmora-e2e-postgres-")
        started = subprocess.run([script, "start", self.folder, "fsync=off"],
                                 capture_output=True, text=True, timeout=120)
        if started.returncode != 0:
            shutil.rmtree(self.folder, ignore_errors=True)
            raise JourneyFailure(f"PostgreSQL did not start: {started.stderr}")
        self.uri = started.stdout.strip()

    def stop(self):
        subprocess.run([self.script, "stop", self.folder], capture_output=True, timeout=120)
        shutil.rmtree(self.folder, ignore_errors=True)


class DemoServer:
    """kivo_server --demo on a loopback port of its own (kept while it pauses), with its
    own data folder, and its directory in that folder or in a PostgreSQL database
    (`database`, a URI). Behind a load balancer: without --demo when the database is
    filled already, with `extra` arguments, its files named after `name`."""

    def __init__(self, server_binary, scratch, database=None, demo=True, extra=(),
                 name="server"):
        self.binary = server_binary
        self.scratch = scratch
        self.name = name
        self.port = ReservedPort()
        self.data = os.path.join(scratch, f"{name}-data")
        self.store = ["--data", self.data] + (["--database", database] if database else [])
        self.extra = list(extra)
        self.log = open(os.path.join(scratch, f"{name}.log"), "a")
        self._serve(["--demo"] if demo else [])

    def _serve(self, arguments):
        out_path = os.path.join(self.scratch, f"{self.name}.out")
        with open(out_path, "w") as out:
            self.process = subprocess.Popen(
                [self.binary, "--font-service", *self.store, *self.extra, *arguments,
                 "--listen", f"127.0.0.1:{self.port.number}"],
                stdout=out, stderr=self.log,
                env={k: v for k, v in os.environ.items() if k != "KIVO_DEMO_PASSWORD"})

        def read_addresses():
            with open(out_path) as out:
                text = out.read()
            api = re.search(r"^listening on (\S+)$", text, re.M)
            fonts = re.search(r"^font service on (\S+)$", text, re.M)
            if self.process.poll() is not None:
                raise JourneyFailure(f"kivo_server ended with {self.process.returncode}")
            return (api.group(1), fonts.group(1)) if api and fonts else None

        self.api, self.fonts = wait_until("kivo_server to listen", read_addresses, 30)

    def add_administrator(self, name, password):
        subprocess.run([self.binary, "adduser", name, *self.store],
                       input=password + "\n", check=True, capture_output=True, text=True,
                       timeout=60)

    def stop(self):
        stop_process(self.process)
        self.log.close()
        self.port.close()

    def pause(self):
        """Stops the server; its data stays for resume()."""
        stop_process(self.process)

    def resume(self):
        """The same directory served again at the same address."""
        self._serve([])


class ReservedPort:
    """A TCP port on 127.0.0.1 kept for a server that must be told its port before it
    starts, or is started again on it: a socket bound to it with SO_REUSEADDR, never
    listening, holds it until close(). No other program's bind to port 0 nor any outgoing
    connection takes it meanwhile, and a server that binds with SO_REUSEADDR (kivo_server,
    HAProxy) still listens on it. A port only bound and released would be anyone's from
    the release until the server binds it, as during a server's pause."""

    def __init__(self):
        self._socket = socket.socket()
        self._socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._socket.bind(("127.0.0.1", 0))
        self.number = self._socket.getsockname()[1]

    def close(self):
        self._socket.close()


class Haproxy:
    """HAProxy from Debian in front of servers on loopback: round robin, health checks on
    /health every 100 ms, the PROXY protocol v2 from 127.0.0.2 (which the servers trust)."""

    def __init__(self, scratch, ports):
        self.folder = os.path.join(scratch, "haproxy")
        os.makedirs(self.folder)
        self.admin = os.path.join(self.folder, "admin.sock")
        self.port = ReservedPort()
        self.origin = f"http://127.0.0.1:{self.port.number}"
        servers = "".join(f"  server s{i} 127.0.0.1:{port}\n" for i, port in enumerate(ports))
        config = os.path.join(self.folder, "haproxy.cfg")
        with open(config, "w") as out:
            out.write(f"""global
  maxconn 512
  stats socket {self.admin} mode 600 level admin
defaults
  mode http
  timeout connect 2s
  timeout client 30s
  timeout server 30s
  timeout check 2s
  retries 3
  option redispatch 1
frontend directory
  bind {urllib.parse.urlsplit(self.origin).netloc}
  default_backend servers
backend servers
  balance roundrobin
  option httpchk GET /health
  http-check expect status 200
  default-server check inter 100ms fall 2 rise 2 send-proxy-v2 check-send-proxy source 127.0.0.2
{servers}""")
        self.log = open(os.path.join(self.folder, "haproxy.log"), "a")
        self.process = subprocess.Popen(["haproxy", "-db", "-f", config], stdout=self.log,
                                        stderr=self.log)
        wait_until("HAProxy to answer", lambda: self._ask("show info"), 30)

    def _ask(self, command):
        if self.process.poll() is not None:
            raise JourneyFailure(f"haproxy ended with {self.process.returncode}")
        try:
            with socket.socket(socket.AF_UNIX) as admin:
                admin.connect(self.admin)
                admin.sendall(command.encode() + b"\n")
                answer = b""
                while chunk := admin.recv(4096):
                    answer += chunk
                return answer.decode()
        except OSError:
            return ""

    def servers_up(self):
        """How many servers HAProxy counts as up (state 2 in "show servers state")."""
        lines = self._ask("show servers state servers").splitlines()
        return sum(1 for line in lines
                   if line[:1].isdigit() and len(line.split()) > 5 and line.split()[5] == "2")

    def wait_up(self, count):
        wait_until(f"HAProxy to count {count} servers up", lambda: self.servers_up() == count, 30)

    def stop(self):
        stop_process(self.process)
        self.log.close()
        self.port.close()


class BalancedServers:
    """Two kivo_server on one PostgreSQL database behind HAProxy, as a district runs them;
    the client talks to HAProxy. The first fills the database with the demo directory."""

    def __init__(self, server_binary, scratch, database):
        self.instances = []
        for index in range(2):
            self.instances.append(DemoServer(
                server_binary, scratch, database, demo=index == 0,
                extra=["--trusted-proxy", "127.0.0.2"], name=f"server{index}"))
        self.haproxy = Haproxy(scratch, [i.port.number for i in self.instances])
        self.haproxy.wait_up(2)
        self.api = self.haproxy.origin + "/kivo-api"
        self.fonts = self.haproxy.origin + "/fonts"

    def add_administrator(self, name, password):
        self.instances[0].add_administrator(name, password)

    def stop_instance(self, index):
        """SIGTERM, as a rolling restart sends it; HAProxy takes it out."""
        self.instances[index].pause()
        self.haproxy.wait_up(1)

    def start_instance(self, index):
        self.instances[index].resume()
        self.haproxy.wait_up(2)

    def restart_instance(self, index):
        self.stop_instance(index)
        self.start_instance(index)

    def stop(self):
        self.haproxy.stop()
        for instance in self.instances:
            instance.stop()


def stop_process(process, grace=5):
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(grace)


class Velmora:
    """One run of build/bundle/kivo_ui, as the launcher starts it."""

    def __init__(self, journey, config_home, extra_env=None):
        self.journey = journey
        env = dict(os.environ)
        env.update({
            "XDG_CONFIG_HOME": config_home,
            "KIVO_API_ADDRESS": journey.server.api,
            "KIVO_FONT_SERVICE": journey.server.fonts,
            "GTK_A11Y": "atk",
        })
        env.update(extra_env or {})
        self.log_path = os.path.join(journey.scratch, "kivo_ui.log")
        self.log = open(self.log_path, "a")
        self.log_start = self.log.tell()
        self.process = subprocess.Popen([journey.bundle_ui], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.window = wait_until("the Velmora window", self._find_window, 30)
        self.app = wait_until("kivo_ui on the accessibility bus", self._find_app, 30)
        # The window manager focuses a new window; make sure it is ours.
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], timeout=10,
                       capture_output=True)

    def _find_window(self):
        if self.process.poll() is not None:
            raise JourneyFailure(f"kivo_ui ended with {self.process.returncode}")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(self.process.pid), "--name", "^Velmora$"],
                               capture_output=True, text=True, timeout=10)
        ids = found.stdout.split()
        return ids[0] if ids else None

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            try:
                if app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def frame(self):
        frames = [c for c in children(self.app) if c.getRoleName() == "frame"]
        if not frames:
            raise JourneyFailure("kivo_ui has no window on the accessibility bus")
        return frames[0]

    def stop(self):
        """Stops the program; the GLib warnings and criticals it printed while it ran."""
        stop_process(self.process)
        self.log.close()
        with open(self.log_path, "rb") as log:
            log.seek(self.log_start)
            return glib_complaints(log.read().decode(errors="replace"))

    def resize(self, width, height):
        subprocess.run(["xdotool", "windowsize", "--sync", self.window, str(width),
                        str(height)], check=True, timeout=10)


class ScreenReader:
    """Orca, GNOME's screen reader, beside the program, speaking through speech-dispatcher's
    dummy output module: what it spoke, in order, read from its debug log.

    Only one Orca may run on the machine (`orca --replace` kills every other one of the
    user, another test run's too), so Orca runs only while this holds the machine-wide
    lock that everything here starting an Orca takes."""

    LOCK = "/tmp/velmora-orca.lock"
    LOCK_WAIT = 120
    # An utterance: "SPEECH OUTPUT: '...'", then the voice when it is not the default one;
    # a text of several lines goes on, indented, on the lines under it. Echoes of the
    # keys pressed, logged with a space before the voice, are not taken: they only
    # repeat what the journey typed.
    SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)?(?:\{.*\})?$", re.S)
    CONTINUED = " " * 18

    def __init__(self, scratch):
        self.scratch = os.path.join(scratch, "orca")
        os.makedirs(self.scratch)
        self.processes = []
        self.lines = []
        self.lines_lock = threading.Lock()
        self.log = open(os.path.join(self.scratch, "processes.log"), "a")
        self.debug_log = open(os.path.join(self.scratch, "orca-debug.log"), "wb")
        self.terminal = None
        self.reader = None
        self.lock = open(self.LOCK, "a")
        try:
            wait_until("the machine's one screen reader to be free", self._take_lock,
                       self.LOCK_WAIT)
            self._start()
        except BaseException:
            self.stop()
            raise

    def _take_lock(self):
        try:
            fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False

    def _start(self):
        config = os.path.join(self.scratch, "config")
        os.makedirs(os.path.join(config, "speech-dispatcher"))
        # Without an output module that takes everything, Orca stops speaking after its
        # first few utterances on a machine without a sound device.
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as conf:
            conf.write('AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n'
                       'AudioOutputMethod "libao"\n')
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        # Ours, in the foreground, rather than one that Orca would start and leave behind.
        speechd_socket = os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher",
                                      "speechd.sock")
        self._spawn(["speech-dispatcher", "--run-single", "--timeout", "0"], env)
        wait_until("speech-dispatcher's socket", lambda: os.path.exists(speechd_socket), 30)
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env)
        # Orca writes its log to a file in blocks of 8 KB, so the last utterance could
        # wait there for more; to a terminal it writes each line at once.
        master, self.terminal = os.openpty()
        tty.setraw(self.terminal)
        self.reader = threading.Thread(target=self._read_log, args=(master,), daemon=True)
        self.reader.start()
        # Braille off, so that nothing waits on a display that is not there.
        self._spawn(["orca", "--replace", "-u", os.path.join(self.scratch, "preferences"),
                     "-d", "braille", f"--debug-file={os.ttyname(self.terminal)}"], env)
        wait_until("Orca to say it is on", lambda: "Screen reader on." in self.spoken(), 60)

    def _spawn(self, command, env):
        self.processes.append(subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                               stdout=self.log, stderr=subprocess.STDOUT))

    def _read_log(self, master):
        pending = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # every writer has closed the terminal
                chunk = b""
            if not chunk:
                break
            self.debug_log.write(chunk)
            *complete, pending = (pending + chunk).split(b"\n")
            with self.lines_lock:
                self.lines.extend(line.decode("utf-8", "replace") for line in complete)
        os.close(master)

    def _log_lines(self):
        for process in self.processes:
            if process.poll() is not None:
                raise JourneyFailure(f"{process.args[0]} ended with {process.returncode}")
        with self.lines_lock:
            return list(self.lines)

    def _utterances(self, lines, since):
        """(line, text) of every utterance from line `since` on."""
        said = []
        for index in range(since, len(lines)):
            if "SPEECH OUTPUT: '" not in lines[index]:
                continue
            text = lines[index]
            for more in lines[index + 1:]:
                if self.SPOKEN.search(text) or not more.startswith(self.CONTINUED):
                    break
                text += "\n" + more[len(self.CONTINUED):]
            match = self.SPOKEN.search(text)
            if match:
                # As a listener hears it: line breaks are pauses like spaces.
                said.append((index, " ".join(match.group(1).split())))
        return said

    def spoken(self, since=0):
        """Every utterance from the mark `since` on, in order."""
        return [text for _, text in self._utterances(self._log_lines(), since)]

    def mark(self):
        """A place in what Orca logs, from which spoken() and wait_spoken() look."""
        with self.lines_lock:
            return len(self.lines)

    def wait_spoken(self, since, *wanted, timeout=DEFAULT_WAIT):
        """Waits until Orca has said each of `wanted` (texts or patterns) in this order after
        the mark `since`, and has finished presenting what said the last of them; returns
        every utterance from the mark to there. Fails with what it did say otherwise."""
        def probe():
            lines = self._log_lines()
            said = self._utterances(lines, since)
            position = 0
            for want in wanted:
                while position < len(said) and not _name_matches(said[position][1], want):
                    position += 1
                if position == len(said):
                    return None
                position += 1
            # An event may be presented in several utterances (a name, then a role in
            # another voice): all of them are in once Orca logs the end of the event.
            last_line = said[position - 1][0]
            end = next((index for index in range(last_line, len(lines))
                        if lines[index].startswith("^^^^^ PROCESS")), None)
            if end is None:
                return None
            return [text for index, text in said if index < end]
        try:
            return wait_until(f"Orca to say {list(wanted)!r}", probe, timeout)
        except JourneyFailure as failure:
            raise JourneyFailure(f"{failure}; it said {self.spoken(since)}") from None

    # Orca follows the focus; Notify is False where it learnt of the move from another
    # event than the focus change (the caret that a focused field moved, say).
    LOCUS = re.compile(r"ORCA: Changing locusOfFocus from .* to \[(.*?) \| (.*)\]\. Notify: \w+$")

    def wait_focus_spoken(self, since, timeout=DEFAULT_WAIT):
        """The next control that Orca moved its focus to after the mark `since`, as
        (role, name), and what it said for it."""
        def probe():
            lines = self._log_lines()
            for index in range(since, len(lines)):
                locus = self.LOCUS.search(lines[index])
                if locus is None:
                    continue
                end = next((later for later in range(index, len(lines))
                            if lines[later].startswith("^^^^^ PROCESS")), None)
                if end is None:
                    return None
                said = [text for line, text in self._utterances(lines[:end], index)]
                return (locus.group(1), locus.group(2)), said
            return None
        try:
            return wait_until("Orca to follow the focus", probe, timeout)
        except JourneyFailure as failure:
            raise JourneyFailure(f"{failure}; it said {self.spoken(since)}") from None

    def wait_caught_up(self, name, timeout=10):
        """Waits until the last control Orca moved its focus to is the one named `name` and
        Orca is done presenting it, so that what it says next answers the next key.
        Gives up quietly after `timeout`: the words checked afterwards tell."""
        def probe():
            lines = self._log_lines()
            for index in range(len(lines) - 1, -1, -1):
                locus = self.LOCUS.search(lines[index])
                if locus is not None:
                    return locus.group(2) == name and any(
                        line.startswith("^^^^^ PROCESS") for line in lines[index:])
            return False
        try:
            wait_until(f"Orca to catch up with the focus on {name!r}", probe, timeout)
        except JourneyFailure:
            pass

    def stop(self):
        for process in reversed(self.processes):
            stop_process(process)
        self.processes = []
        if self.terminal is not None:
            os.close(self.terminal)
            self.terminal = None
        if self.reader is not None:
            self.reader.join(10)
            self.reader = None
        self.debug_log.close()
        self.log.close()
        # Orca has ended: the next one may start.
        self.lock.close()


class Journey:
    """What one journey works with; `with Journey(...) as j:` cleans up even on failure."""

    def __init__(self, name):
        self.name = name
        self.bundle_ui = os.environ["KIVO_E2E_UI"]
        self.server_binary = os.environ["KIVO_E2E_SERVER"]
        self.artifacts = os.environ.get("KIVO_E2E_ARTIFACTS", os.getcwd())
        self.scratch = tempfile.mkdtemp(prefix=f"velmora-e2e-{name}-")
        self.tmpdir = os.path.join(self.scratch, "tmp")
        os.makedirs(self.tmpdir)
        self.config_home = os.path.join(self.scratch, "config")
        os.makedirs(self.config_home)
        self.window_manager = None
        self.server = None
        self.velmora = None
        # Set: the server keeps the directory in a PostgreSQL of the journey's own.
        self.postgres_script = os.environ.get("KIVO_E2E_POSTGRES_CLUSTER")
        self.postgres = None
        self.screen_reader = None
        # Set: two servers on that database behind HAProxy.
        self.balanced = bool(os.environ.get("KIVO_E2E_BALANCED"))
        # GLib warnings and criticals kivo_ui printed in this journey.
        self.complaints = []

    def __enter__(self):
        try:
            wait_until("the window manager", self._window_manager_running, 30)
            if self.postgres_script:
                self.postgres = PostgresCluster(self.postgres_script)
            if self.balanced:
                self.server = BalancedServers(self.server_binary, self.scratch,
                                              self.postgres.uri)
            else:
                self.server = DemoServer(self.server_binary, self.scratch,
                                         self.postgres.uri if self.postgres else None)
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _window_manager_running(self):
        # Started again if it ended (a display that was not ready yet, say).
        if self.window_manager is None or self.window_manager.poll() is not None:
            with open(os.path.join(self.scratch, "openbox.log"), "a") as log:
                self.window_manager = subprocess.Popen(["openbox", "--sm-disable"],
                                                       stdout=log, stderr=log)
        probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True, timeout=5)
        return "window id" in probe.stdout

    def __exit__(self, kind, error, trace):
        if error is not None:
            self.save_evidence(error)
        if self.velmora is not None:
            self.complaints += self.velmora.stop()
        for part in (self.screen_reader, self.server, self.postgres):
            if part is not None:
                part.stop()
        stop_process(self.window_manager)
        if error is None and self.complaints:
            raise JourneyFailure("kivo_ui printed GLib warnings or criticals (log in "
                                 f"{self.scratch}):\n" + "\n".join(self.complaints))
        if error is None:
            shutil.rmtree(self.scratch, ignore_errors=True)
        return False

    def save_evidence(self, error):
        os.makedirs(self.artifacts, exist_ok=True)
        stem = os.path.join(self.artifacts, f"{self.name}-failure")
        subprocess.run(["import", "-window", "root", stem + ".png"], timeout=30,
                       capture_output=True)
        with open(stem + "-atspi.txt", "w") as out:
            out.write(f"{type(error).__name__}: {error}\n")
            out.write(f"focused: {self.focus_description()}\n\n")
            if self.velmora is not None:
                try:
                    dump_tree(self.velmora.app, out)
                except Exception as dump_error:
                    out.write(f"tree unreadable: {dump_error}\n")
        if self.screen_reader is not None:
            with open(stem + "-spoken.txt", "w") as out:
                try:
                    out.write("\n".join(self.screen_reader.spoken()) + "\n")
                except Exception as read_error:
                    out.write(f"unreadable: {read_error}\n")
        print(f"screenshot: {stem}.png\naccessibility tree: {stem}-atspi.txt\n"
              f"logs: {self.scratch}", file=sys.stderr)

    # --- the program ---

    def _install_fake_viewer(self):
        """The desktop's default programs for PDFs and spreadsheets, and for web, mail,
        telephone and message addresses, as far as GIO can tell: each only notes what it
        was asked to open (a file's path, an address as given)."""
        data_home = os.path.join(self.scratch, "data")
        applications = os.path.join(data_home, "applications")
        os.makedirs(applications, exist_ok=True)
        viewer = os.path.join(self.scratch, "viewer.sh")
        with open(viewer, "w") as script:
            script.write('#!/bin/sh\nprintf "%s\\n" "$@" >>"$(dirname "$0")/opened.txt"\n')
        os.chmod(viewer, 0o755)
        handlers = {
            "velmora-e2e-viewer.desktop": ("%f", ["application/pdf", "text/csv"]),
            "velmora-e2e-launcher.desktop": ("%u", [f"x-scheme-handler/{scheme}" for scheme in
                                                    ("http", "https", "mailto", "tel", "sms")]),
        }
        defaults = ["[Default Applications]"]
        for name, (argument, types) in handlers.items():
            with open(os.path.join(applications, name), "w") as entry:
                entry.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                            f"Exec={viewer} {argument}\nMimeType={';'.join(types)};\n")
            defaults += [f"{kind}={name}" for kind in types]
        with open(os.path.join(self.config_home, "mimeapps.list"), "w") as mimeapps:
            mimeapps.write("\n".join(defaults) + "\n")
        return data_home

    def opened_files(self):
        try:
            with open(os.path.join(self.scratch, "opened.txt")) as opened:
                return opened.read().splitlines()
        except FileNotFoundError:
            return []

    def start_screen_reader(self):
        """Orca, started before the program as on a blind user's desktop."""
        self.screen_reader = ScreenReader(self.scratch)
        return self.screen_reader

    def start(self, extra_env=None):
        env = {"TMPDIR": self.tmpdir, "XDG_DATA_HOME": self._install_fake_viewer()}
        env.update(extra_env or {})
        self.velmora = Velmora(self, self.config_home, env)
        return self.velmora

    def restart(self):
        self.complaints += self.velmora.stop()
        self.velmora = None
        return self.start()

    # --- keys ---

    def key(self, *keys, delay_ms=40):
        run(["xdotool", "key", "--delay", str(delay_ms), *keys])

    def type(self, text):
        run(["xdotool", "type", "--delay", "40", text])

    # --- the tree ---

    def find_all(self, role=None, name=None, within=None):
        root = within or self.velmora.frame()
        found = []
        for accessible in walk_showing(root):
            if role is not None and accessible.getRoleName() != role:
                continue
            if name is not None and not _name_matches(accessible.name, name):
                continue
            found.append(accessible)
        return found

    def find(self, role=None, name=None, within=None):
        found = self.find_all(role, name, within)
        return found[0] if found else None

    def wait_for(self, role=None, name=None, within=None, timeout=DEFAULT_WAIT):
        what = f"[{role or 'any'}] {name!r} on screen" if name is not None else f"a {role}"
        return wait_until(what, lambda: self.find(role, name, within), timeout)

    def wait_gone(self, role=None, name=None, timeout=DEFAULT_WAIT):
        wait_until(f"[{role or 'any'}] {name!r} to leave the screen",
                   lambda: self.find(role, name) is None, timeout)

    def focused(self):
        for accessible in walk_showing(self.velmora.app):
            if has_state(accessible, pyatspi.STATE_FOCUSED):
                return accessible
        return None

    def focus_description(self):
        try:
            focused = self.focused() if self.velmora is not None else None
        except Exception as error:
            return f"unreadable ({error})"
        return describe(focused) if focused is not None else "nothing"

    def wait_focus(self, role=None, name=None, timeout=DEFAULT_WAIT):
        def probe():
            focused = self.focused()
            if focused is None:
                return None
            if role is not None and focused.getRoleName() != role:
                return None
            if name is not None and not _name_matches(focused.name, name):
                return None
            return focused

        try:
            return wait_until(f"the focus on [{role or 'any'}] {name!r}", probe, timeout)
        except JourneyFailure as failure:
            raise JourneyFailure(f"{failure}; it is on {self.focus_description()}") from None

    def tab_to(self, role=None, name=None, key="Tab", limit=60):
        """Presses Tab (or `key`) until the focus lands on a matching control."""
        seen = []
        for _ in range(limit):
            self.key(key)
            time.sleep(0.05)
            focused = wait_until("a focused control", self.focused, 5)
            seen.append(describe(focused))
            self.check_on_screen(focused)
            if (role is None or focused.getRoleName() == role) and (
                    name is None or _name_matches(focused.name, name)):
                return focused
        raise JourneyFailure(f"{key} never reached [{role or 'any'}] {name!r}; it visited: " +
                             ", ".join(seen))

    def check_on_screen(self, accessible):
        """Fails unless `accessible` lies inside the window, where the user can see it."""
        x, y, width, height = extents(accessible)
        wx, wy, wwidth, wheight = extents(self.velmora.frame())
        if not (width > 0 and height > 0 and x >= wx and y >= wy and x + width <= wx + wwidth
                and y + height <= wy + wheight):
            raise JourneyFailure(f"the focus is on {describe(accessible)} at {x},{y} "
                                 f"{width}x{height}, outside the window at {wx},{wy} "
                                 f"{wwidth}x{wheight}")

    def screenshot(self, label):
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, f"{self.name}-{label}.png")
        subprocess.run(["import", "-window", "root", path], timeout=30, capture_output=True)
        return path


def _name_matches(actual, wanted):
    if isinstance(wanted, re.Pattern):
        return bool(actual) and wanted.search(actual) is not None
    return actual == wanted


def check(condition, message):
    if not condition:
        raise JourneyFailure(message)


def main(journeys):
    """Runs the journey named on the command line; exit status 0 when it passes."""
    if len(sys.argv) != 2 or sys.argv[1] not in journeys:
        print(f"usage: {sys.argv[0]} {'|'.join(journeys)}", file=sys.stderr)
        return 2
    name = sys.argv[1]
    started = time.monotonic()

    def stop(signum, frame):
        raise JourneyFailure(f"stopped by signal {signum} after {time.monotonic() - started:.0f} s")

    # Either way the journey's own clean-up runs: the processes stop, the evidence stays.
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGALRM, stop)
    signal.alarm(JOURNEY_LIMIT)
    try:
        with Journey(name) as journey:
            journeys[name](journey)
    except Exception:
        traceback.print_exc()
        print(f"journey {name} FAILED after {time.monotonic() - started:.1f} s", file=sys.stderr)
        return 1
    print(f"journey {name} passed in {time.monotonic() - started:.1f} s")
    return 0
