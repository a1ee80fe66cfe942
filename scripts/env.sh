# Shared settings of the build scripts (sourced).
FM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$FM_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"
FM_JOBS="${FM_JOBS:-$(nproc)}"

# fm_build <build-dir> <cmake args...>
fm_build() {
  local dir="$1"; shift
  cmake -S "$FM_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$FM_JOBS"
}

# fm_configure_test: the one sanitizer build (build/test) that serves the
# tests and the fuzz targets: clang with AddressSanitizer and UBSan, every
# unit instrumented for coverage, warnings as errors under CI.
fm_test_dir="$FM_ROOT/build/test"
fm_configure_test() {
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  CC=clang CXX=clang++ cmake -S "$FM_ROOT" -B "$fm_test_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DFM_SANITIZE=ON -DFM_FUZZ=ON -DFM_WERROR=$werror -DFM_TESTS=ON >/dev/null
}

# fm_phase NAME: names the phase a script enters; the one before ends with
# its elapsed seconds, and the last one when the script exits.
fm_phase_name=""
fm_phase_start=0
fm_phase_end() {
  if [ -n "$fm_phase_name" ]; then
    echo "== $fm_phase_name: $((SECONDS - fm_phase_start)) s"
    fm_phase_name=""
  fi
}
fm_phase() {
  fm_phase_end
  fm_phase_name="$*"
  fm_phase_start=$SECONDS
  echo "== $*"
  trap fm_phase_end EXIT
}
