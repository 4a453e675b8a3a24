# Sourced by the test command: the first display number each of its parts tries.
# xvfb-run -a counts up from there past numbers in use, so each part gets a block
# of 100 numbers that no other part starts in, however many lanes nproc gives:
# the journeys (and the screens they start themselves) the first block, lane N
# block N. KIVO_DISPLAY_BASE moves all of them, so that two test commands can run
# side by side on one machine.
display_base="${KIVO_DISPLAY_BASE:-1000}"
journeys_display="$display_base"
journey_screen_display=$((display_base + 50))
lane_display() { echo $((display_base + 100 * $1)); }
export KIVO_JOURNEY_SERVERNUM="$journey_screen_display"
