"""The journeys a keyboard-only user takes through Velmora, against a demo
server, checked through the accessibility bus and, where the program writes
something, against what the server and the written files hold.

Run one with tests/e2e/run_journey.sh NAME (CTest runs each as e2e_NAME).
"""

import csv
import json
import os
import re
import subprocess
import sys
import time
import urllib.parse
import urllib.request

import pyatspi

from velmora_e2e import (JourneyFailure, check, children, describe, extents, main,
                         wait_until, walk_showing)

ADMIN = "careers-office"
ADMIN_PASSWORD = "Kestrel harbour 42"


# --- what the server holds ---------------------------------------------------------------------


def server_get(journey, path):
    with urllib.request.urlopen(journey.server.api + path, timeout=10) as reply:
        return json.loads(reply.read().decode("utf-8"))


def business_overview(journey, filters=None):
    """Business names by type label order of the server's reply: [(type, [names])]."""
    query = "?filters=" + ",".join(filters) if filters else ""
    groups = server_get(journey, "/businessdata/overview/types" + query)
    return [(kind, [b["name"] for b in businesses]) for kind, businesses in groups.items()]


def letters_only(text):
    return re.sub(r"[^a-zA-Z]", "", text).lower()


# --- reading the screens -----------------------------------------------------------------------


def entry_title(item):
    """The title of an overview entry: the first named text in it."""
    for accessible in _descendants(item):
        if accessible.getRoleName() == "label" and accessible.name:
            return accessible.name
    return None


def _descendants(accessible):
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is None:
            continue
        yield child
        yield from _descendants(child)


def entries(journey):
    """The overview entries on screen, top to bottom and left to right."""
    items = journey.find_all("list item")
    return sorted(items, key=lambda item: (extents(item)[1], extents(item)[0]))


def entry_titles(journey):
    return [entry_title(item) for item in entries(journey)]


def wait_entry_titles(journey, what, accept, timeout=15):
    return wait_until(what, lambda: (lambda t: t if t and accept(t) else None)(
        entry_titles(journey)), timeout)


def on_overview(journey, hint="Search Businesses"):
    return journey.find("text", hint) is not None


def wait_screen(journey, title, timeout=15):
    """A pushed screen: its top bar shows Back and its title."""
    journey.wait_for("push button", "Back", timeout=timeout)
    return journey.wait_for("label", title, timeout=timeout)


def checked(accessible):
    states = accessible.getState()
    return states.contains(pyatspi.STATE_CHECKED) or states.contains(pyatspi.STATE_PRESSED)


def focus_on(journey, role=None, name=None, key="Tab"):
    """Moves the focus to a control with Tab (or `key`), unless it is there already."""
    focused = journey.focused()
    if focused is not None and (role is None or focused.getRoleName() == role) and (
            name is None or focused.name == name):
        return focused
    return journey.tab_to(role, name, key=key)


def check_focus_on_screen(journey):
    journey.check_on_screen(journey.wait_focus())


# --- steps shared by journeys ------------------------------------------------------------------


def open_first_business_and_back(journey):
    """Tab to the first business, open it, its listing, its business, then Escape home."""
    first = journey.tab_to("list item")
    check_focus_on_screen(journey)
    visible = entry_titles(journey)
    title = entry_title(first)
    check(title == visible[0],
          f"Tab reached the entry {title!r} first, but the first on screen is {visible[0]!r}")
    journey.key("Return")
    wait_screen(journey, title)
    check(not on_overview(journey), "the overview is still on screen under the business")

    listing_heading = journey.wait_for("label", re.compile(r"^Available Postitions \(\d+\)$"))
    count = int(re.search(r"\d+", listing_heading.name).group())
    check(count > 0, f"{title!r} has no listing to open: {listing_heading.name!r}")
    business = server_business_by_name(journey, title)
    listing_name = business["listings"][0]["name"]
    focus_on(journey, "push button", listing_name)
    check_focus_on_screen(journey)
    journey.key("Return")
    wait_screen(journey, listing_name)

    focus_on(journey, "push button", title)
    journey.key("Return")
    wait_until(f"the business {title!r} again",
               lambda: journey.find("label", listing_heading.name) is not None)

    # Back through the three screens to the overview, with Escape and Alt+Left.
    journey.key("Escape")
    wait_screen(journey, listing_name)
    journey.key("alt+Left")
    journey.wait_for("label", listing_heading.name)
    journey.key("Escape")
    wait_until("the businesses overview", lambda: on_overview(journey))
    return title


def server_business_by_name(journey, name):
    for entry in server_get(journey, "/businessdata/businessnames"):
        if entry["name"] == name:
            return server_get(journey, f"/businessdata/business/{entry['id']}")
    raise JourneyFailure(f"the server has no business named {name!r}")


def sign_in(journey, remember, wrong_password_first=False):
    journey.server.add_administrator(ADMIN, ADMIN_PASSWORD)
    focus_on(journey, "push button", "Sign in")
    journey.key("Return")
    wait_screen(journey, "Admin Sign In")
    focus_on(journey, "text", "Username")
    journey.type(ADMIN)
    password = focus_on(journey, "password text", "Password")
    if wrong_password_first:
        # Enter in the password field signs in; the refusal is shown, the screen stays.
        journey.type(ADMIN_PASSWORD[::-1])
        journey.key("Return")
        # Shown under the fields as a notification, which screen readers speak.
        journey.wait_for("notification", "Invalid Username/Password", timeout=30)
        check(is_showing_safe(password),
              "the sign-in screen left after a refusal")
        focus_on(journey, "password text", "Password", key="shift+Tab")
        journey.key("ctrl+a", "BackSpace")
    journey.type(ADMIN_PASSWORD)
    if remember:
        box = focus_on(journey, "check box", "Remember me")
        journey.key("space")
        wait_until("Remember me to be ticked", lambda: checked(box))
    focus_on(journey, "push button", "Sign in")
    journey.key("Return")
    # Argon2 on a shared machine: the sign-in may take a few seconds.
    wait_until("the overview after signing in", lambda: on_overview(journey), 30)
    journey.wait_for("push button", "Account", timeout=30)


# --- the journeys ------------------------------------------------------------------------------


TYPE_LABELS = {"food": "Food Related", "shop": "Shops", "outdoors": "Outdoors",
               "manufacturing": "Manufacturing", "entertainment": "Entertainment",
               "other": "Other"}


def check_spoken(item, *parts):
    """A screen reader reads an entry as one sentence holding each of `parts`."""
    check(item.name and all(part in item.name for part in parts),
          f"the entry is read as {item.name!r}, not as a sentence with {parts}")


def move_in_list(journey, key, accept, what):
    """Presses an arrow (or Home, End) in the list; the newly focused entry, on screen."""
    journey.key(key)
    focused = wait_until(what, lambda: (lambda f: f if f is not None and
                                        f.getRoleName() == "list item" and accept(f)
                                        else None)(journey.focused()), 5)
    journey.check_on_screen(focused)
    return focused


