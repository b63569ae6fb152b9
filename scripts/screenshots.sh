#!/bin/bash
# Makes the pictures of the user's guide (docs/*.png) from the real program:
# a copy of the built km5 runs under Xvfb on a folder of sample passports,
# is driven with the keyboard as a user would drive it (xdotool), and each
# window is grabbed as the X server shows it (xwd); the printed page is the
# program's own "Сохранить в PDF..." file rendered by pdftoppm. Run it again
# whenever a window changes.
#   scripts/screenshots.sh [build folder]     (default build; built if needed)
# KM5_SCREENSHOT_DISPLAY picks the X display (default :57).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
display=${KM5_SCREENSHOT_DISPLAY:-:57}
out=$root/docs
for tool in Xvfb xdotool xwd xwdtopnm pamcut pnmtopng pdftoppm iconv; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    }
done
if [ ! -x "$build/app/km5" ] || [ ! -f "$build/share/km5/help/README.md" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
    cmake --build "$build" -j 4 --target km5 km5_guide
fi

work=$(mktemp -d)
xvfb=""
km5=""
cleanup() {
    [ -z "$km5" ] || kill "$km5" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A program folder of its own (bin/ and share/km5/help/ as installed), so its
# settings file is this run's and never the build's.
mkdir -p "$work/bin" "$work/share/km5" "$work/passports" "$work/config"
cp "$build/app/km5" "$work/bin/km5"
cp -r "$build/share/km5/help" "$work/share/km5/help"
cp1251() { sed 's/$/\r/' | iconv -f UTF-8 -t CP1251; }
passport() { # file, number, owner, block, date
    cp1251 >"$work/passports/$1" <<PASSPORT
[Header]
FirmName=ООО "Метролог"
Town=г. Самара
Date=$5
Number=№ $2
OwnerFirm=$3
KM_5Number=№ $4
DateProduct=2019г.
Ref1=Дефектоскоп УД2-12 № 3317
Ref2=Штангенциркуль ШЦ-I-125 № 88
[CommonData]
Diametr=110 мм
LenthEdit=55 мм
Height=30 мм
Steel=сталь Ст20
Rz= Rz 5
CenterError=_0.2_
Cl=_5920_
Ct=_3260_
TimeKM5=_33,70_
MMError=_0,10_
[Sign]
Poveritel=Петров П.П.
SertificatNumber=№ 112
PASSPORT
}
passport A0017.km5 0017 'АО "Уралтрубмаш"' 1043 '24 августа 2026г.'
passport A0018.km5 0018 'ООО "Волганефть"' 1051 '2 сентября 2026г.'
passport A0019.km5 0019 'ПАО "Самаранефтегаз"' 1077 '15 октября 2026г.'
cp1251 >"$work/bin/km5.ini" <<SETTINGS
[Setting]
FilePath=$work/passports/
Number=19
SETTINGS

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display XDG_CONFIG_HOME=$work/config LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

window() { xdotool search --sync --onlyvisible --name "$1" | tail -n 1; }
keys() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    shift
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.3
    done
    sleep 0.7
}
# A window as the X server shows it. An open menu is a window of its own
# without a name of its own: the topmost of the program's that is not 1x1.
grab() { # id, name
    sleep 0.7
    xwd -silent -id "$1" | xwdtopnm 2>/dev/null | pnmtopng >"$out/$2.png" 2>/dev/null
    echo "docs/$2.png"
}
grab_menu() { # name
    local id
    id=$(xwininfo -root -children | awk '/"km5": \("km5" "km5"\)/ && !/ 1x1\+/ {print $1; exit}')
    grab "$id" "$1"
}

"$work/bin/km5" "$work/passports/A0017.km5" 2>/dev/null &
km5=$!
main=$(window 'A0017.km5')
keys "$main"
grab "$main" screenshot
keys "$main" F10 Down
grab_menu menu-file
keys "$main" Escape Escape
keys "$main" F10 Right Right Down
grab_menu menu-settings
keys "$main" Escape Escape

# The files path and number dialogs from "Установки".
keys "$main" F10 Right Right Down Down Down Return
dialog=$(window 'Установить путь')
grab "$dialog" dialog-path
keys "$dialog" Escape
keys "$main" F10 Right Right Down Down Return
dialog=$(window 'Установить текущий номер')
grab "$dialog" dialog-number
keys "$dialog" Escape

# The preview, from the file menu (its eighth command).
keys "$main" F10 Down Down Down Down Down Down Down Down Return
preview=$(window 'Предварительный просмотр')
grab "$preview" preview
keys "$preview" Escape
keys "$main"

# The printed page: the program's own PDF file at 100 dpi.
keys "$main" F10 Down Down Down Down Down Down Down Down Down Return
sleep 1.5
xdotool type --delay 20 "$work/page.pdf"
xdotool key Return
for _ in $(seq 50); do
    [ -s "$work/page.pdf" ] && break
    sleep 0.2
done
sleep 1
pdftoppm -r 100 -png -singlefile "$work/page.pdf" "$out/page"
echo "docs/page.png"

# A fresh start for the search window: what the PDF command left open (its
# message box) stays with the first one.
kill "$km5"
wait "$km5" 2>/dev/null || true
"$work/bin/km5" "$work/passports/A0017.km5" 2>/dev/null &
km5=$!
sleep 1
main=$(window 'A0017.km5')
keys "$main"

# The search window and its table's context menu (the menu key).
keys "$main" F10 Right Return
search=$(window 'Поиск файлов КМ-5')
keys "$search"
grab "$search" search
# The table's first row and the "Номера..." button lie where the window's
# layout puts them at its opening size.
xdotool mousemove --window "$search" 150 187 click 3
sleep 1
grab_menu search-menu
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$search" 535 148 click 1
numbers=$(window 'Номера паспортов')
keys "$numbers"
grab "$numbers" numbers
# Both stay open (there is no window manager to ask them to close); the
# main window comes back on top of them, made active by a click on the tool
# bar's hint text, which does nothing.
xdotool windowraise "$main"
xdotool mousemove --window "$main" 300 27 click 1

