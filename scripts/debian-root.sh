#!/usr/bin/env bash
# Runs a command in a Debian root of another release, with a copy of this source
# tree at /src and every package the scripts here install already in it:
#   ./scripts/debian-root.sh [RELEASE] [COMMAND...]
# RELEASE is trixie (13) or bookworm (12), by default the one this machine is
# not on; COMMAND runs in /src, by default ./scripts/test.sh. So
#   ./scripts/debian-root.sh                      the whole test command on the other release
#   ./scripts/debian-root.sh trixie bash          a shell there
# The root is made once with mmdebstrap from this machine's Debian mirror and
# kept as a tarball in ~/.cache/swapmeter/roots/, made anew when the package
# lists change; each run unpacks it afresh and throws it away afterwards, but
# keeps the root's own ~/.cache (the Windows dependencies) beside the tarball.
# SWAPMETER_ROOT_DIR=<folder> keeps the root there instead, unpacked once, its
# /src brought up to date with this tree on each run and its builds kept, so
# that a developer's second run builds only what changed.
# Needs root (chroot, mounts): through sudo when not root. The command's
# status is the script's.
source "$(dirname "$0")/setup.sh"

release_of() { # <name or number>: the codename, or nothing
  case $1 in
  12 | bookworm) echo bookworm ;;
  13 | trixie) echo trixie ;;
  sid | unstable) echo sid ;;
  esac
}
this_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
release=""
if [ $# -gt 0 ] && [ -n "$(release_of "$1")" ]; then
  release=$(release_of "$1")
  shift
fi
if [ -z "$release" ]; then
  case $this_release in
  trixie) release=bookworm ;;
  *) release=trixie ;;
  esac
fi
[ $# -gt 0 ] || set -- ./scripts/test.sh

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=CI,SWAPMETER_TEST_JOBS,SWAPMETER_BUILD_JOBS,SWAPMETER_TEST_TIME_SCALE \
    "$repo/scripts/debian-root.sh" "$release" "$@"
fi
install_missing mmdebstrap

cache=${XDG_CACHE_HOME:-$HOME/.cache}/swapmeter/roots
mkdir -p "$cache"

# The mirror this machine's apt uses for Debian, and the root's suites on it.
mirror=$(apt-get indextargets --no-release-info --format '$(REPO_URI)' | sort -u |
  grep -E '^[^ ]+/debian/$' | head -n 1)
security=$(apt-get indextargets --no-release-info --format '$(REPO_URI)' | sort -u |
  grep -E '^[^ ]+/debian-security/$' | head -n 1)
if [ -z "$mirror" ]; then
  echo "apt has no source of Debian's archive (apt-get indextargets): cannot make a $release root" >&2
  exit 1
fi
sources=("deb $mirror $release main")
if [ "$release" != sid ]; then
  sources+=("deb $mirror $release-updates main")
  [ -n "$security" ] && sources+=("deb $security $release-security main")
fi

root_packages=("${packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" "${package_packages[@]}")
key=$(printf '%s\n' "$release" "${sources[@]}" "${root_packages[@]}" | sort -u | sha256sum | cut -c1-16)
tarball=$cache/$release-$key.tar
if [ ! -f "$tarball" ]; then
  echo "Making a Debian $release root with the scripts' packages (once; kept in $cache)"
  log=$cache/$release-$key.log
  # sid's Release file on a mirror can be past its Valid-Until date.
  if ! mmdebstrap --variant=minbase --mode=root --format=tar \
    --aptopt='Acquire::Check-Valid-Until "false"' \
    --include="$(IFS=,; echo "${root_packages[*]}")" \
    "$release" "$tarball.partial" "${sources[@]}" >"$log" 2>&1; then
    echo "mmdebstrap failed: the last lines it printed are below, all of them in $log" >&2
    tail -n 15 "$log" >&2
    rm -f "$tarball.partial"
    exit 1
  fi
  mv "$tarball.partial" "$tarball"
  # Roots of other package lists, unused for a day: another checkout may be
  # using one now.
  find "$cache" -maxdepth 1 -name "$release-*.tar" ! -name "$(basename "$tarball")" -atime +0 -delete
fi

if [ -n "${SWAPMETER_ROOT_DIR:-}" ]; then
  root=$SWAPMETER_ROOT_DIR
  mkdir -p "$root"
  [ -e "$root/etc/os-release" ] || tar -C "$root" -xf "$tarball"
else
  # Unpacked afresh under /var/tmp (a tmpfs /tmp may be too small).
  root=$(mktemp -d /var/tmp/swapmeter-root.XXXXXX)
  trap 'rm -rf --one-file-system "$root"' EXIT
  tar -C "$root" -xf "$tarball"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# The source tree as a clone would have it: no build folders. A kept root's
# builds stay; its sources are replaced whole, so no file this tree removed stays.
mkdir -p "$root/src"
find "$root/src" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
tar -C "$repo" --exclude='./build*' --exclude='./Testing' -cf - . | tar -C "$root/src" -xf -
home_cache=$cache/$release-home-cache
mkdir -p "$home_cache" "$root/root/.cache/swapmeter"

# A mount namespace of its own: every mount goes when the command ends.
status=0
unshare --mount --propagation private -- bash -euo pipefail -c '
  root=$1 home_cache=$2
  shift 2
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount -t tmpfs -o mode=755 run "$root/run"
  mount --bind "$home_cache" "$root/root/.cache/swapmeter"
  cd /
  exec chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    ${CI:+CI=$CI} ${SWAPMETER_TEST_JOBS:+SWAPMETER_TEST_JOBS=$SWAPMETER_TEST_JOBS} \
    ${SWAPMETER_BUILD_JOBS:+SWAPMETER_BUILD_JOBS=$SWAPMETER_BUILD_JOBS} \
    ${SWAPMETER_TEST_TIME_SCALE:+SWAPMETER_TEST_TIME_SCALE=$SWAPMETER_TEST_TIME_SCALE} \
    /bin/bash -c "cd /src && exec \"\$@\"" bash "$@"
' bash "$root" "$home_cache" "$@" || status=$?
exit "$status"