def keyboard_browse(journey):
    """Open a business, its listing and its business again, move in the list, search,
    filter, the shortcuts window and quitting: keys only."""
    journey.start()
    journey.wait_for("list item", timeout=30)
    first_title = open_first_business_and_back(journey)

    # The arrows move between entries: Right within a row, Down to the next row.
    first = journey.wait_focus("list item")
    check(entry_title(first) == first_title, f"Escape left the focus on {describe(first)}")
    business = server_business_by_name(journey, first_title)
    check_spoken(first, first_title, TYPE_LABELS[business["type"]])
    x, y, _, _ = extents(first)
    right = move_in_list(journey, "Right", lambda f: extents(f)[0] > x and extents(f)[1] == y,
                         "Right to the next entry of the row")
    move_in_list(journey, "Down", lambda f: extents(f)[0] == extents(right)[0] and
                 extents(f)[1] > y, "Down to the entry below")
    move_in_list(journey, "End", lambda f: entry_title(f) != first_title,
                        "End to the last entry")
    move_in_list(journey, "Home", lambda f: entry_title(f) == first_title,
                 "Home to the first entry")

    # Search by typing: the field narrows what is loaded, by the letters of the names.
    overview = business_overview(journey)
    every_name = [name for _, names in overview for name in names]
    focus_on(journey, "text", "Search Businesses", key="shift+Tab")
    journey.type("wok")
    expected = [n for n in every_name if "wok" in letters_only(n)]
    check(expected, "the demo data has no business with 'wok' in its name")
    wait_entry_titles(journey, f"only {expected} after searching 'wok'",
                      lambda titles: sorted(titles) == sorted(expected))
    journey.key("ctrl+a", "BackSpace")
    wait_entry_titles(journey, "every business again after clearing the search",
                      lambda titles: len(titles) > len(expected))

    # A filter chosen with the keyboard: the server answers for that type only.
    focus_on(journey, "push button", "Filter Options")
    journey.key("Return")
    dialog = journey.wait_for("dialog", "Filter Options")
    chip = focus_on(journey, "toggle button", "Shops")
    journey.key("space")
    wait_until("the Shops chip to be selected", lambda: checked(chip))
    focus_on(journey, "push button", "Apply")
    journey.key("Return")
    wait_until("the filter dialog to close", lambda: not is_showing_safe(dialog))
    shops = dict(business_overview(journey, ["shop"]))["shop"]
    wait_entry_titles(journey, f"only the shops {shops[:3]}... after the filter",
                      lambda titles: set(titles) <= set(shops) and titles[0] == shops[0])
    check(journey.find("label", "Food Related") is None,
          "the Food Related section is still shown with the Shops filter")
    journey.wait_for("label", "Shops")

    # Ctrl+? lists the shortcuts; Escape closes the list, Ctrl+Q the program.
    journey.key("ctrl+question")
    wait_until("the shortcuts window", lambda: shortcut_listed(journey, "Search the overview"))
    journey.key("Escape")
    wait_until("the shortcuts window to close",
               lambda: not shortcut_listed(journey, "Search the overview"))
    journey.key("ctrl+q")
    status = wait_until("kivo_ui to end", lambda: (lambda code: (code,) if code is not None
                                                   else None)(journey.velmora.process.poll()))
    check(status == (0,), f"kivo_ui ended with {status[0]} after Ctrl+Q")


def shortcut_listed(journey, title):
    return any(a.name == title for window in children(journey.velmora.app)
               for a in walk_showing(window))


def is_showing_safe(accessible):
    try:
        return accessible.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def remember_sign_in(journey):
    """Sign in with Remember me; the next start signs in again by itself."""
    journey.start()
    journey.wait_for("list item", timeout=30)
    check(journey.find("push button", "Add") is None, "the add button shows before signing in")
    sign_in(journey, remember=True, wrong_password_first=True)
    journey.wait_for("push button", "Add")

    preferences_path = os.path.join(journey.config_home, "velmora", "preferences.json")
    with open(preferences_path) as preferences:
        stored = preferences.read()
    check(ADMIN_PASSWORD not in stored, "the password is stored in the preferences file")

    journey.restart()
    journey.wait_for("list item", timeout=30)
    journey.wait_for("push button", "Account", timeout=30)
    journey.wait_for("push button", "Add")

    focus_on(journey, "push button", "Account")
    journey.key("Return")
    journey.wait_for("dialog", f"Hi, {ADMIN}!")
    journey.wait_for("label", f"You are logged in as an admin with username {ADMIN}.")
    focus_on(journey, "push button", "Cancel")
    journey.key("Return")
    journey.wait_gone("dialog", f"Hi, {ADMIN}!")


NEW_BUSINESS = {
    "Business Name (required)": "Quillfeather Studio",
    "Business Description (required)": "Stage sets and props for the town theatre.",
    "Website": "quillfeather.example",
    "Contact Information Name (required)": "Ada Quill",
    "Contact Phone #": "5551234567",
    "Contact Email": "ada@quillfeather.example",
    "Location Name (required)": "Old Mill",
    "Location Address (required)": "12 River Road, Velmora Falls",
    "Other Notes": "Takes two students each term.",
}
NEW_LISTING = {
    "Job Listing Name (required)": "Junior Set Painter",
    "Job Listing Description (required)": "Paint flats and props before each premiere.",
    "Wage Information": "$14.50/hour",
}


def pick(journey, picker, entry):
    """Chooses an entry of a picker with the keyboard: Enter opens it, arrows, Enter."""
    button = focus_on(journey, "push button", picker)
    journey.key("Return")
    for _ in range(12):
        focused = wait_until("an entry of the open picker",
                             lambda: (lambda f: f if f is not None and
                                      f.getRoleName() == "list item" else None)(
                                 journey.focused()), 5)
        if entry_title(focused) == entry:
            journey.key("Return")
            wait_until(f"{picker!r} to show {entry!r}", lambda: button.description == entry)
            return
        journey.key("Down")
    raise JourneyFailure(f"the picker {picker!r} has no entry {entry!r}")


def fill(journey, fields):
    for label, text in fields.items():
        focus_on(journey, None, label)
        journey.key("ctrl+a", "BackSpace")
        journey.type(text)


def save(journey):
    focus_on(journey, "push button", "Save")
    journey.key("Return")


def search_for(journey, text, hint):
    """Ctrl+F and the text: the overview narrows itself as the user types."""
    journey.wait_for("text", hint, timeout=30)
    journey.wait_for("list item", timeout=30)
    journey.key("ctrl+f")
    journey.wait_focus("text", hint)
    journey.key("ctrl+a", "BackSpace")
    journey.type(text)


def wait_only_entry(journey, title):
    return wait_entry_titles(journey, f"the one entry {title!r}", lambda t: t == [title])


def wait_no_results(journey):
    journey.wait_for("label", "No results found!\nPlease change your search filters.")
    check(not entries(journey), "entries are still shown where none should be")


def shown_in_form(journey, text):
    """A visible text (a label, or a notification that is announced) with that text, also
    where the form must be scrolled to see it."""
    return any(a.name == text and
               a.getState().contains(pyatspi.STATE_VISIBLE)
               for a in _descendants(journey.velmora.frame()))


def open_entry(journey, title):
    item = journey.tab_to("list item")
    check(entry_title(item) == title, f"Tab reached {entry_title(item)!r}, not {title!r}")
    journey.key("Return")


def confirm_delete(journey, name):
    focus_on(journey, "push button", "Delete")
    journey.key("Return")
    journey.wait_for("dialog", "Are You Sure?")
    journey.wait_for("label", f"This will permanently delete {name}.")
    focus_on(journey, "push button", "Yes")
    journey.key("Return")


