#!/usr/bin/env bash
# The real program's capture mode under Xvfb:
#  - "--shot DIR" with no keys writes one 1440x900 PNG with real content per navigation key, exit 0;
#  - a key that would write outside DIR is refused (message, non-zero exit), the others are written;
#  - a folder that cannot be made gives a message and a non-zero exit;
#  - a capture works while the program is open, and a second interactive start still ends at once.
set -euo pipefail
program="$1"
print_keys="$2" # prints the navigation's screen keys in order, from the program's screen table

source "$(dirname "$0")/program-test-preamble.sh" Xvfb identify xdotool
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Every screen key of the navigation, in table order.
mapfile -t keys < <("$print_keys")
[[ ${#keys[@]} -gt 0 ]] || fail "no screen keys from $print_keys"

run_shot() { # run_shot <stderr file> <args...>: the program under its own virtual display
  local errors="$1"; shift
  "$(dirname "$0")/../support/with-display" "$ZEL_CRASH_REPORT" "$program" --shot "$@" >"$work/stdout" 2>"$errors"
}

#--------------------------------------------------------------------------------------------------
# Every navigation key.
start=$(date +%s.%N)
run_shot "$work/all.err" "$work/all" || fail "capture of every key exited with $?: $(cat "$work/all.err")"
end=$(date +%s.%N)
echo "capture of ${#keys[@]} keys took $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s"

count=$(find "$work/all" -type f ! -name 'guide-*' | wc -l)
[[ "$count" -eq ${#keys[@]} ]] || fail "expected ${#keys[@]} screen files, found $count"

for key in "${keys[@]}"; do
  file="$work/all/$key.png"
  [[ -f "$file" ]] || fail "$key.png missing"
  info=$(identify -format "%w %h %k" "$file")
  read -r w h colours <<<"$info"
  [[ "$w" -eq 1440 && "$h" -eq 900 ]] || fail "$key.png is ${w}x${h}"
  [[ "$colours" -gt 50 ]] || fail "$key.png looks blank ($colours colours)"
done
echo "every key pictured at 1440x900"

# Then the AUTO guide's window for each of its 19 steps, as it opens and with its check.
guides=$(find "$work/all" -type f -name 'guide-*.png' | wc -l)
[[ "$guides" -eq 38 ]] || fail "expected 38 guide pictures, found $guides"
for n in 01 10 19; do
  for file in "$work/all/guide-$n.png" "$work/all/guide-$n-check.png"; do
    [[ -f "$file" ]] || fail "$(basename "$file") missing"
    read -r w h colours <<<"$(identify -format "%w %h %k" "$file")"
    [[ "$w" -eq 1020 && "$h" -eq 820 ]] || fail "$(basename "$file") is ${w}x${h}"
    [[ "$colours" -gt 50 ]] || fail "$(basename "$file") looks blank ($colours colours)"
  done
done
echo "every AUTO step's guide pictured, before and after its check"

#--------------------------------------------------------------------------------------------------
# A key that would leave the folder.
mkdir -p "$work/bad"
if run_shot "$work/bad.err" "$work/bad/shots" ../x device ../../escaped; then
  fail "a key leaving the folder did not fail the capture"
fi
[[ ! -e "$work/bad/x.png" && ! -e "$work/escaped.png" ]] || fail "a file was written outside the folder"
[[ -f "$work/bad/shots/device.png" ]] || fail "the good key was not written beside the refused ones"
grep -q '\.\./x' "$work/bad.err" || fail "no message naming the refused key: $(cat "$work/bad.err")"
echo "refused keys reported, good key written"

#--------------------------------------------------------------------------------------------------
# A folder that cannot be made.
if run_shot "$work/proc.err" /proc/forbidden; then
  fail "--shot /proc/forbidden exited with 0"
fi
grep -q '/proc/forbidden' "$work/proc.err" || fail "no message naming the folder: $(cat "$work/proc.err")"
echo "unmakeable folder reported"

#--------------------------------------------------------------------------------------------------
# Beside a running program: the capture is exempt from the single-instance rule, a second
# interactive start is not.
inner='
  program="$0"; work="$1"
  "$ZEL_CRASH_REPORT" "$program" >/dev/null 2>&1 & pid=$!
  trap "kill $pid 2>/dev/null; wait $pid 2>/dev/null" EXIT

  source "$ZEL_MODE_WINDOW"
  choose_mode "$pid" "$program" manual

  # Hang guards only: a loaded machine may take many seconds, and that is no fault.
  guard=60
  started=$SECONDS
  until xdotool search --onlyvisible --name "^ZEL - Kelvora$" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "the first program exited before opening its window" >&2; exit 1; }
    (( SECONDS - started < guard )) || { echo "no main window after ${guard} s (hang guard)" >&2; exit 1; }
    sleep 0.1
  done

  "$ZEL_CRASH_REPORT" "$program" --shot "$work/beside" device 2>/dev/null || { echo "capture beside the program failed" >&2; exit 1; }
  [[ -f "$work/beside/device.png" ]] || { echo "capture beside the program wrote nothing" >&2; exit 1; }

  # Left running, a second instance would never end: the timeout tells that apart from a slow one.
  timeout "$guard" "$ZEL_CRASH_REPORT" "$program" >/dev/null 2>&1 \
    || { echo "second interactive start did not end by itself within ${guard} s (hang guard)" >&2; exit 1; }
  kill -0 "$pid" 2>/dev/null || { echo "the first program is gone" >&2; exit 1; }
  [[ $(xdotool search --onlyvisible --name "^ZEL - Kelvora$" | wc -l) -eq 1 ]] || { echo "more than one main window" >&2; exit 1; }
'
"$(dirname "$0")/../support/with-display" bash -c "$inner" "$program" "$work" || fail "capture beside a running program"
echo "capture works beside a running program; a second interactive start ends at once"
