# Sourced by the other scripts: paths and build settings shared by all of them.
ZEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZEL_BUILD="$ZEL_ROOT/build/release"
ZEL_JOBS=${ZEL_JOBS:-$(nproc 2>/dev/null || echo 2)}

# ccache: relative paths inside the repository, so a fresh clone in another folder hits the cache.
export CCACHE_BASEDIR="$ZEL_ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=time_macros
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

zel_generator() {
  # zel_generator DIR: the generator for a new build tree: Ninja, which compiles a library's sources
  # while the libraries it links are still being built (make finishes each target before the next
  # begins, and JUCE's longest module alone would hold up everything). A tree configured before
  # keeps the generator it has.
  [[ ! -f "$1/CMakeCache.txt" ]] && command -v ninja >/dev/null && echo "-G Ninja"
  return 0
}

zel_build() {
  # zel_build [target...]: configure once, then build the given targets (all when none).
  "$ZEL_ROOT/scripts/setup"
  if [[ ! -f "$ZEL_BUILD/CMakeCache.txt" ]]; then
    # shellcheck disable=SC2046  # the generator is two words or none
    cmake $(zel_generator "$ZEL_BUILD") -S "$ZEL_ROOT" -B "$ZEL_BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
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
  # shellcheck disable=SC2086  # the configuration is a list of words
  # Configured every time (quick once cached): a tree configured before a new folder of sources or
  # tests existed would not know its targets.
  if ! cmake $(zel_generator "$dir") -S "$ZEL_ROOT" -B "$dir" -DZEL_VARIANT_TESTS=OFF $config >"$log" 2>&1; then
    cat "$log" >&2; rm -f "$log"; echo "build of $dir: configuration failed" >&2; return 1
  fi
  local targets=(); local t; for t in "$@"; do targets+=(--target "$t"); done
  if ! cmake --build "$dir" -j "$ZEL_JOBS" "${targets[@]}" >"$log" 2>&1; then
    tail -80 "$log" >&2; rm -f "$log"; echo "build of $dir failed" >&2; return 1
  fi
  rm -f "$log"
}
