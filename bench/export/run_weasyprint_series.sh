#!/usr/bin/env bash
# The datasheet beside WeasyPrint: RUNS pairs (default 5), each our
# `datasheet_bench --businesses N` then WeasyPrint rendering the same table
# (weasyprint_datasheet.py), one after the other so that both meet the same
# load; prints each side's median and range and the ratio, of the medians and
# per pair.
#   bench/export/run_weasyprint_series.sh [RUNS] [N]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
rows=${2:-1000}
bench=${DATASHEET_BENCH:-build/bench/export/datasheet_bench}
for _ in $(seq "$runs"); do
  "$bench" --businesses "$rows"
  bench/export/weasyprint_datasheet.py --businesses "$rows"
done | python3 -c '
import re, statistics, sys
ours, theirs = [], []
for line in sys.stdin:
    fields = dict(re.findall(r"(\w+)=([\d.]+)", line))
    if "seconds" in fields:
        (theirs if line.startswith("weasyprint") else ours).append(fields)
def show(name, rows):
    for key in ("seconds", "cpu_seconds", "peak_mb", "pages"):
        values = sorted(float(r[key]) for r in rows)
        print("  %-10s %-12s median %7.2f   range %7.2f .. %.2f" %
              (name, key, statistics.median(values), values[0], values[-1]))
print("%d pairs" % len(ours))
show("ours", ours)
show("weasyprint", theirs)
for key in ("seconds", "cpu_seconds"):
    a = statistics.median(float(r[key]) for r in ours)
    b = statistics.median(float(r[key]) for r in theirs)
    pairs = sorted(float(t[key]) / float(o[key]) for o, t in zip(ours, theirs))
    print("  ratio %-12s of the medians %.1fx   per pair %.1f .. %.1fx" % (key, b / a, pairs[0], pairs[-1]))
'
