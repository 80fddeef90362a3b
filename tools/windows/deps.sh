# Debian packages the Windows cross-build and its tests need, on top of the
# Linux lists in tools/deps.sh. Sourced by tools/windows/build and test.

WIN_BUILD_PACKAGES=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  cmake ninja-build meson gperf autoconf automake libtool pkg-config
  dpkg-dev zip python3 fonts-dejavu-core
)
WIN_TEST_PACKAGES=(wine wine64 xvfb xauth x11-utils xdotool unzip)

# The chain builds from Debian's own sources: add, once, the deb-src twin of
# each archive the machine already uses but the security one (some of its
# files were missing where the main suite's were there).
ensure_deb_src() {
  local dir=/etc/apt/sources.list.d
  { [ -f "$dir/skitterlark-src.sources" ] || [ -f "$dir/skitterlark-src.list" ]; } && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  local stanzas="" lines="" f
  for f in "$dir"/*.sources; do
    [ -f "$f" ] && stanzas+=$(awk -v RS= -v ORS='\n\n' '!/Suites:[^\n]*-security/' "$f" | sed 's/^Types:.*/Types: deb-src/')$'\n\n'
  done
  [ -f /etc/apt/sources.list ] && lines=$(sed -n '/-security/d; s/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list)
  [ -n "$stanzas" ] && printf '%s' "$stanzas" | "${sudo[@]}" tee "$dir/skitterlark-src.sources" >/dev/null
  [ -n "$lines" ] && printf '%s\n' "$lines" | "${sudo[@]}" tee "$dir/skitterlark-src.list" >/dev/null
  "${sudo[@]}" apt-get update -qq
}

# The wine64 loader lives in wine's library folder, not on PATH.
wine64_path() {
  local p
  for p in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)"; do
    [ -n "$p" ] && [ -x "$p" ] && { echo "$p"; return 0; }
  done
  return 1
}