def server_names(journey):
    return [entry["name"] for entry in server_get(journey, "/businessdata/businessnames")]


def add_new_business(journey):
    """Fills the open Add New Business form with NEW_BUSINESS and saves it; the fresh home
    finds it."""
    fill(journey, {k: v for k, v in NEW_BUSINESS.items()
                   if k != "Contact Information Name (required)"})
    pick(journey, "Business Type", "Entertainment")
    fill(journey, {"Contact Information Name (required)":
                   NEW_BUSINESS["Contact Information Name (required)"]})
    save(journey)
    search_for(journey, "quillfeather", "Search Businesses")
    wait_only_entry(journey, NEW_BUSINESS["Business Name (required)"])


def rename_business(journey, name, new_name):
    """From the business's detail screen: its edit form gives it the new name, which the fresh
    home finds; returns the new name."""
    wait_screen(journey, name)
    focus_on(journey, "push button", "Edit")
    journey.key("Return")
    wait_screen(journey, f"Edit {name}")
    fill(journey, {"Business Name (required)": new_name})
    journey.key("ctrl+s")
    search_for(journey, "quillfeather", "Search Businesses")
    wait_only_entry(journey, new_name)
    return new_name


def edit_entries(journey):
    """Create a business, add a listing, edit both, delete both; each on a fresh home."""
    journey.start()
    journey.wait_for("list item", timeout=30)
    sign_in(journey, remember=False)
    business_name = NEW_BUSINESS["Business Name (required)"]
    listing_name = NEW_LISTING["Job Listing Name (required)"]

    # Ctrl+N: a new business from the businesses overview.
    journey.key("ctrl+n")
    wait_screen(journey, "Add New Business")
    # Saved at once, the form stays and says what is missing.
    journey.key("ctrl+s")
    for message in ("Name is required", "Description is required", "Business type is required",
                    "Contact name is required", "At least one contact method is required",
                    "Location name is required", "Location Address is required"):
        wait_until(f"the message {message!r} in the form", lambda: shown_in_form(journey, message))
    check(journey.find("label", "Add New Business") is not None, "the empty form was saved")
    add_new_business(journey)
    stored = server_business_by_name(journey, business_name)
    check(stored.get("type") == "entertainment" and
          stored.get("contactPhone") == "(555) 123-4567" and
          stored.get("website") == "https://quillfeather.example" and
          stored.get("notes") == NEW_BUSINESS["Other Notes"],
          f"the server holds the new business as {stored}")

    # A listing for it, from its detail screen.
    open_entry(journey, business_name)
    wait_screen(journey, business_name)
    focus_on(journey, "push button", "Add job listing")
    journey.key("Return")
    wait_screen(journey, "Add New Job Listing")
    journey.wait_for("push button", "Offering Business", timeout=30)
    fill(journey, NEW_LISTING)
    pick(journey, "Job Type", "Other")
    pick(journey, "Offer Type", "Internship")
    save(journey)
    search_for(journey, "set painter", "Search Job Listings")
    wait_only_entry(journey, f"{listing_name} (Internship)")
    listings = server_business_by_name(journey, business_name)["listings"]
    check([(l["name"], l["type"], l["offerType"], l.get("wage")) for l in listings] ==
          [(listing_name, "other", "internship", "$14.50/hour")],
          f"the server holds the business's listings as {listings}")

    # Edit the listing from its detail screen.
    listing_name = "Junior Scenic Painter"
    open_entry(journey, "Junior Set Painter (Internship)")
    wait_screen(journey, "Junior Set Painter")
    focus_on(journey, "push button", "Edit")
    journey.key("Return")
    wait_screen(journey, "Edit Junior Set Painter")
    journey.wait_for("push button", "Offering Business", timeout=30)
    fill(journey, {"Job Listing Name (required)": listing_name})
    journey.key("ctrl+s")
    search_for(journey, "scenic", "Search Job Listings")
    wait_only_entry(journey, f"{listing_name} (Internship)")

    # Edit the business, reached from its listing.
    open_entry(journey, f"{listing_name} (Internship)")
    wait_screen(journey, listing_name)
    focus_on(journey, "push button", business_name)
    journey.key("Return")
    business_name = rename_business(journey, business_name, "Quillfeather Stagecraft")
    stored = server_business_by_name(journey, business_name)
    check([l["name"] for l in stored["listings"]] == [listing_name],
          f"the edited business lost or changed its listing: {stored['listings']}")

    # Delete the listing, then the business.
    open_entry(journey, business_name)
    wait_screen(journey, business_name)
    focus_on(journey, "push button", listing_name)
    journey.key("Return")
    wait_screen(journey, listing_name)
    confirm_delete(journey, listing_name)
    search_for(journey, "scenic", "Search Job Listings")
    wait_no_results(journey)
    check(server_business_by_name(journey, business_name)["listings"] == [],
          "the server still holds the deleted listing")

    focus_on(journey, "push button", "Businesses", key="shift+Tab")
    journey.key("Return")
    search_for(journey, "quillfeather", "Search Businesses")
    wait_only_entry(journey, business_name)
    open_entry(journey, business_name)
    wait_screen(journey, business_name)
    confirm_delete(journey, business_name)
    search_for(journey, "quillfeather", "Search Businesses")
    wait_no_results(journey)
    check(business_name not in server_names(journey),
          "the server still holds the deleted business")


def no_retry_offered(journey, when):
    """No screen says the server is lost: each request was answered by one server or the
    other."""
    check(journey.find("push button", "Retry") is None and
          journey.find("label", CONNECTION_LOST) is None, f"a request failed {when}")


def several_servers(journey):
    """Sign in, create a business, see it on the fresh home, edit and delete it, through
    HAProxy in front of two servers on one database, which are restarted in turn (and one
    stopped while the business is deleted), as a district's rolling restart does."""
    servers = journey.server
    journey.start()
    journey.wait_for("list item", timeout=30)
    sign_in(journey, remember=False)
    # The token comes from one server; the other, and the one restarted, take it.
    servers.restart_instance(0)
    business_name = NEW_BUSINESS["Business Name (required)"]
    journey.key("ctrl+n")
    wait_screen(journey, "Add New Business")
    add_new_business(journey)
    no_retry_offered(journey, "creating the business")

    servers.restart_instance(1)
    open_entry(journey, business_name)
    business_name = rename_business(journey, business_name, "Quillfeather Stagecraft")
    check(server_business_by_name(journey, business_name)["type"] == "entertainment",
          "the edited business is not what the servers hold")
    no_retry_offered(journey, "editing the business")

    servers.stop_instance(0)
    open_entry(journey, business_name)
    wait_screen(journey, business_name)
    confirm_delete(journey, business_name)
    search_for(journey, "quillfeather", "Search Businesses")
    wait_no_results(journey)
    servers.start_instance(0)
    check(business_name not in server_names(journey),
          "the servers still hold the deleted business")
    no_retry_offered(journey, "deleting the business")
    # Both served the client, and both saw its own address, which HAProxy's PROXY header
    # carried, not HAProxy's.
    for instance in servers.instances:
        with open(instance.log.name) as log:
            requests = re.findall(r"^(\S+) (?:GET|POST) /kivo-api/", log.read(), re.M)
        check(requests and set(requests) == {"127.0.0.1"},
              f"{instance.name} logged the clients {sorted(set(requests))}")


