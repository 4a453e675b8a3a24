#!/usr/bin/env bash
# Runs each export case RUNS times (default 5) and prints, per figure, the
# median and the range. The machine is shared: quote the spread with the median.
#   bench/export/run_datasheet_bench.sh [RUNS] [CASE...]
# A CASE is the bench's arguments, quoted: "--businesses 10000 --csv". Without
# any, the four PDF cases of the goals and the two spreadsheet cases run.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
bench=${DATASHEET_BENCH:-build/bench/export/datasheet_bench}
cases=("--businesses 1000" "--businesses 10000" "--businesses 1000 --logos" "--jobs 20000"
  "--businesses 10000 --csv" "--jobs 20000 --csv")
if [ $# -gt 1 ]; then
  cases=("${@:2}")
fi
for case in "${cases[@]}"; do
  for _ in $(seq "$runs"); do
    # shellcheck disable=SC2086
    "$bench" $case
  done | python3 -c '
import re, statistics, sys
rows = [dict(re.findall(r"(\w+)=([\d.]+)", line)) for line in sys.stdin if "=" in line]
name = sys.argv[1]
print(name, "(%d runs)" % len(rows))
for key in ("seconds", "cpu_seconds", "peak_mb", "over_baseline_mb", "longest_pause_ms",
            "longest_pause_cpu_ms", "pages"):
    values = sorted(float(r[key]) for r in rows)
    print("  %-22s median %8.2f   range %8.2f .. %.2f" % (key, statistics.median(values), values[0], values[-1]))
' "$case"
done
