# Sourced by every script here: the Debian packages each needs, and the steps
# they share: installing the missing packages, configuring and building (into
# ./build, or $SWAPMETER_BUILD_DIR; $SWAPMETER_BUILD_JOBS jobs, default one a
# core), a private Xvfb, and waiting for a window on it.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${SWAPMETER_BUILD_DIR:-$repo/build}

packages=(
  build-essential cmake pkg-config
  libopenscenegraph-dev libgl-dev libx11-dev libxrandr-dev libxss-dev libxtst-dev libfontconfig-dev
  libegl-dev libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev
  # Liberation Sans 2 (the overlay's font) on Debian 12; on 13 the package that brings in fonts-liberation, which has it.
  fonts-liberation2
  libgl1-mesa-dri xvfb xdotool x11-apps imagemagick
)
test_packages=(googletest libgtest-dev openbox wmctrl valgrind file fonts-dejavu-core xserver-xephyr patchelf wine wine64
  mesa-vulkan-drivers
  xserver-xorg-core xserver-xorg-video-dummy weston xwayland strace lintian desktop-file-utils
  sway wtype mutter dbus-daemon libsystemd-dev kwin-wayland plasma-wayland-protocols
  xfwm4 fluxbox icewm i3-wm i3status awesome marco mate-settings-daemon-common metacity kwin-x11 gnome-shell
  phoc cage picom xcompmgr libxcomposite-dev grim
  dwm pekwm compiz herbstluftwm xmonad blackbox ctwm twm enlightenment fvwm3 jwm bspwm spectrwm wmaker sawfish
  muffin cinnamon-settings-daemon budgie-core)
# What the Windows build (scripts/build-windows.sh) needs.
windows_packages=(cmake dpkg-dev g++-mingw-w64-x86-64-posix mingw-w64-common wine wine64 googletest
  zip unzip libxml2-utils xvfb xdotool x11-apps imagemagick)
# What CPack's Debian generator and the package's checks need.
package_packages=(file dpkg-dev lintian desktop-file-utils)

# Installs those of the named Debian packages that are missing, quietly: one line
# says what, and apt's whole output goes to a log that is named if it fails.
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # What root can run where this user cannot (no sudo, or no rights to it).
  local as_root="as root (su -), run: apt-get update && apt-get install --no-install-recommends ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "${#missing[@]} Debian packages are missing and sudo is not installed: $as_root" >&2
      echo "Then run $0 again." >&2
      return 1
    fi
    sudo=(sudo)
  fi
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/swapmeter-apt.XXXXXX")
  echo "Installing ${#missing[@]} Debian packages with apt-get: ${missing[*]}"
  # sudo drops DEBIAN_FRONTEND from the environment: it goes through env.
  if "${sudo[@]}" apt-get update >"$log" 2>&1 &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" \
      >>"$log" 2>&1 </dev/null; then
    rm -f "$log"
    return 0
  fi
  echo "Installing them failed: the last lines apt-get printed are below, all of them in $log" >&2
  tail -n 15 "$log" >&2
  [ ${#sudo[@]} -eq 0 ] || echo "Where sudo is not yours to use, $as_root; then run $0 again." >&2
  return 1
}

build_jobs=${SWAPMETER_BUILD_JOBS:-$(nproc)}

# Every build folder here is configured alike: RelWithDebInfo, plus the options given.
configure() { # <build dir> [cmake options...]
  local dir=$1
  shift
  cmake -S "$repo" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

build() { # <build dir> [cmake options...]: configures, then builds everything
  # Chained, not left to set -e, which a caller's `||` would switch off.
  configure "$@" && cmake --build "$1" -j "$build_jobs"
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

# Waits until a window whose whole name is <name> (WM_NAME) exists on
# <display>, for up to <seconds>; once they have passed, says so and fails.
wait_for_window() { # <display> <name> <seconds>
  DISPLAY=$1 timeout "$3" xdotool search --sync --name "^$2\$" >/dev/null && return 0
  echo "no window named $2 appeared on $1 within $3 s" >&2
  return 1
}
