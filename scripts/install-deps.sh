#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need,
# only when one is missing, so a ready machine is not touched.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n qt6-l10n-tools
    libgtest-dev libbenchmark-dev
    pkg-config libfuse3-dev fuse3
    fonts-liberation2 xvfb xauth
    cups cups-client cups-ipp-utils libcups2-dev
    poppler-utils qpdf ghostscript
    default-jre-headless libpdfbox2-java libactivation-java libjaxb-api-java
    qt6-base-private-dev
    acl
    desktop-file-utils appstream libxml2-utils shared-mime-info dpkg-dev file x11-utils
    lintian man-db
    xdotool x11-apps netpbm
)

# apt's locks. A fresh desktop runs its updates at first boot, and another
# apt may be at work: each apt step waits for them up to KM5_APT_LOCK_WAIT
# seconds (300 by default), then names what holds them and stops.
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
    /var/cache/apt/archives/lock)
# Other lock files, blank-separated, to try the waiting without apt's own.
[ -z "${KM5_APT_LOCKS:-}" ] || read -r -a locks <<<"$KM5_APT_LOCKS"
lock_wait=${KM5_APT_LOCK_WAIT:-300}

# The processes that hold one of the locks, one line each, as /proc/locks
# names them (fcntl locks, which apt and dpkg take): no package needed.
lock_holders() {
    local file inode pid
    for file in "${locks[@]}"; do
        [ -e "$file" ] || continue
        inode=$(stat -L -c %i "$file")
        while read -r pid; do
            printf '  %s (process %s: %s)\n' "$file" "$pid" \
                "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null || echo '?')"
        done < <(awk -v inode="$inode" '$2 != "->" {
                n = split($6, id, ":"); if (id[n] == inode && $5 > 0) print $5 }' /proc/locks |
            sort -u)
    done
}

# Waits until no process holds apt's locks; false when the wait is over.
wait_for_locks() {
    local waited=0 holders
    holders=$(lock_holders)
    [ -n "$holders" ] || return 0
    echo "Waiting up to ${lock_wait} s for apt's locks, held by:"
    echo "$holders"
    while [ -n "$holders" ]; do
        if [ "$waited" -ge "$lock_wait" ]; then
            echo "apt's locks are still held after ${lock_wait} s, by:" >&2
            echo "$holders" >&2
            echo "Let that finish (or stop it) and run $0 again." >&2
            return 1
        fi
        sleep 2
        waited=$((waited + 2))
        holders=$(lock_holders)
    done
}

# One apt step, after the wait; apt itself also waits for its dpkg lock for
# the rest of the time, should another apt take it in between.
apt_step() {
    wait_for_locks || return 1
    if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@"; then
        local holders
        holders=$(lock_holders)
        if [ -n "$holders" ]; then
            echo "apt-get $1 failed; apt's locks are held by:" >&2
            echo "$holders" >&2
        fi
        return 1
    fi
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        # A plain Debian 12 has no sudo unless it was chosen at installation.
        if ! command -v sudo >/dev/null; then
            echo "Missing packages need root: run $0 as root (su -c $0), or install sudo." >&2
            exit 1
        fi
        SUDO="sudo"
    fi
    apt_step update
    apt_step install -y --no-install-recommends "${missing[@]}"
fi
