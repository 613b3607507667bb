# Sourced by the other scripts: paths and build settings shared by all of them.
ZEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZEL_BUILD="$ZEL_ROOT/build/release"
ZEL_JOBS=${ZEL_JOBS:-$(nproc 2>/dev/null || echo 2)}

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

zel_build_variant() {
  # zel_build_variant DIR "CMAKE ARGS..." [target...]: a second build tree of the same sources
  # (sanitizers, Debug, fuzzing), configured and built quietly; its output is shown only when
  # the build fails. Variant trees never add variant runs of their own (ZEL_VARIANT_TESTS=OFF).
  local dir=$1 config=$2; shift 2
  "$ZEL_ROOT/scripts/setup"
  local log; log=$(mktemp)
  # Configured when the tree is new or its configuration changed. Otherwise the build configures it
  # again itself when anything configuration reads has changed: every CMakeLists, every source
  # folder (globs with CONFIGURE_DEPENDS), the ThreadSanitizer tree's list and test files. Configuring
  # an unchanged tree every time took up to a minute on a busy machine.
  local stamp="$dir/zel-variant-config" wanted="-DZEL_VARIANT_TESTS=OFF $config"
  if [[ ! -f "$dir/CMakeCache.txt" || ! -f "$stamp" || "$(cat "$stamp")" != "$wanted" ]]; then
    rm -f "$stamp"
    # shellcheck disable=SC2086  # the configuration is a list of words
    if ! cmake -S "$ZEL_ROOT" -B "$dir" $wanted >"$log" 2>&1; then
      cat "$log" >&2; rm -f "$log"; echo "build of $dir: configuration failed" >&2; return 1
    fi
    printf '%s' "$wanted" >"$stamp"
  fi
  local targets=(); local t; for t in "$@"; do targets+=(--target "$t"); done
  if ! cmake --build "$dir" -j "$ZEL_JOBS" "${targets[@]}" >"$log" 2>&1; then
    tail -80 "$log" >&2; rm -f "$log"; echo "build of $dir failed" >&2; return 1
  fi
  rm -f "$log"
}