BUSINESS_COLUMNS = ["Logo", "Name", "Description", "Type", "Website", "Contact Name",
                    "Contact Email", "Contact Phone", "Notes"]
JOB_COLUMNS = ["Business Name", "Job Listing Name", "Description", "Job Type", "Offer Type",
               "Wage Information", "Additional Info Link"]
FILE_NAME = r"^{kind} Data - \d{{1,2}}-\d{{1,2}}-\d{{4}} \d{{1,2}}:\d{{2}}[AP]M\.{extension}$"


def export(journey, chips, spreadsheet=False, shortcut=False):
    """Export with the top bar's button (or Ctrl+E), choosing `chips` in the given order
    and, when `spreadsheet`, the CSV format; the path of the file handed to the desktop."""
    opened_before = len(journey.opened_files())
    if shortcut:
        journey.key("ctrl+e")
    else:
        focus_on(journey, "push button", "Export")
        journey.key("Return")
    dialog = journey.wait_for("dialog", "Export Settings")
    journey.wait_for("label", "Data columns you want to export:")
    for name in chips:
        chip = focus_on(journey, "toggle button", name)
        journey.key("space")
        wait_until(f"the {name!r} chip to be selected", lambda: checked(chip))
    pdf = focus_on(journey, "radio button", "PDF datasheet")
    check(checked(pdf), "the export dialog does not open on the PDF datasheet")
    if spreadsheet:
        journey.key("Right")
        csv_choice = journey.wait_for("radio button", "Spreadsheet (CSV)")
        wait_until("the spreadsheet to be chosen", lambda: checked(csv_choice))
    focus_on(journey, "push button", "Generate")
    journey.key("Return")
    opened = wait_until("the file to be handed to the desktop's program for it",
                        lambda: journey.opened_files()[opened_before:], 60)
    wait_until("the export dialog to close", lambda: not is_showing_safe(dialog))
    check(len(opened) == 1, f"the viewer was asked to open {opened}")
    return opened[0]


def pdf_text(path):
    """The datasheet's text in the order it was laid out, cell after cell, one blank apart
    (a cell's text wrapped onto several lines reads as one)."""
    raw = subprocess.run(["pdftotext", "-raw", path, "-"], check=True, capture_output=True,
                         text=True, timeout=60).stdout
    return " ".join(raw.split())


def check_datasheet(path, kind, columns, rows):
    """The file's name, its title, the heading row in column order and the rows in order;
    returns the text after the heading row."""
    check(re.match(FILE_NAME.format(kind=kind, extension="pdf"), os.path.basename(path)),
          f"the datasheet is named {os.path.basename(path)!r}")
    text = pdf_text(path)
    check(re.search(rf"\b{kind} Datasheet Generated on \d{{1,2}}/\d{{1,2}}/\d{{4}} at "
                   rf"\d{{1,2}}:\d{{2}}[AP]M ", text[:200]),
          f"the datasheet does not begin with its title and stamp: {text[:200]!r}")
    heading = " ".join(columns)
    check(heading in text, f"no heading row {heading!r} in {text[:400]!r}")
    body = text[text.index(heading) + len(heading):]
    position = -1
    for row in rows:
        found = body.find(row, position + 1)
        check(found > position, f"the row {row!r} is missing or out of order in the datasheet")
        position = found
    return body


def read_spreadsheet(path, kind, columns):
    """The file's name, its byte-order mark, line ends and heading record; the records
    after the headings, as Python's csv module reads them."""
    check(re.match(FILE_NAME.format(kind=kind, extension="csv"), os.path.basename(path)),
          f"the spreadsheet is named {os.path.basename(path)!r}")
    with open(path, "rb") as raw:
        data = raw.read()
    check(data.startswith(b"\xef\xbb\xbf"), "the spreadsheet has no UTF-8 byte-order mark")
    check(data.endswith(b"\r\n"), "the spreadsheet's records do not end with CRLF")
    with open(path, newline="", encoding="utf-8-sig") as text:
        records = list(csv.reader(text, strict=True))
    check(records and records[0] == columns, f"the spreadsheet's headings are {records[:1]}")
    check(all(len(record) == len(columns) for record in records),
          "a record of the spreadsheet has more or fewer fields than headings")
    return records[1:]


def export_datasheets(journey):
    """Export each kind by keyboard; the PDFs hold the title, columns and rows on show."""
    journey.start()
    journey.wait_for("list item", timeout=30)

    # Businesses, narrowed by a search: only those on show are exported, in their order.
    search_for(journey, "ar", "Search Businesses")
    shown = [name for _, names in business_overview(journey) for name in names
             if "ar" in letters_only(name)]
    hidden = [name for _, names in business_overview(journey) for name in names
              if "ar" not in letters_only(name)]
    wait_entry_titles(journey, "the businesses with 'ar' in their names",
                      lambda titles: set(titles) <= set(shown) and titles[0] == shown[0])
    path = export(journey, ["Notes", "Type", "Name", "Logo"])
    body = check_datasheet(path, "Business", ["Logo", "Name", "Type", "Notes"], shown)
    for name in hidden:
        check(name not in body, f"{name!r} is in the datasheet though the search hides it")

    # Job listings with no column chosen: every column, in the fixed order.
    focus_on(journey, "push button", "Job Listings", key="shift+Tab")
    journey.key("Return")
    journey.wait_for("text", "Search Job Listings", timeout=30)
    first = wait_entry_titles(journey, "the job listings", lambda titles: titles)[0]
    jobs = server_get(journey, "/businessdata/overview/jobs")
    listing_count = sum(len(business["listings"]) for business in jobs)
    path = export(journey, [], shortcut=True)
    body = check_datasheet(path, "Job Listing", JOB_COLUMNS,
                           [re.sub(r" \((Job|Internship|Apprenticeship)\)$", "", first)])
    for business in jobs:
        for listing in business["listings"]:
            check(listing["name"] in body, f"the listing {listing['name']!r} is missing")
    check(listing_count > 0, "the demo data has no job listings")

    # The same listings as a spreadsheet: every column, one record per listing, with
    # the server's texts (accents included) unchanged.
    rows = read_spreadsheet(export(journey, [], spreadsheet=True), "Job Listing", JOB_COLUMNS)
    check(len(rows) == listing_count, f"{len(rows)} records for {listing_count} listings")
    names = {(business["name"], listing["name"]) for business in jobs
             for listing in business["listings"]}
    check({(row[0], row[1]) for row in rows} == names,
          "the spreadsheet's business and listing names differ from the server's")

    # The businesses on show as a spreadsheet: their order, and the logo's address.
    focus_on(journey, "push button", "Businesses", key="shift+Tab")
    journey.key("Return")
    journey.wait_for("text", "Search Businesses", timeout=30)
    search_for(journey, "ar", "Search Businesses")
    wait_entry_titles(journey, "the businesses with 'ar' in their names",
                      lambda titles: set(titles) <= set(shown) and titles[0] == shown[0])
    rows = read_spreadsheet(export(journey, ["Name", "Logo"], spreadsheet=True), "Business",
                            ["Logo", "Name"])
    check([row[1] for row in rows] == shown,
          f"the spreadsheet's businesses {[row[1] for row in rows]} are not those on show")
    check(all(re.match(r"^https?://[^,]+/logos/\d+$", row[0]) for row in rows),
          f"the logo column holds {rows[0][0] if rows else None!r}, not the logo's address")


