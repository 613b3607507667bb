# Sourced by the other scripts: paths and build settings shared by all of them.
ZEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZEL_BUILD="$ZEL_ROOT/build/release"
ZEL_JOBS=$(nproc 2>/dev/null || echo 2)

# ccache: relative paths inside the repository, so a fresh clone in another folder hits the cache.
export CCACHE_BASEDIR="$ZEL_ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=time_macros
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

zel_build() {
  # zel_build [target...]: configure once, then build the given targets (all when none).
  "$ZEL_ROOT/scripts/setup"
  if [[ ! -f "$ZEL_BUILD/CMakeCache.txt" ]]; then
    cmake -S "$ZEL_ROOT" -B "$ZEL_BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  if [[ $# -eq 0 ]]; then
    cmake --build "$ZEL_BUILD" -j "$ZEL_JOBS"
  else
    local t; for t in "$@"; do cmake --build "$ZEL_BUILD" -j "$ZEL_JOBS" --target "$t"; done
  fi
}
