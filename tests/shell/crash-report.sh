#!/usr/bin/env bash
# Runs a program as this script's child and, should it die of a signal that leaves a core (a crash,
# not a kill), writes which signal it was and every thread's stack from the core to $ZEL_CRASH_LOG
# (or stderr). JUCE's complaints on the program's stderr (a failed assertion or leaked objects, which
# a Debug build reports) are copied there too, since the tests often keep the program's stderr to
# themselves. Exits with the program's status; TERM and INT are passed on to the program.
#   crash-report.sh PROGRAM [ARGUMENTS...]
program="$1"; shift
log="${ZEL_CRASH_LOG:-/dev/stderr}"

cores=$(mktemp -d)
trap 'rm -rf "$cores"' EXIT
ulimit -c unlimited 2>/dev/null || true

# Cores land in the working directory (core_pattern "core"); the program's own paths are absolute.
exec 4> >(tee "$cores/stderr" >&2); copier=$!
( cd "$cores" && exec "$program" "$@" ) 2>&4 4>&- & child=$!
exec 4>&-
trap 'kill -TERM "$child" 2>/dev/null' TERM
trap 'kill -INT "$child" 2>/dev/null' INT

while true; do
  wait "$child"; status=$?
  kill -0 "$child" 2>/dev/null || break   # wait was only interrupted by a passed-on signal
done

wait "$copier" 2>/dev/null
grep -E 'JUCE Assertion failure|Leaked objects detected' "$cores/stderr" >>"$log"

if (( status > 128 )); then
  signal=$(kill -l $(( status - 128 )) 2>/dev/null || echo "$(( status - 128 ))")
  case "$signal" in
    SEGV|BUS|ABRT|ILL|FPE|TRAP|SYS)
      {
        echo "$(basename "$program") died of SIG$signal"
        core=$(find "$cores" -maxdepth 1 -name 'core*' -type f | head -n 1)
        if [[ -n "$core" ]] && command -v gdb >/dev/null; then
          gdb -q -batch -ex "thread apply all bt 40" "$program" "$core" 2>&1 \
            | grep -v '^warning: \|^Missing separate debuginfo'
        else
          echo "(no core file: core_pattern is $(cat /proc/sys/kernel/core_pattern 2>/dev/null))"
        fi
      } >>"$log"
      ;;
  esac
fi
exit "$status"