def window_brightness(journey):
    """Mean brightness of the window, 0 black to 1 white."""
    shot = subprocess.run(["import", "-window", journey.velmora.window, "png:-"],
                          check=True, capture_output=True, timeout=30).stdout
    return float(subprocess.run(["convert", "png:-", "-colorspace", "gray", "-format",
                                 "%[fx:mean]", "info:"], input=shot, check=True,
                                capture_output=True, timeout=30).stdout)


def dark_and_narrow(journey):
    """The keyboard journey in the dark theme, in a window 599 wide (the narrow layout)."""
    os.makedirs(os.path.join(journey.config_home, "velmora"))
    with open(os.path.join(journey.config_home, "velmora", "preferences.json"), "w") as prefs:
        prefs.write('{"isDark": true}\n')
    journey.start()
    journey.wait_for("list item", timeout=30)
    journey.velmora.resize(599, 720)

    # Narrow: the title in the top bar, the destinations in a bar along the bottom.
    journey.wait_for("label", "Velmora")
    frame_x, frame_y, frame_w, frame_h = extents(journey.velmora.frame().getChildAtIndex(0))
    check(frame_w == 599, f"the window's content is {frame_w} wide, not 599")
    for destination in ("Businesses", "Job Listings"):
        button = journey.wait_for("push button", destination)
        check(extents(button)[1] > frame_y + frame_h / 2,
              f"{destination!r} is not in the bottom bar: {extents(button)}")
    brightness = wait_until("the dark theme", lambda: (lambda b: b if b < 0.25 else None)(
        window_brightness(journey)))
    journey.screenshot("narrow-dark")

    open_first_business_and_back(journey)

    # A dialog opened by keyboard takes the focus and gives it back when it closes.
    focus_on(journey, "push button", "About", key="shift+Tab")
    journey.key("Return")
    journey.wait_for("dialog", "About")
    focus_on(journey, "push button", "OK")
    journey.key("Return")
    journey.wait_gone("dialog", "About")
    journey.wait_focus("push button", "About")

    # Down the list far enough that it scrolls, then back up to the search field:
    # the focus never rests on a control the user cannot see.
    item = journey.tab_to("list item")
    for _ in range(6):
        below = extents(item)[1]
        item = move_in_list(journey, "Down", lambda f: extents(f)[1] > below,
                            "Down to the next entry")
    for _ in range(60):
        journey.key("shift+Tab")
        check_focus_on_screen(journey)
        focused = journey.focused()
        if focused.getRoleName() == "text" and focused.name == "Search Businesses":
            break
    else:
        raise JourneyFailure("Shift+Tab did not lead back to the search field")

    # The other destination, from the bottom bar, and one of its listings.
    focus_on(journey, "push button", "Job Listings", key="shift+Tab")
    journey.key("Return")
    journey.wait_for("text", "Search Job Listings", timeout=30)
    item = journey.tab_to("list item")
    check_focus_on_screen(journey)
    title = entry_title(item)
    listing_name = re.sub(r" \((Job|Internship|Apprenticeship)\)$", "", title)
    offer = title[len(listing_name) + 2:-1]
    owner = next(business["name"] for business in server_get(journey, "/businessdata/overview/jobs")
                 if any(listing["name"] == listing_name for listing in business["listings"]))
    check_spoken(item, listing_name, offer, owner)
    journey.key("Return")
    wait_screen(journey, re.sub(r" \((Job|Internship|Apprenticeship)\)$", "", title))
    journey.screenshot("narrow-dark-listing")
    journey.key("Escape")
    journey.wait_for("text", "Search Job Listings")
    check(window_brightness(journey) < 0.25, f"the window turned light (was {brightness:.2f})")


CONNECTION_LOST = re.compile(r"^Unable to connect to server \(socket exception\)")


def retry(journey):
    journey.wait_for("label", CONNECTION_LOST, timeout=30)
    focus_on(journey, "push button", "Retry")
    journey.key("Return")


def server_outage(journey):
    """With the server gone each screen says so and offers Retry; back, Retry loads."""
    journey.server.pause()
    journey.start()
    retry_button = journey.wait_for("push button", "Retry", timeout=30)
    check(not entries(journey), "entries are shown without a server")
    journey.server.resume()
    retry(journey)
    wait_until("Retry to go", lambda: not is_showing_safe(retry_button), 30)
    titles = wait_entry_titles(journey, "the businesses after Retry", lambda t: t, 30)
    check(titles[0] == business_overview(journey)[0][1][0],
          f"the first business after Retry is {titles[0]!r}")

    # F5 asks again: with the server gone the list gives way to the message; Ctrl+R,
    # with the server back, brings the entries back.
    journey.server.pause()
    journey.key("F5")
    journey.wait_for("label", CONNECTION_LOST, timeout=30)
    journey.server.resume()
    journey.key("ctrl+r")
    wait_entry_titles(journey, "the businesses after Ctrl+R", lambda t: t == titles[:len(t)], 30)

    # A business opened while the server is gone: its screen offers Retry too.
    journey.server.pause()
    item = journey.tab_to("list item")
    title = entry_title(item)
    journey.key("Return")
    wait_screen(journey, title)
    journey.wait_for("push button", "Retry", timeout=30)
    journey.server.resume()
    retry(journey)
    journey.wait_for("label", re.compile(r"^Available Postitions \(\d+\)$"), timeout=30)
    journey.key("Escape")
    wait_until("the businesses overview", lambda: on_overview(journey))


def launched_after(journey, count, what):
    """The one address or file handed to the desktop after the first `count`."""
    opened = wait_until(what, lambda: journey.opened_files()[count:], 15)
    time.sleep(0.3)
    opened = journey.opened_files()[count:]
    check(len(opened) == 1, f"{what}: the desktop was asked to open {opened}")
    return opened[0]


def contact_actions(journey):
    """The four contact buttons of an entry, by keyboard: each hands the desktop its address."""
    journey.start()
    journey.wait_for("list item", timeout=30)
    item = journey.tab_to("list item")
    business = server_business_by_name(journey, entry_title(item))
    phone = business["contactPhone"]
    location = business["locationName"] + " " + business["locationAddress"]
    expected = [
        ("Open website", None, business["website"]),
        ("Show on map", None, "/maps/search/?api=1&query=" +
         urllib.parse.quote(location, safe="!#$&'()*+,-./:;=?@_~")),
        ("Call or text", "Call", "tel:" + urllib.parse.quote(phone, safe="()-+")),
        ("Call or text", "Text", "sms:" + urllib.parse.quote(phone, safe="()-+")),
        ("Send e-mail", None, "mailto:" + business["contactEmail"]),
    ]
    for button, choice, address in expected:
        count = len(journey.opened_files())
        focus_on(journey, "push button", button)
        journey.key("Return")
        if choice is not None:
            name = business["contactName"]
            journey.wait_for("dialog", f"Contact {name}")
            journey.wait_for("label", f"Would you like to call or text {name}?")
            focus_on(journey, "push button", choice)
            journey.key("Return")
            journey.wait_gone("dialog", f"Contact {name}")
        launched = launched_after(journey, count, f"{button} {choice or ''}".strip())
        if address.startswith("/maps/"):
            check(launched.startswith("https://") and launched.endswith(address),
                  f"the map search is {launched!r}, not a web address ending in {address!r}")
        else:
            check(launched == address, f"{button} {choice or ''} opened {launched!r}, "
                                       f"not {address!r}")


