#!/usr/bin/env bash
# test-windows-outlook.sh [WIN32_BUILD] [LINUX_BIN]: the Outlook importer on its home platform,
# under Wine, in a fresh prefix made and removed here, with an X server of its own (Xvfb):
#   1. outlookserver.dll registered with regsvr32 (and unregistered at the end);
#   2. the importer's Windows suite (outlook_tests.exe: call log, EntryID checks, removal, date
#      conversion, message box) against it;
#   3. the dialog in a real Wine window through taskhost.exe, driven with xdotool (keyboard and
#      mouse: entries and the option checked and unchecked, OK, Cancel, Escape), each run checked
#      against what it imported, what stayed in the folder and the stored option;
#   4. a screenshot of the dialog in the classic look (no visual style: ThemeActive "0" in the
#      prefix's ThemeManager key) and in the themed look (Wine's own style "Light",
#      light.msstyles, colour "Blue", made active there with ThemeActive "1"),
#      each compared with the Linux build's --picture of the same folder (LINUX_BIN/taskhost)
#      within the tolerance below. TASKCONV_WINE_SHOTS=DIR keeps the screenshots there.
# WIN32_BUILD defaults to build-win32 (scripts/build-windows.sh ... -DTASKCONV_TESTS=ON), LINUX_BIN
# to build/bin; without a Linux taskhost the pictures are not compared.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-win32}")"
linuxbin="$(realpath -m "${2:-$root/build/bin}")"
bin="$build/bin"
for f in outlooktasks.dll outlookserver.dll outlook_tests.exe taskhost.exe; do
  [ -f "$bin/$f" ] || { echo "test-windows-outlook.sh: no $f in $bin (build the Windows tests first)" >&2; exit 1; }
done
for tool in wine wineserver Xvfb xdotool xwd python3; do
  command -v "$tool" >/dev/null || { echo "test-windows-outlook.sh: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done

# The DLLs: outlooktasks.dll exports its two entry points by their plain names and carries its
# dialog (type 5) and version information (type 16); both import system DLLs alone.
system_dlls='^(KERNEL32|USER32|GDI32|ADVAPI32|OLE32|OLEAUT32|COMCTL32|MSVCRT|NTDLL)\.DLL$'
for dll in outlooktasks outlookserver; do
  while read -r imported; do
    grep -Eqi "$system_dlls" <<<"$imported" || { echo "test-windows-outlook.sh: $dll.dll imports $imported" >&2; exit 1; }
  done < <(i686-w64-mingw32-objdump -p "$bin/$dll.dll" | sed -n 's/^\s*DLL Name: //p')
done
headers="$(i686-w64-mingw32-objdump -p "$bin/outlooktasks.dll")"
exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')"
[ "$exports" = "CreateImportInterface GetInterfaceVersion " ] ||
  { echo "test-windows-outlook.sh: outlooktasks.dll exports $exports" >&2; exit 1; }
# The resource types are the entries of the directory's first level.
types="$(sed -n '/Resource Directory section/,$p' <<<"$headers" |
  sed -n 's/^[0-9a-f]*   Entry: ID: \(0x[0-9a-f]*\).*/\1/p' | sort | tr '\n' ' ')"
[ "$types" = "0x000005 0x000010 " ] ||
  { echo "test-windows-outlook.sh: outlooktasks.dll carries the resources $types" >&2; exit 1; }

# Tolerance of the picture comparison: both builds draw "MS Sans Serif" with the same face (Wine's
# ms_sans_serif.ttf) and base units (6 x 13), but each draws its own frames, check boxes, scroll
# bars and styled boxes. Same width; height within HEIGHT_PCT percent; at most DIFF_SHARE of the
# common area's pixels differing by more than DIFF_LEVEL in a channel.
HEIGHT_PCT=10
DIFF_LEVEL=48
DIFF_SHARE=0.30

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
registered=""
cleanup() {
  set +e
  [ -n "$registered" ] && wine regsvr32 /s /u "$bin/outlookserver.dll" >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "test-windows-outlook.sh: FAILED: $*" >&2; exit 1; }
