# Sourced by the scripts that test the real program under Xvfb, with the tools they need as
# arguments. Checks those tools, makes the scratch folder $work (removed on exit) and has a crash
# of the program reported with its stacks (crash-report.sh) before the folder goes.
for tool in "$@"; do
  command -v "$tool" >/dev/null || { echo "$tool missing (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
export ZEL_CRASH_LOG="$work/crash.log" ZEL_CRASH_REPORT="$(dirname "${BASH_SOURCE[0]}")/crash-report.sh"
# Sourced inside the virtual display: the mode question after the splash (mode-window.sh).
export ZEL_MODE_WINDOW="$(dirname "${BASH_SOURCE[0]}")/mode-window.sh"
trap '[[ -s "$ZEL_CRASH_LOG" ]] && cat "$ZEL_CRASH_LOG" >&2; rm -rf "$work"' EXIT

# The program asks the update server once its main window is open. Here it asks an https address
# on this machine where nothing listens, so no test sends even a name query for the real server.
export ZEL_UPDATE_URL="https://127.0.0.1:1"