def tab_cycle(journey, key):
    """Presses `key` until the focus comes back to where it started: the controls met."""
    start = journey.wait_focus()
    met = []
    for _ in range(80):
        journey.key(key)
        time.sleep(0.05)
        focused = wait_until("a focused control", journey.focused, 5)
        journey.check_on_screen(focused)
        if focused == start:
            return met
        met.append(focused)
    raise JourneyFailure(f"{key} did not come back to {describe(start)} in 80 presses")


# Stands for the list's entry (one Tab stop, whichever entry it is) in a recorded order.
LIST_ENTRY = "<list entry>"


def record_tab_order(journey, screen, out):
    """Tab goes round the screen and Shift+Tab the same way back; both are written down."""
    start = journey.wait_focus()
    forward = tab_cycle(journey, "Tab")
    backward = tab_cycle(journey, "shift+Tab")
    forward_names = [describe(a) for a in forward + [start]]
    backward_names = [describe(a) for a in reversed(backward)] + [describe(start)]
    check(forward_names == backward_names,
          f"{screen}: Shift+Tab does not retrace Tab:\n  Tab:       {forward_names}\n"
          f"  Shift+Tab: {backward_names}")
    repeated = [describe(a) for a in [start] + forward if a.description and a.description == a.name]
    check(not repeated, f"{screen}: a description repeats the name, read out twice: {repeated}")
    out.write(f"## {screen}\n")
    for accessible in [start] + forward:
        out.write(f"- {describe(accessible)}\n")
    out.write("\n")
    return [LIST_ENTRY if a.getRoleName() == "list item" else a.name for a in [start] + forward]


def check_order(screen, names, expected):
    """`expected` are the first names of the recorded order, as the screen shows them."""
    check(names[:len(expected)] == expected,
          f"{screen}: the Tab order starts {names[:len(expected)]}, not {expected}")


def check_unambiguous(screen, names):
    twice = sorted({name for name in names if names.count(name) > 1})
    check(not twice, f"{screen}: controls that share a name: {twice}")


def tab_order(journey):
    """Every screen's Tab order, which Shift+Tab retraces; written to the artifacts."""
    os.makedirs(journey.artifacts, exist_ok=True)
    path = os.path.join(journey.artifacts, "tab-order.md")
    journey.server.add_administrator(ADMIN, ADMIN_PASSWORD)
    with open(path, "w") as out:
        journey.start()
        journey.wait_for("list item", timeout=30)
        focus_on(journey, "push button", "Businesses")
        record_tab_order(journey, "Businesses overview", out)
        for button, dialog in (("Filter Options", "Filter Options"), ("Export", "Export Settings"),
                               ("About", "About")):
            focus_on(journey, "push button", button)
            journey.key("Return")
            journey.wait_for("dialog", dialog)
            journey.wait_focus()
            record_tab_order(journey, f"Dialog {dialog!r}", out)
            journey.key("Escape")
            journey.wait_gone("dialog", dialog)
        item = journey.tab_to("list item")
        title = entry_title(item)
        journey.key("Return")
        wait_screen(journey, title)
        record_tab_order(journey, "Business detail", out)
        journey.key("Escape")
        wait_until("the businesses overview", lambda: on_overview(journey))
        focus_on(journey, "push button", "Sign in", key="shift+Tab")
        journey.key("Return")
        wait_screen(journey, "Admin Sign In")
        # A screen made for typing opens in its first field; Back stays first in Tab order.
        journey.wait_focus("text", "Username")
        focus_on(journey, "push button", "Back", key="shift+Tab")
        names = record_tab_order(journey, "Sign-in screen", out)
        check_order("Sign-in screen", names, ["Back", "Username", "Password"])
        focus_on(journey, "text", "Username")
        journey.type(ADMIN)
        focus_on(journey, "password text", "Password")
        journey.type(ADMIN_PASSWORD)
        journey.key("Return")
        journey.wait_for("push button", "Account", timeout=30)

        # The strip's add button is the screen's first control, above its destinations.
        focus_on(journey, "push button", "Add", key="shift+Tab")
        names = record_tab_order(journey, "Businesses overview, administrator", out)
        check_order("Businesses overview, administrator", names,
                    ["Add", "Businesses", "Job Listings", "Switch theme", "Search Businesses",
                     "Filter Options", "Export", "About", "Account", LIST_ENTRY])
        focus_on(journey, "push button", "Account")
        journey.key("Return")
        journey.wait_for("dialog", f"Hi, {ADMIN}!")
        journey.wait_focus()
        record_tab_order(journey, "Dialog 'Hi, {username}!'", out)
        journey.key("Escape")
        journey.wait_gone("dialog", f"Hi, {ADMIN}!")

        item = journey.tab_to("list item")
        journey.key("Return")
        wait_screen(journey, title)
        names = record_tab_order(journey, "Business detail, administrator", out)
        check_order("Business detail, administrator", names, ["Back", "Edit", "Delete"])
        check_unambiguous("Business detail, administrator", names)
        focus_on(journey, "push button", "Delete")
        journey.key("Return")
        journey.wait_for("dialog", "Are You Sure?")
        journey.wait_focus()
        record_tab_order(journey, "Dialog 'Are You Sure?'", out)
        journey.key("Escape")
        journey.wait_gone("dialog", "Are You Sure?")
        listing = server_business_by_name(journey, title)["listings"][0]["name"]
        focus_on(journey, "push button", listing)
        journey.key("Return")
        wait_screen(journey, listing)
        names = record_tab_order(journey, "Job listing detail, administrator", out)
        check_order("Job listing detail, administrator", names, ["Back", "Edit", "Delete", title])
        focus_on(journey, "push button", "Edit")
        journey.key("Return")
        wait_screen(journey, f"Edit {listing}")
        journey.wait_for("push button", "Offering Business", timeout=30)
        journey.wait_focus("push button", "Offering Business")
        focus_on(journey, "push button", "Back", key="shift+Tab")
        names = record_tab_order(journey, "Job listing form", out)
        check_order("Job listing form", names, ["Back", "Offering Business"])
        journey.key("Escape")
        wait_screen(journey, listing)
        focus_on(journey, "push button", title)
        journey.key("Return")
        journey.wait_for("label", re.compile(r"^Available Postitions"))
        focus_on(journey, "push button", "Edit")
        journey.key("Return")
        wait_screen(journey, f"Edit {title}")
        journey.wait_focus("text", "Business Name (required)")
        focus_on(journey, "push button", "Back", key="shift+Tab")
        names = record_tab_order(journey, "Business form", out)
        check_order("Business form", names, ["Back", "Business Name (required)"])
        # Form, business, listing, business: Escape four times to the overview.
        for _ in range(4):
            journey.key("Escape")
            time.sleep(0.5)
        wait_until("the businesses overview", lambda: on_overview(journey))

        focus_on(journey, "push button", "Job Listings", key="shift+Tab")
        journey.key("Return")
        journey.wait_for("text", "Search Job Listings", timeout=30)
        focus_on(journey, "push button", "Add", key="shift+Tab")
        record_tab_order(journey, "Job listings overview, administrator", out)
        journey.velmora.resize(599, 720)
        journey.wait_for("label", "Velmora")
        focus_on(journey, "push button", "Switch theme")
        names = record_tab_order(journey, "Job listings overview, 599 wide, administrator", out)
        # Top to bottom: the title row, the search strip, the list, the add
        # button floating over its bottom, the bottom bar.
        check_order("Job listings overview, 599 wide, administrator", names,
                    ["Switch theme", "Export", "About", "Account", "Search Job Listings",
                     "Filter Options", LIST_ENTRY])
        check(names[-3:] == ["Add Job Listing", "Businesses", "Job Listings"],
              f"599 wide: the Tab order ends {names[-3:]}, not with the add button and the bottom bar")
    print(f"Tab order of every screen: {path}")