step() { echo "== $*"; }

# An X server of our own on the first free display.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

step "fresh prefix $WINEPREFIX"
wineboot -i >/dev/null 2>&1 || fail "wineboot"
# Wine's own fonts ("MS Sans Serif", Tahoma, the system fonts; package fonts-wine) where a Windows
# installation has them: Debian's Wine does not load them from its data folder, and would draw the
# dialog with a host font in their place.
for font in /usr/share/wine/fonts/*; do
  if [ -f "$font" ]; then cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"; fi
done
# Wine draws the windows' frames and captions itself: there is no window manager here.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
theme_key='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'
set_look() {
  if [ "$1" = themed ]; then
    wine reg add "$theme_key" /v ThemeActive /d 1 /f >/dev/null 2>&1
    wine reg add "$theme_key" /v DllName /d 'C:\windows\resources\themes\light\light.msstyles' /f >/dev/null 2>&1
    wine reg add "$theme_key" /v ColorName /d Blue /f >/dev/null 2>&1
    wine reg add "$theme_key" /v SizeName /d NormalSize /f >/dev/null 2>&1
  else
    wine reg add "$theme_key" /v ThemeActive /d 0 /f >/dev/null 2>&1
  fi
  wineserver -w
}
[ -f "$WINEPREFIX/drive_c/windows/resources/themes/light/light.msstyles" ] || fail "the prefix has no light.msstyles"

step "regsvr32 outlookserver.dll"
wine regsvr32 /s "$bin/outlookserver.dll" >/dev/null 2>&1 || fail "regsvr32 outlookserver.dll"
registered=1
clsid='{7D4B2A61-58C3-4E0F-9B1D-3A6E52C80F94}'
wine reg query 'HKCR\Outlook.Application\CLSID' >/dev/null 2>&1 || fail "the ProgID was not registered"

# A fresh prefix has "Light" active; the classic look is the style turned off (ThemeActive 0).
set_look classic
step "outlook_tests.exe (classic look)"
(cd "$work" && wine "$bin/outlook_tests.exe") || fail "outlook_tests.exe"
set_look themed
step "outlook_tests.exe: the list in the themed look"
(cd "$work" && wine "$bin/outlook_tests.exe" --gtest_filter='*Styles*') || fail "outlook_tests.exe, themed"

# The window runs: taskhost.exe imports through the dialog while ACTION plays on its window.
folder="$work/folder.json"
config="$work/config"
mkdir -p "$config"
wine reg add "HKCR\\CLSID\\$clsid" /v TaskStore /d "$(winepath -w "$folder" 2>/dev/null)" /f >/dev/null 2>&1
three_tasks='{"tasks": [{"entryId": "E1", "subject": "Write the agenda"},
  {"entryId": "E2", "subject": "Book the venue"}, {"entryId": "E3", "subject": "Call the printer"}]}'
window=""
wait_window() {
  window=""
  for _ in $(seq 1 120); do
    window="$(xdotool search --name '^Import Tasks from Outlook$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.25
  done
  [ -n "$window" ] || fail "the dialog did not appear"
  sleep 0.5
  xdotool windowfocus --sync "$window"
}
# Client-area point of a place in dialog units, on the screen: the dialog is 250 dialog units
# wide, its frame as wide on each side, the caption above.
click_du() {
  local geo x y w h
  geo="$(xdotool getwindowgeometry --shell "$window")"
  eval "$geo"
  x=$X; y=$Y; w=$WIDTH; h=$HEIGHT
  python3 - "$x" "$y" "$w" "$h" "$1" "$2" >"$work/point" <<'PY'
import sys
x, y, w, h, dx, dy = map(int, sys.argv[1:])
# Wine's classic frame: 3 pixels each side, the caption bar and its line above the client area.
frame, top = 3, 22
bx, by = (w - 2 * frame) * 4 / 250.0, (h - top - frame) * 8 / 187.0
print(int(x + frame + dx * bx / 4), int(y + top + dy * by / 8))
PY
  read -r px py <"$work/point"
  xdotool mousemove --sync "$px" "$py" click 1
  sleep 0.3
}
run_import() {  # ACTION -> sets rc; out.json, the folder and taskhost.ini are then looked at
  rm -f "$work/out.json"
  (
    cd "$work"
    status=0
    TASKHOST_CONFIG_DIR="$(winepath -w "$config" 2>/dev/null)" timeout 60 \
      wine "$bin/taskhost.exe" import outlooktasks.dll -o "$(winepath -w "$work/out.json" 2>/dev/null)" \
      >"$work/stdout" 2>&1 || status=$?
    echo "$status" >"$work/rc"
  ) &
  local pid=$!
  wait_window
  "$@"
  wait "$pid"
  rc="$(cat "$work/rc")"
}
titles() { python3 -c 'import json,sys; print("|".join(t["title"] for t in json.load(open(sys.argv[1]))["tasks"]))' "$1"; }
entries() { python3 -c 'import json,sys; print("|".join(t["entryId"] for t in json.load(open(sys.argv[1]))["tasks"]))' "$1"; }
option() { sed -n 's/^RemoveOutlookTasks=//p' "$config/taskhost.ini" 2>/dev/null || true; }

set_look classic
step "window: keyboard, uncheck the first entry, check the option, Enter"
printf '%s\n' "$three_tasks" >"$folder"
keys_uncheck_and_remove() { xdotool key --delay 120 Tab Tab Down space Tab space Return; }
run_import keys_uncheck_and_remove
[ "$rc" = 0 ] || fail "OK ended with $rc: $(cat "$work/stdout")"
[ "$(titles "$work/out.json")" = "Call the printer|Write the agenda" ] || fail "imported $(titles "$work/out.json")"
[ "$(entries "$folder")" = "E2" ] || fail "left in the folder: $(entries "$folder")"
[ "$(option)" = 1 ] || fail "the option stored is '$(option)'"

step "window: mouse, uncheck the option, Cancel: nothing imported, the option kept"
printf '%s\n' "$three_tasks" >"$folder"
mouse_option_cancel() { click_du 20 149; click_du 218 173; }
run_import mouse_option_cancel
[ "$rc" != 0 ] || fail "Cancel ended with 0"
[ ! -s "$work/out.json" ] || fail "Cancel wrote tasks"
[ "$(entries "$folder")" = "E1|E2|E3" ] || fail "Cancel changed the folder"
[ "$(option)" = 1 ] || fail "Cancel changed the option to '$(option)'"

step "window: Escape"
escape() { xdotool key Escape; }
run_import escape
[ "$rc" != 0 ] || fail "Escape ended with 0"
[ "$(entries "$folder")" = "E1|E2|E3" ] || fail "Escape changed the folder"

step "window: mouse, uncheck the option, click the second entry's box (it is painted unchecked), OK"
# The entry's box in the classic look: the list's client area starts a pixel inside its border at
# 18 dialog units, entries are 13 pixels high, the box sits in the 15-pixel column at their left.
box_shot() {
  local geo
  geo="$(xdotool getwindowgeometry --shell "$window")"
  eval "$geo"
  xwd -root -silent -out "$work/screen.xwd"
  python3 "$root/tests/win32/xwdpng.py" crop "$work/screen.xwd" $((X + 3 + 13)) $((Y + 22 + 30 + 13)) 15 13 "$1"
}
mouse_option_box_ok() {
  click_du 20 149
  box_shot "$work/box-before.png"
  local geo
  geo="$(xdotool getwindowgeometry --shell "$window")"
  eval "$geo"
  xdotool mousemove --sync $((X + 3 + 19)) $((Y + 22 + 30 + 13 + 6)) click 1
  sleep 0.5
  box_shot "$work/box-after.png"
  click_du 162 173
}
run_import mouse_option_box_ok
[ "$rc" = 0 ] || fail "OK ended with $rc: $(cat "$work/stdout")"
[ "$(titles "$work/out.json")" = "Book the venue|Write the agenda" ] || fail "imported $(titles "$work/out.json")"
[ "$(entries "$folder")" = "E1|E2|E3" ] || fail "the folder changed without the option"
[ "$(option)" = 0 ] || fail "the option stored is '$(option)'"
read -r _ _ changed < <(python3 "$root/tests/win32/xwdpng.py" compare "$work/box-before.png" "$work/box-after.png" 0)
python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) > 0 else 1)' "$changed" ||
  fail "the box was not painted again when its check changed"

# The pictures: the README's folder, the option unchecked, nothing imported (Escape after the shot).
shots="$work/shots"
mkdir -p "$shots"
for look in classic themed; do
  step "screenshot: $look"
  set_look "$look"
  cp "$root/docs/dialog-tasks.json" "$folder"
  shoot() {
    click_du 125 3  # on the static text: the window becomes the active one
    sleep 0.5
    local geo
    geo="$(xdotool getwindowgeometry --shell "$window")"
    eval "$geo"
    xwd -root -silent -out "$work/screen.xwd"
    python3 "$root/tests/win32/xwdpng.py" crop "$work/screen.xwd" "$X" "$Y" "$WIDTH" "$HEIGHT" \
      "$shots/wine-dialog-$look.png"
    xdotool key Escape
  }
  run_import shoot
  if [ -x "$linuxbin/taskhost" ]; then
    printf '[Outlook.Application]\nlibrary = %s\n' "$linuxbin/outlookserver.so" >"$work/servers.ini"
    (cd "$work" && env -u TASKCONV_UXTHEME_ACTIVE -u TASKCONV_UXTHEME_APPPROPS -u TASKCONV_UXTHEME_HIDE \
      TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR="$work/linux-config" \
      "$linuxbin/taskhost" import outlooktasks --from "$root/docs/dialog-tasks.json" --keep --look "$look" \
      --picture "$shots/linux-dialog-$look.png" >/dev/null) || fail "the Linux picture"
    read -r size_a size_b share < <(python3 "$root/tests/win32/xwdpng.py" compare \
      "$shots/linux-dialog-$look.png" "$shots/wine-dialog-$look.png" "$DIFF_LEVEL")
    echo "   Linux $size_a, Wine $size_b, $share of the pixels differ by more than $DIFF_LEVEL"
    python3 - "$size_a" "$size_b" "$share" "$HEIGHT_PCT" "$DIFF_SHARE" <<'PY' || fail "the $look pictures differ beyond the tolerance"
import sys
(wa, ha), (wb, hb) = (map(int, s.split('x')) for s in sys.argv[1:3])
share, height_pct, max_share = float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
sys.exit(0 if wa == wb and abs(ha - hb) * 100.0 <= height_pct * ha and share <= max_share else 1)
PY
  fi
done
if [ -n "${TASKCONV_WINE_SHOTS:-}" ]; then
  mkdir -p "$TASKCONV_WINE_SHOTS"
  cp "$shots"/*.png "$TASKCONV_WINE_SHOTS/"
fi
# The themed look shows the style's check boxes, not the classic ones: the first entry's box differs.
python3 - "$root/tests/win32" "$shots/wine-dialog-classic.png" "$shots/wine-dialog-themed.png" <<'PY' ||
import sys
sys.path.insert(0, sys.argv[1])
import xwdpng
a, b = xwdpng.read_png(sys.argv[2]), xwdpng.read_png(sys.argv[3])
box = [(x, y) for y in range(52, 66) for x in range(17, 31)]
sys.exit(0 if sum(a[y][x] != b[y][x] for x, y in box) > 10 else 1)
PY
  fail "the themed look draws the classic check boxes"

step "regsvr32 /u outlookserver.dll"
wine regsvr32 /s /u "$bin/outlookserver.dll" >/dev/null 2>&1 || fail "regsvr32 /u"
registered=""
! wine reg query 'HKCR\Outlook.Application' >/dev/null 2>&1 || fail "the ProgID is still registered"
echo "test-windows-outlook.sh: all passed"
