# Debian packages the Windows cross-build and its tests need, on top of the
# Linux lists in tools/deps.sh. Sourced by tools/windows/build and test.

WIN_BUILD_PACKAGES=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  cmake ninja-build meson gperf autoconf automake libtool pkg-config
  dpkg-dev zip python3 fonts-dejavu-core
)
WIN_TEST_PACKAGES=(wine wine64 xvfb xauth x11-utils xdotool unzip)

# The chain builds from Debian's own sources: add the deb-src twin of the
# archive the machine already uses, once.
ensure_deb_src() {
  local f=/etc/apt/sources.list.d/skitterlark-src.sources
  [ -f "$f" ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" tee "$f" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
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