# --- what a screen reader says -----------------------------------------------------------------

CONNECTION_LOST_SPOKEN = ("notification Unable to connect to server (socket exception). "
                          "Please check your internet connection.")


class SpokenRecord:
    """What Orca said, screen by screen, written to the artifacts as it is heard."""

    def __init__(self, journey):
        os.makedirs(journey.artifacts, exist_ok=True)
        self.path = os.path.join(journey.artifacts, f"spoken-{journey.name}.md")
        self.out = open(self.path, "w")

    def screen(self, title):
        self.out.write(f"\n## {title}\n")

    def step(self, what, said):
        self.out.write(f"- {what}: " + " / ".join(f"“{text}”" for text in said) + "\n")
        self.out.flush()


def heard(journey, keys, *wanted, timeout=15):
    """Presses `keys` (none: only listens) and waits for Orca to say each of `wanted` in
    this order; returns all it said from the first key on."""
    orca = journey.screen_reader
    # On a busy machine Orca may still be saying where the focus went before.
    focused = journey.focused()
    if focused is not None:
        orca.wait_caught_up(focused.name)
    since = orca.mark()
    if keys:
        journey.key(*keys)
    return orca.wait_spoken(since, *wanted, timeout=timeout)


def spoken_exactly(said, expected, what):
    check(said == expected, f"{what}: Orca said {said}, not {expected}")


def spoken_tab_cycle(journey, record, limit=60):
    """Tab from the focused control round the screen back to it; Orca must say something
    for every control, and what it says is recorded."""
    orca = journey.screen_reader
    start = None
    for _ in range(limit):
        since = orca.mark()
        journey.key("Tab")
        (role, name), said = orca.wait_focus_spoken(since)
        # Orca 43 meets a field that selects its text as it gets the focus first through
        # the selection, and says only that, the first time (so in any GTK 3 program).
        selection_only = role in ("text", "password text") and said and said[-1] == "selected"
        check(said and (selection_only or any(name in text for text in said)),
              f"Tab to [{role}] {name!r}: Orca said {said}, not its name")
        if start is None:
            start = (role, name)
        elif (role, name) == start:
            return
        record.step(f"Tab to [{role}] {name!r}", said)
    raise JourneyFailure(f"Tab did not come round to {start} in {limit} presses")


def count_spoken(count, one, many):
    if count == 0:
        return f"notification No {many}."
    return f"notification {count:,} {one if count == 1 else many}."


def spoken_browsing(journey):
    """Orca beside the program, keys only: a business opened and left, the overview's
    controls and dialogs, a search with results and with none, an export, and a server
    outage, each heard as it happens."""
    orca = journey.start_screen_reader()
    record = SpokenRecord(journey)
    since = orca.mark()
    journey.start()
    journey.wait_for("list item", timeout=30)
    record.screen("Start: the businesses overview")
    record.step("the window opens", orca.wait_spoken(since, "Velmora frame.", timeout=30))
    focus_on(journey, "push button", "Businesses")
    spoken_tab_cycle(journey, record)

    # A business by keyboard: its name when its screen opens, its entry again after Escape.
    first = journey.tab_to("list item")
    title = entry_title(first)
    entry = first.name
    record.screen(f"Business detail ({title})")
    said = heard(journey, ["Return"], f"{title} panel.", "Back push button.")
    spoken_exactly(said, [f"{title} panel.", "Back push button."], "opening the business")
    record.step("opened with Enter on its entry", said)
    wait_screen(journey, title)
    journey.wait_for("label", re.compile(r"^Available Postitions \(\d+\)$"))
    spoken_tab_cycle(journey, record)
    said = heard(journey, ["Escape"], f"{entry}.")
    record.step("Escape, back on the overview", said)

    # The overview's dialogs: each named when it opens, its opener spoken when it closes.
    contact = server_business_by_name(journey, title)["contactName"]
    focus_on(journey, "push button", "Call or text")
    record.screen(f"Dialog 'Contact {{contactName}}' (Call or text on {title})")
    said = heard(journey, ["Return"], re.compile(rf"^Contact {re.escape(contact)} dialog"))
    record.step("opened with Enter", said)
    spoken_tab_cycle(journey, record)
    record.step("Escape", heard(journey, ["Escape"], "Call or text push button."))
    for button, dialog in (("Filter Options", "Filter Options"), ("About", "About")):
        focus_on(journey, "push button", button, key="shift+Tab")
        record.screen(f"Dialog {dialog!r}")
        said = heard(journey, ["Return"], re.compile(rf"^{dialog} dialog"))
        record.step("opened with Enter", said)
        spoken_tab_cycle(journey, record)
        record.step("Escape", heard(journey, ["Escape"], f"{button} push button."))

    # A search: how many businesses are left once the typing pauses.
    names = [name for _, group in business_overview(journey) for name in group]
    wok = sum("wok" in letters_only(name) for name in names)
    check(wok > 0, "the demo data has no business with 'wok' in its name")
    record.screen("Search")
    record.step("Ctrl+F", heard(journey, ["ctrl+f"], "Search Businesses text."))
    since = orca.mark()
    journey.type("wok")
    record.step("typed “wok”", orca.wait_spoken(since, count_spoken(wok, "business", "businesses")))
    since = orca.mark()
    journey.type("zzq")
    record.step("typed “zzq” after it", orca.wait_spoken(since, count_spoken(0, "", "businesses")))
    since = orca.mark()
    journey.key("ctrl+a", "BackSpace")
    record.step("cleared", orca.wait_spoken(
        since, count_spoken(len(names), "business", "businesses")))

    # The other overview: its own controls, and its search counts job listings.
    focus_on(journey, "push button", "Job Listings", key="shift+Tab")
    record.screen("Job listings overview")
    journey.key("Return")
    journey.wait_for("text", "Search Job Listings", timeout=30)
    journey.wait_for("list item", timeout=30)
    spoken_tab_cycle(journey, record)
    jobs = server_get(journey, "/businessdata/overview/jobs")
    cooks = sum("cook" in letters_only(listing["name"])
                   for business in jobs for listing in business["listings"])
    check(cooks > 0, "the demo data has no listing with 'cook' in its name")
    record.step("Ctrl+F", heard(journey, ["ctrl+f"], "Search Job Listings text."))
    since = orca.mark()
    journey.type("cook")
    record.step("typed “cook”", orca.wait_spoken(
        since, count_spoken(cooks, "job listing", "job listings")))
    journey.key("ctrl+a", "BackSpace")
    focus_on(journey, "push button", "Businesses", key="shift+Tab")
    journey.key("Return")
    journey.wait_for("text", "Search Businesses", timeout=30)

    # Export: the dialog by name, and when the file is handed over, where it went.
    opened_before = len(journey.opened_files())
    focus_on(journey, "push button", "Export")
    record.screen("Dialog 'Export Settings'")
    said = heard(journey, ["Return"], "Export Settings dialog")
    record.step("opened with Enter", said)
    spoken_tab_cycle(journey, record)
    focus_on(journey, "push button", "Generate")
    said = heard(journey, ["Return"], "Export push button.",
                 re.compile(r"^notification Exported Business Data - .*\.pdf\.$"), timeout=60)
    record.step("Generate", said)
    opened = wait_until("the datasheet handed to the viewer",
                        lambda: journey.opened_files()[opened_before:], 15)
    check(said[-1] == f"notification Exported {os.path.basename(opened[0])}.",
          f"the export said {said[-1]!r} of {opened[0]!r}")

    # The server gone: the message in place of the list, again after Retry, and the
    # message bar of a sign-in that cannot reach it.
    journey.server.pause()
    record.screen("Server outage")
    record.step("F5, the list gives way to the message",
                heard(journey, ["F5"], CONNECTION_LOST_SPOKEN, timeout=30))
    focus_on(journey, "push button", "Retry")
    record.step("Retry", heard(journey, ["Return"], CONNECTION_LOST_SPOKEN, timeout=30))
    focus_on(journey, "push button", "Sign in", key="shift+Tab")
    record.screen("Sign-in screen, server gone")
    said = heard(journey, ["Return"], "Admin Sign In panel.", "Username text.")
    spoken_exactly(said, ["Admin Sign In panel.", "Username text."], "opening the sign-in screen")
    record.step("opened with Enter", said)
    journey.type(ADMIN)
    focus_on(journey, "password text", "Password")
    journey.type(ADMIN_PASSWORD)
    record.step("Enter in the password field",
                heard(journey, ["Return"], CONNECTION_LOST_SPOKEN, timeout=30))
    # Back on the overview, whose message was said already: only where the focus is.
    said = heard(journey, ["Escape"], "Sign in push button.")
    spoken_exactly(said, ["Sign in push button."], "going back to the overview")
    record.step("Escape", said)
    print(f"What Orca said: {record.path}")


