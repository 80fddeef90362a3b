# Debian packages the project needs, and the one function that installs the
# missing ones. Sourced by ./run, ./test and bench/run. Packages are installed
# without their recommendations, so whatever a step runs or loads is named
# here, even when another package usually brings it.

BUILD_PACKAGES=(
  g++ cmake make pkg-config
  libsdl2-dev libgl-dev libx11-dev libxcb1-dev
  libcairo2-dev libpango1.0-dev libglib2.0-dev
  nlohmann-json3-dev fonts-dejavu-core
)
# What the built game loads at run time: Mesa's GL and EGL (the 3D view; on
# Wayland every window presents through EGL), libdecor's plugin (title bar
# and close control on Wayland desktops that draw no frames), the opener of
# the site button.
RUN_PACKAGES=(
  libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  libdecor-0-plugin-1-cairo xdg-utils
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  xvfb xauth libx11-dev libxtst-dev x11-utils xdotool
  clang libclang-rt-14-dev
  desktop-file-utils appstream dpkg-dev file
  weston openbox
)
BENCH_PACKAGES=(libbenchmark-dev)

ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build_jobs() { nproc 2>/dev/null || echo 2; }
