# Sourced by run.sh and test.sh: installs the Debian packages that are missing,
# then configures and builds into ./build (or $SWAPMETER_BUILD_DIR).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${SWAPMETER_BUILD_DIR:-$repo/build}

packages=(
  build-essential cmake pkg-config
  libopenscenegraph-dev libgl-dev libx11-dev libxrandr-dev libxtst-dev libfontconfig-dev
  fonts-liberation2
  libgl1-mesa-dri xvfb xdotool x11-apps imagemagick
)
test_packages=(googletest libgtest-dev openbox wmctrl valgrind file fonts-dejavu-core xserver-xephyr patchelf wine wine64
  xserver-xorg-core xserver-xorg-video-dummy weston xwayland strace)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() { # <build dir> [cmake options...]
  local dir=$1
  shift
  cmake -S "$repo" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

# Starts a private Xvfb and sets xvfb_display to its name; stopped when the script exits.
start_private_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  read -r number <"$fifo"
  rm -f "$fifo"
  xvfb_display=":$number"
}
