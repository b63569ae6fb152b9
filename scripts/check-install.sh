#!/usr/bin/env bash
# Installs a build into a staging folder (DESTDIR) and checks what a desktop
# takes from it: the desktop entry, the AppStream data, the passport file type,
# the icons, the Debian package (lintian, its dependencies, the manual page,
# the copyright and the changelog), and the installed program itself, started
# on a passport file.
#   scripts/check-install.sh [build folder]      (default build-test)
# A build configured for another prefix than /usr is packaged from a build of
# the same sources for /usr, kept in <build folder>/package-usr for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-test}")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >/dev/null
share="$stage/root/usr/share"
km5="$stage/root/usr/bin/km5"
step() { echo "== $*"; }
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

step "desktop entry"
desktop-file-validate "$share/applications/km5.desktop"

step "AppStream data"
appstreamcli validate --no-net "$share/metainfo/$(cached KM5_APPSTREAM_ID).metainfo.xml"

step "file type"
mime="$share/mime/packages/km5.xml"
# Debian's shared-mime-info ships no schema; use one where a system has it.
schema=$(find /usr/share/xml /usr/share/shared-mime-info -name 'shared-mime-info*.xsd' 2>/dev/null |
    head -n 1 || true)
if [ -n "$schema" ]; then
    xmllint --noout --schema "$schema" "$mime"
else
    xmllint --noout "$mime"
fi
# The database built from it alone knows both globs and the magic.
mkdir -p "$stage/mime/packages"
cp "$mime" "$stage/mime/packages/"
XDG_DATA_DIRS="$stage" update-mime-database "$stage/mime"
grep -qx '50:application/x-km5-passport:\*\.km5' "$stage/mime/globs2"
grep -qx '50:application/x-km5-passport:\*\.KM5:cs' "$stage/mime/globs2"
grep -aq '\[Header\]' "$stage/mime/magic"

step "icons"
for size in 16 32 48 64 128 256; do
    icon="$share/icons/hicolor/${size}x${size}/apps/km5.png"
    file "$icon" | grep -q "PNG image data, $size x $size," || {
        echo "wrong icon: $(file "$icon")" >&2
        exit 1
    }
done

step "Debian package"
# The program knows the folder it was configured to be installed into, and a
# package installs into /usr.
package_build=$build
if [ "$(cached CMAKE_INSTALL_PREFIX)" != /usr ]; then
    package_build=$build/package-usr
    log="$stage/package-build.log"
    {
        cmake -S "$(cached CMAKE_HOME_DIRECTORY)" -B "$package_build" -G Ninja \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
            -DKM5_TESTS=OFF -DKM5_BENCHMARKS=OFF \
            "-DKM5_MAINTAINER=$(cached KM5_MAINTAINER)" \
            "-DKM5_APPSTREAM_ID=$(cached KM5_APPSTREAM_ID)" \
            "-DKM5_SCREENSHOT_URL=$(cached KM5_SCREENSHOT_URL)" &&
            cmake --build "$package_build" -j 4
    } >"$log" 2>&1 || {
        cat "$log" >&2
        exit 1
    }
fi
(cd "$package_build" && cpack -G DEB -B "$stage/package" >/dev/null 2>&1)
deb=$(ls "$stage"/package/km5_*.deb)
# No errors and no warnings, and no overrides to hide them.
report=$(lintian --fail-on error,warning,override "$deb" 2>&1) || {
    echo "$report" >&2
    exit 1
}
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6printsupport6 fonts-liberation2 qt6-translations-l10n; do
    grep -q "$needed" <<<"$depends" || {
        echo "the package does not depend on $needed" >&2
        exit 1
    }
done
contents=$(dpkg-deb -c "$deb")
grep -q '/bin/km5$' <<<"$contents"
grep -q '/share/applications/km5.desktop$' <<<"$contents"
grep -q '/share/man/man1/km5.1.gz$' <<<"$contents"
grep -q '/share/doc/km5/copyright$' <<<"$contents"
# The user's guide the program shows on F1, with the pages and pictures it
# links to.
guide_folder="$(cached CMAKE_HOME_DIRECTORY)"
grep -q '/share/km5/help/README.md$' <<<"$contents"
grep -q '/share/km5/help/docs/admin.md$' <<<"$contents"
for picture in $(grep -o 'docs/[a-z-]*\.png' "$guide_folder/README.md" | sort -u); do
    grep -q "/share/km5/help/$picture\$" <<<"$contents" || {
        echo "the package lacks the guide's picture $picture" >&2
        exit 1
    }
done
unpacked="$stage/unpacked"
dpkg-deb -x "$deb" "$unpacked"
# The newest changelog entry is the package's version.
changelog_version=$(zcat "$unpacked/usr/share/doc/km5/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] || {
    echo "the changelog's newest entry is $changelog_version" >&2
    exit 1
}
# The manual page names every option the packaged program's help lists.
manual=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$unpacked/usr/share/man/man1/km5.1.gz")
options=$(LC_ALL=C.UTF-8 "$unpacked/usr/bin/km5" --help | grep -o -- '--[a-z]*')
[ -n "$options" ]
grep -q -- '/usr/share/km5/help/README.md' <<<"$manual" || {
    echo "the manual page does not name the user's guide" >&2
    exit 1
}
for option in $options; do
    grep -q -- "$option" <<<"$manual" || {
        echo "the manual page does not name $option" >&2
        exit 1
    }
done

step "installed program"
export XDG_CONFIG_HOME="$stage/config" LC_ALL=C.UTF-8
version=$("$km5" --version)
grep -qx 'km5 [0-9.]*' <<<"$version"
passport="$stage/A123.km5"
printf '[Header]\r\nOwnerFirm=x\r\n' >"$passport"
# Started on a passport under offscreen it keeps running until stopped.
status=0
QT_QPA_PLATFORM=offscreen timeout 5 "$km5" "$passport" 2>/dev/null || status=$?
[ "$status" -eq 124 ] || {
    echo "the installed program ended with $status" >&2
    exit 1
}

# On a real X display the window system shows exactly the captions the
# program sets: the passport's path, or the start caption and the error box.
wait_for_captions() {
    xvfb-run -a bash -c '
        km5=$1 argument=$2; shift 2
        "$km5" "$argument" 2>/dev/null &
        pid=$!
        for _ in $(seq 100); do
            names=$(for w in $(xwininfo -root -children | grep -o "^ *0x[0-9a-f]*"); do
                xprop -id "$w" _NET_WM_NAME 2>/dev/null || true
            done)
            missing=0
            for caption in "$@"; do
                grep -qxF "_NET_WM_NAME(UTF8_STRING) = \"$caption\"" <<<"$names" || missing=1
            done
            if [ "$missing" -eq 0 ]; then
                kill "$pid"
                exit 0
            fi
            sleep 0.1
        done
        echo "captions seen:" >&2
        echo "$names" >&2
        kill "$pid"
        exit 1' bash "$km5" "$@"
}
wait_for_captions "$passport" "$passport"
wait_for_captions "$stage/missing.km5" "ПАСПОТР КМ-5" "Ошибка"
echo "installation checks passed"
