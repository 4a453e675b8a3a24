#!/usr/bin/env bash
# The instructions from start to the first frame of kivo_ui, of its gtkmm
# yardstick and of that yardstick showing our first screen's fonts as well,
# counted by callgrind (which the machine's load does not change),
# and each program's peak resident memory to its first frame (median of RUNS
# starts, default 5, as run_first_frame.sh starts them). Under callgrind the
# server address points at a loopback port that accepts connections and never
# answers, so the overviews' requests are still pending at the first frame, as
# they are on a real network, however slowly the program runs there. The callgrind files stay in OUT (default
# build/bench/startup/callgrind) for callgrind_annotate.
# Run it under a display: scripts/headless.sh bench/startup/count_first_frame.sh [RUNS] [OUT]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
out=${2:-build/bench/startup/callgrind}
mkdir -p "$out"
probe=build/bench/startup/first_frame
programs=(build/bundle/kivo_ui build/bench/startup/minimal_gtkmm_window
  build/bench/startup/first_screen_fonts_window)

port_file=$(mktemp)
python3 -c '
import socket, sys, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(64)
print(listener.getsockname()[1], file=open(sys.argv[1], "w"), flush=True)
time.sleep(3600)
' "$port_file" &
silent_server=$!
trap 'kill "$silent_server"; rm -f "$port_file"' EXIT
while [[ ! -s "$port_file" ]]; do sleep 0.1; done
silent_address="https://127.0.0.1:$(cat "$port_file")/kivo-api"

# The first GTK program on a fresh X server sets up GLX for its visuals.
for program in "${programs[@]}"; do
  "$probe" "$program"
done
for program in "${programs[@]}"; do
  name=$(basename "$program")
  KIVO_API_ADDRESS=$silent_address "$probe" -t 300 valgrind --tool=callgrind --callgrind-out-file="$out/$name.callgrind" \
    "$program" 2>"$out/$name.valgrind.log"
  instructions=$(callgrind_annotate "$out/$name.callgrind" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  peaks=()
  for _ in $(seq "$runs"); do
    peaks+=("$( { /usr/bin/time -f '%M' "$probe" "$program" >/dev/null; } 2>&1 | tail -1)")
  done
  echo "$name $instructions ${peaks[*]}"
done | python3 -c '
import statistics, sys
figures = {}
for line in sys.stdin:
    name, instructions, *peaks = line.split()
    peaks = sorted(int(p) / 1024 for p in peaks)
    figures[name] = (int(instructions), statistics.median(peaks))
    print("%-26s instructions %6.1f M   peak memory median %5.1f MiB (range %.1f .. %.1f)"
          % (name, int(instructions) / 1e6, statistics.median(peaks), peaks[0], peaks[-1]))
ours = figures["kivo_ui"]
for name in ("minimal_gtkmm_window", "first_screen_fonts_window"):
    yardstick = figures[name]
    print("ratio beside %s: instructions %.2f, peak memory %.2f"
          % (name, ours[0] / yardstick[0], ours[1] / yardstick[1]))
'
