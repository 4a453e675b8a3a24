#!/usr/bin/python3
"""The yardstick for the PDF datasheet: WeasyPrint (Debian's `weasyprint`)
rendering the same table from HTML.

The table is the one `datasheet_bench --businesses N` prints: the same eight
text columns and widths, the same texts (a 500-character description and a
100-character note per row), the heading row repeated on every page, landscape
US Letter with 24-point margins, 9-point Noto Sans Display Medium (the
datasheet's text font). Prints one line in the form of `datasheet_bench`:
the time from the HTML text to the written file, in this process, without
Python's start-up and WeasyPrint's import.
  bench/export/weasyprint_datasheet.py [--businesses N] [--keep PATH]
"""

import argparse
import html
import os
import resource
import sys
import tempfile
import time

import weasyprint

WORDS = ["fresh", "bread", "every", "morning", "family", "business", "corner", "since", "1987",
         "ask", "for", "the", "manager", "students", "welcome", "weekend", "shifts", "training"]


def filler(length, seed):
    """The benchmark's filler text, word for word."""
    text = ""
    i = seed
    while len(text) < length:
        text += WORDS[(i * 7 + seed) % 18] + " "
        i += 1
    return text[:length]


# The table is 744 points wide: type, contact name and phone have fixed widths,
# the description takes three shares of the rest and the other four one each.
FIXED = {"Type": 68.0, "Contact Name": 72.0, "Contact Phone": 76.0}
SHARES = {"Name": 1, "Description": 3, "Website": 1, "Contact Email": 1, "Notes": 1}
HEADINGS = ["Name", "Description", "Type", "Website", "Contact Name", "Contact Email",
            "Contact Phone", "Notes"]


def column_widths():
    unit = (744.0 - sum(FIXED.values())) / sum(SHARES.values())
    return [FIXED.get(h, SHARES.get(h, 0) * unit) for h in HEADINGS]


def row(n):
    return ["Caf\u00e9 Number %d" % n, filler(500, n), "Food Related",
            "https://business%d.example" % n, "Zo\u00eb Martin",
            "contact@business%d.example" % n, "(555) 010-1234", filler(100, n + 3)]


def document(businesses):
    cols = "".join('<col style="width:%.2fpt">' % w for w in column_widths())
    head = "".join("<th>%s</th>" % html.escape(h) for h in HEADINGS)
    body = "".join(
        "<tr>" + "".join("<td>%s</td>" % html.escape(cell) for cell in row(n)) + "</tr>"
        for n in range(1, businesses + 1))
    return """<!DOCTYPE html><html><head><meta charset="utf-8"><style>
@page { size: letter landscape; margin: 24pt; }
body { margin: 0; font: 500 9pt "Noto Sans Display"; }
h1 { font-size: 32pt; font-weight: bold; text-align: center; margin: 8pt 0; }
table { width: 744pt; table-layout: fixed; border-collapse: collapse; }
thead { display: table-header-group; }
th { background: #42a5f5; font-size: 10pt; font-weight: 500; text-align: left; }
th, td { border: 1pt solid black; padding: 4pt; vertical-align: top;
         overflow-wrap: anywhere; }
tr { break-inside: avoid; }
</style></head><body><h1>Business Datasheet</h1>
<table><colgroup>%s</colgroup><thead><tr>%s</tr></thead><tbody>%s</tbody></table>
</body></html>""" % (cols, head, body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--businesses", type=int, default=1000)
    parser.add_argument("--keep", help="write the PDF here and leave it")
    args = parser.parse_args()
    text = document(args.businesses)
    with tempfile.TemporaryDirectory() as folder:
        path = args.keep or os.path.join(folder, "datasheet.pdf")
        start = time.monotonic()
        cpu_start = time.process_time()
        rendered = weasyprint.HTML(string=text).render()
        rendered.write_pdf(path)
        seconds = time.monotonic() - start
        cpu_seconds = time.process_time() - cpu_start
        size = os.path.getsize(path)
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print("%-24s rows=%d pages=%d seconds=%.2f cpu_seconds=%.2f peak_mb=%.0f file_mb=%.1f" %
          ("weasyprint", args.businesses, len(rendered.pages), seconds, cpu_seconds, peak_mb,
           size / (1024 * 1024)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