def spoken_editing(journey):
    """Orca beside the program, keys only: a refused sign-in, then the right one, and an
    empty business form saved, each check heard."""
    orca = journey.start_screen_reader()
    record = SpokenRecord(journey)
    journey.server.add_administrator(ADMIN, ADMIN_PASSWORD)
    journey.start()
    journey.wait_for("list item", timeout=30)

    # Sign-in: the screen by name, the focus in its first field, each refusal spoken.
    focus_on(journey, "push button", "Sign in", key="shift+Tab")
    record.screen("Sign-in screen")
    said = heard(journey, ["Return"], "Admin Sign In panel.", "Username text.")
    spoken_exactly(said, ["Admin Sign In panel.", "Username text."], "opening the sign-in screen")
    record.step("opened with Enter", said)
    spoken_tab_cycle(journey, record)
    focus_on(journey, "text", "Username")
    journey.type(ADMIN)
    focus_on(journey, "password text", "Password")
    journey.type(ADMIN_PASSWORD[::-1])
    record.step("a wrong password, Enter", heard(
        journey, ["Return"], "notification Invalid Username/Password.", timeout=30))
    focus_on(journey, "push button", "Sign in")
    record.step("Sign in pressed again", heard(
        journey, ["Return"], "notification Invalid Username/Password.", timeout=30))
    focus_on(journey, "password text", "Password", key="shift+Tab")
    journey.key("ctrl+a", "BackSpace")
    journey.type(ADMIN_PASSWORD)
    record.step("the right password, Enter: back on the overview", heard(
        journey, ["Return"], "Account push button.", timeout=30))
    journey.wait_for("push button", "Add", timeout=30)

    record.screen("Dialog 'Hi, {username}!'")
    record.step("opened with Enter", heard(
        journey, ["Return"], f"Hi, {ADMIN}! dialog You are logged in as an admin with "
                             f"username {ADMIN}."))
    spoken_tab_cycle(journey, record)
    record.step("Escape", heard(journey, ["Escape"], "Account push button."))

    # An empty business form saved: every check is spoken, the picker's too.
    record.screen("Business form (new)")
    said = heard(journey, ["ctrl+n"], "Add New Business panel.",
                 "Business Name (required) text.")
    spoken_exactly(said, ["Add New Business panel.", "Business Name (required) text."],
                   "opening the form")
    record.step("opened with Ctrl+N", said)
    spoken_tab_cycle(journey, record)
    checks = ["Business type is required", "Name is required", "Description is required",
              "Contact name is required", "At least one contact method is required",
              "Location name is required", "Location Address is required"]
    said = heard(journey, ["ctrl+s"], *[f"notification {message}." for message in checks])
    record.step("Ctrl+S on the empty form", said)
    record.step("Escape", heard(journey, ["Escape"], "Account push button."))

    # A business as the administrator sees it, its delete dialog, a listing and its form.
    title = entry_title(journey.tab_to("list item"))
    record.screen(f"Business detail, administrator ({title})")
    record.step("opened with Enter", heard(journey, ["Return"], f"{title} panel.",
                                           "Back push button."))
    journey.wait_for("label", re.compile(r"^Available Postitions \(\d+\)$"), timeout=30)
    spoken_tab_cycle(journey, record)
    focus_on(journey, "push button", "Delete")
    record.screen("Dialog 'Are You Sure?'")
    record.step("opened with Enter", heard(
        journey, ["Return"],
        re.compile(rf"^Are You Sure\? dialog This will permanently delete {re.escape(title)}\.")))
    spoken_tab_cycle(journey, record)
    record.step("Escape", heard(journey, ["Escape"], "Delete push button."))
    listing = server_business_by_name(journey, title)["listings"][0]["name"]
    focus_on(journey, "push button", listing)
    record.screen(f"Job listing detail, administrator ({listing})")
    record.step("opened with Enter", heard(journey, ["Return"], f"{listing} panel.",
                                           "Back push button."))
    spoken_tab_cycle(journey, record)
    focus_on(journey, "push button", "Edit")
    record.screen(f"Job listing form (Edit {listing})")
    said = heard(journey, ["Return"], f"Edit {listing} panel.",
                 re.compile(r"^Offering Business push button"), timeout=30)
    record.step("opened with Enter", said)
    spoken_tab_cycle(journey, record)
    record.step("Escape", heard(journey, ["Escape"], "Edit push button."))
    print(f"What Orca said: {record.path}")


def main_journeys():
    return {
        "keyboard_browse": keyboard_browse,
        "remember_sign_in": remember_sign_in,
        "edit_entries": edit_entries,
        "export_datasheets": export_datasheets,
        "dark_and_narrow": dark_and_narrow,
        "server_outage": server_outage,
        "contact_actions": contact_actions,
        "tab_order": tab_order,
        "spoken_browsing": spoken_browsing,
        "spoken_editing": spoken_editing,
        "several_servers": several_servers,
    }


if __name__ == "__main__":
    sys.exit(main(main_journeys()))
