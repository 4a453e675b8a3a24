#!/usr/bin/env bash
# Start to the first frame of kivo_ui beside its two yardsticks, minimal_window
# (GTK 3 in C, no text) and minimal_gtkmm_window (gtkmm-3 with one text field
# and one label), alternated RUNS times (default 15) on one display, after one
# unmeasured start of each (the first GTK program on a fresh X server sets up
# GLX for its visuals). Prints,
# per program, the median and range of the wall time, the CPU time (user +
# system) and the peak resident memory, and the ratios of kivo_ui's medians to
# each yardstick's.
# Run it under a display: scripts/headless.sh bench/startup/run_first_frame.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-15}
probe=build/bench/startup/first_frame
programs=(build/bundle/kivo_ui build/bench/startup/minimal_gtkmm_window build/bench/startup/minimal_window)
for program in "${programs[@]}"; do
  "$probe" "$program"
done
for _ in $(seq "$runs"); do
  for program in "${programs[@]}"; do
    /usr/bin/time -f "$(basename "$program") %e %U %S %M" "$probe" "$program" 2>&1 | tail -1
  done
done | python3 -c '
import statistics, sys
rows = {}
for line in sys.stdin:
    name, wall, user, system, peak_kb = line.split()
    rows.setdefault(name, []).append((float(wall), float(user) + float(system), int(peak_kb) / 1024))
medians = {}
for name, values in rows.items():
    print("%s (%d runs)" % (name, len(values)))
    for index, (figure, unit) in enumerate((("wall", "s"), ("cpu", "s"), ("peak", "MiB"))):
        column = sorted(v[index] for v in values)
        medians[(name, figure)] = statistics.median(column)
        print("  %-5s median %7.3f %s   range %.3f .. %.3f" % (figure, medians[(name, figure)], unit, column[0], column[-1]))
for yardstick in ("minimal_gtkmm_window", "minimal_window"):
    for figure in ("wall", "cpu", "peak"):
        print("%s ratio beside %s: %.2f" % (figure, yardstick, medians[("kivo_ui", figure)] / medians[(yardstick, figure)]))
'
