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
