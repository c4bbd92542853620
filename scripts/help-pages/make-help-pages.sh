#!/bin/sh
# Makes the five help pages docs/1 to docs/5 (PNG pictures without extension) from the real
# program: starts the built quil in a temporary application folder on a private X server,
# photographs its windows in the states that each page explains, and adds captions and arrows.
#   scripts/help-pages/make-help-pages.sh [build folder]     (default: build)
# Needs what scripts/install-deps.sh test installs: Xvfb, openbox, xdotool, x11-utils (xwininfo,
# xprop, xmessage) and ImageMagick. Look at the pages before committing them.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

# Everything below runs on a private X server of its own.
if [ -z "${QUIL_HELP_PAGES_DISPLAY:-}" ]; then
    QUIL_HELP_PAGES_DISPLAY=1 exec "$root/scripts/with-x11.sh" "$0" "$build"
fi

[ -x "$build/quil/quil" ] || { echo "make-help-pages: build quil first ($build/quil/quil)" >&2; exit 1; }

work=$(mktemp -d)
quil_pid=
target_pid=
cleanup() {
    [ -n "$quil_pid" ] && kill "$quil_pid" 2>/dev/null && wait "$quil_pid" 2>/dev/null
    [ -n "$target_pid" ] && kill "$target_pid" 2>/dev/null && wait "$target_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Page size: the viewer's client area is 755 x 516 pixels with a 36-pixel button bar at the
# bottom, and it centres a page in the whole area: 444 pixels of height stay clear of the bar.
page_w=755
page_h=444
font=DejaVu-Sans
bold=DejaVu-Sans-Bold
accent='#c0392b'
ink='#202020'

# The application folder: the program and its languages, and a settings file of its own.
mkdir -p "$work/app"
cp "$build/quil/quil" "$work/app/quil"
cp -r "$root/locale" "$work/app/locale"
printf '[QuilConfig]\nlanguage=en\n' >"$work/app/config.ini"

# Client area of window $1 in root coordinates, as "x y width height".
client_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}'
}

# The window manager's frame around window $1, as "left right top bottom".
frame_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ',' | awk 'NF == 4 {print; exit} END {if (NR == 0) print "0 0 0 0"}'
}

# Photographs window $1 with its frame into $2 and sets shot_left and shot_top to where its
# client area starts inside the picture.
shot() {
    # shellcheck disable=SC2046 # the numbers become separate arguments
    set -- "$1" "$2" $(client_geometry "$1") $(frame_extents "$1")
    # $3..$6: client x y w h; $7..$10: frame left right top bottom
    xdotool mousemove 0 0
    sleep 0.4
    import -window root "$work/root.png"
    convert "$work/root.png" -crop "$(($5 + $7 + $8))x$(($6 + $9 + ${10}))+$(($3 - $7))+$(($4 - $9))" +repage "$2"
    shot_left=$7
    shot_top=$9
}

# A left click at ($2, $3) in the client area of window $1.
click_in() {
    # shellcheck disable=SC2046 # the numbers become separate arguments
    set -- "$1" "$2" "$3" $(client_geometry "$1")
    xdotool mousemove --sync $(($4 + $2)) $(($5 + $3)) click 1
    sleep 0.3
}

# Waits for a visible window of process $1 (any process for "") whose title is exactly $2, and
# prints its id.
window_of() {
    i=0
    while [ $i -lt 100 ]; do
        if [ -n "$1" ]; then
            id=$(xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1 || true)
        else
            id=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -n 1 || true)
        fi
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        i=$((i + 1))
        sleep 0.1
    done
    echo "make-help-pages: no window \"$2\" appeared" >&2
    return 1
}

# A page collects its draw commands in $mvg and its pictures in $layers.
# MVG quotes its texts with straight apostrophes: texts use the typographic one.
quoted() {
    printf '%s' "$1" | sed "s/'/’/g"
}

new_page() {
    mvg="$work/page.mvg"
    layers=
    : >"$mvg"
    printf "font '%s'\nfont-size 20\nfill '%s'\ntext 24,38 '%s'\n" "$bold" "$ink" "$(quoted "$1")" >>"$mvg"
    printf "font '%s'\nfont-size 13\nfill '#555555'\ntext 24,60 '%s'\n" "$font" "$(quoted "$2")" >>"$mvg"
}

# Places picture $1 with its top-left corner at ($2, $3), with a thin shadow.
place() {
    layers="$layers ( $1 ( +clone -background #00000050 -shadow 60x3+3+3 ) +swap -background none -layers merge +repage ) -geometry +$2+$3 -composite"
}

# Text $4 at ($1, $2); $3 is start or end: the side of the text at which ($1, $2) lies.
caption() {
    printf "push graphic-context\nfont '%s'\nfont-size 13\nfill '%s'\ntext-anchor %s\ntext %d,%d '%s'\npop graphic-context\n" \
        "$font" "$ink" "$3" "$1" "$2" "$(quoted "$4")" >>"$mvg"
}

# An arrow from ($1, $2) to ($3, $4), its head at the second point.
arrow() {
    awk -v x1="$1" -v y1="$2" -v x2="$3" -v y2="$4" -v c="$accent" 'BEGIN {
        t = atan2(y2 - y1, x2 - x1); l = 10; w = 0.42
        printf "push graphic-context\nstroke \x27%s\x27\nstroke-width 2\nfill none\n", c
        printf "line %.1f,%.1f %.1f,%.1f\n", x1, y1, x2 - 6 * cos(t), y2 - 6 * sin(t)
        printf "fill \x27%s\x27\nstroke-width 1\n", c
        printf "polygon %.1f,%.1f %.1f,%.1f %.1f,%.1f\n", x2, y2, x2 - l * cos(t - w), y2 - l * sin(t - w), x2 - l * cos(t + w), y2 - l * sin(t + w)
        printf "pop graphic-context\n"
    }' >>"$mvg"
}

# A numbered marker centred at ($1, $2).
badge() {
    printf "push graphic-context\nfill '%s'\nstroke white\nstroke-width 1.5\ncircle %d,%d %d,%d\nfill white\nstroke none\nfont '%s'\nfont-size 12\ntext-anchor middle\ntext %d,%d '%s'\npop graphic-context\n" \
        "$accent" "$1" "$2" "$(($1 + 10))" "$2" "$bold" "$1" "$(($2 + 4))" "$3" >>"$mvg"
}

# One step of a numbered list: the marker at ($1, $2), then the lines of text $4... beside it.
step() {
    x=$1
    y=$2
    badge "$x" "$y" "$3"
    shift 3
    for line in "$@"; do
        caption $((x + 18)) $((y + 5)) start "$line"
        y=$((y + 17))
    done
}

# Writes the page to docs/$1: PNG content, no extension; 256 colours keep it small and are plenty
# for window pictures.
write_page() {
    # shellcheck disable=SC2086 # $layers holds separate arguments
    convert -size ${page_w}x${page_h} xc:white $layers -draw "$(cat "$mvg")" -strip \
        +dither -colors 256 "PNG8:$root/docs/$1"
    echo "docs/$1: $(identify -format '%m %wx%h' "$root/docs/$1")"
}

"$work/app/quil" &
quil_pid=$!
pad=$(window_of "$quil_pid" Quil)
xdotool windowmove --sync "$pad" 60 120
sleep 0.5

# Where the keypad's controls lie in its client area: the layout's twips over 15, below the menu
# bar, whose height is what the client area has beyond the layout's 239 pixels.
# shellcheck disable=SC2046 # the numbers become separate arguments
set -- $(client_geometry "$pad")
menu=$(($4 - 239))
key_x() { echo $((45 + 50 * $1)); }    # column 0..2 of the digit grid, left edge
key_y() { echo $((menu + 81 + 25 * $1)); } # row 0..3, top edge

# Page 1: the keypad and its parts.
shot "$pad" "$work/pad.png"
new_page "The Quil keypad" "Enter secret digits with the mouse: a keystroke logger records nothing useful."
px=252
py=96
place "$work/pad.png" $px $py
cx=$((px + shot_left))
cy=$((py + shot_top))
caption 232 $((cy + 0)) end "Menus: Edit > Copy, Options, Help"
arrow 236 $((cy - 4)) $((cx + 18)) $((cy + 8))
caption 232 $((cy + menu + 22)) end "Entry field: the digits you click"
arrow 236 $((cy + menu + 18)) $((cx + 12)) $((cy + menu + 17))
caption 232 $((cy + menu + 48)) end "Untick to show the digits in clear"
arrow 236 $((cy + menu + 44)) $((cx + 13)) $((cy + menu + 41))
caption 232 $((cy + menu + 76)) end "Title strip: the target window"
arrow 236 $((cy + menu + 72)) $((cx + 7)) $((cy + menu + 69))
caption 232 $((cy + menu + 112)) end "Digit keys in a shuffled order"
arrow 236 $((cy + menu + 108)) $((cx + 45)) $((cy + menu + 114))
caption 232 $((cy + menu + 190)) end "Shuffle: deal the digits anew"
arrow 236 $((cy + menu + 186)) $((cx + 120)) $((cy + menu + 172))
caption 522 $((cy + menu - 12)) start "Clear the digits"
arrow 518 $((cy + menu - 16)) $((cx + 203)) $((cy + menu + 9))
caption 522 $((cy + menu + 22)) start "Copy the digits to the clipboard"
arrow 518 $((cy + menu + 18)) $((cx + 237)) $((cy + menu + 18))
caption 522 $((cy + menu + 180)) start "Direct mode: type the digits"
caption 522 $((cy + menu + 196)) start "into the target window"
arrow 518 $((cy + menu + 184)) $((cx + 150)) $((cy + menu + 193))
caption 522 $((cy + menu + 224)) start "Keep the keypad on top"
arrow 518 $((cy + menu + 220)) $((cx + 108)) $((cy + menu + 218))
caption 522 $((cy + menu + 252)) start "Open these help pages"
arrow 518 $((cy + menu + 248)) $((cx + 242)) $((cy + menu + 229))
caption 24 428 start "Help > How to use? (F1) and the Help link open these pages; >> and << turn them."
write_page 1

# Page 2: entering a PIN, in the masked field and in clear, and copying it.
for k in "0 0" "2 1" "1 2" "0 1"; do
    # shellcheck disable=SC2086 # column and row
    set -- $k
    click_in "$pad" $(($(key_x "$1") + 20)) $(($(key_y "$2") + 8))
done
shot "$pad" "$work/masked.png"
click_in "$pad" 18 $((menu + 40))
shot "$pad" "$work/clear.png"
click_in "$pad" 18 $((menu + 40))
click_in "$pad" 203 $((menu + 18)) # the cross: empty the field again
new_page "Entering a PIN" "The digits collect in the field at the top; from there they go to the clipboard."
place "$work/masked.png" 16 100
place "$work/clear.png" 280 100
caption 16 92 start "While you click"
caption 280 92 start "Shown in clear"
ax=$((16 + shot_left))
ay=$((100 + shot_top))
bx=$((280 + shot_left))
by=$((100 + shot_top))
badge $((ax + $(key_x 0) - 12)) $((ay + $(key_y 1) + 8)) 1
badge $((ax + 168)) $((ay + menu + 17)) 2
badge $((bx + 160)) $((by + menu + 41)) 3
badge $((bx + 228)) $((by + menu + 40)) 4
badge $((bx + 203)) $((by + menu + 40)) 5
sx=550
step $sx 110 1 "Click the digits of your" "PIN on the keys."
step $sx 160 2 "Each digit joins the" "field as a star."
step $sx 210 3 "Untick Hide the digits" "to check them."
step $sx 260 4 "Click the copy picture" "(or Edit > Copy, Ctrl+C)" "and paste the PIN where" "it is asked for."
step $sx 345 5 "Click the cross to empty" "the field when done."
caption 24 410 start "Quil empties the clipboard 30 seconds after a copy, and when it ends, unless you copied something else."
caption 24 428 start "The digits never pass through the keyboard: only the mouse clicks and the paste do."
write_page 2

# Page 3: direct mode and the target title strip.
click_in "$pad" 140 $((menu + 164)) # Shuffle: a new deal for the next entry
click_in "$pad" 18 $((menu + 193)) # Type into target
xmessage -title "Example Bank - Sign in" -geometry 280x120+430+150 -buttons "Sign in,Cancel" \
    "Example Bank

Enter your PIN:  ________" 2>/dev/null &
target_pid=$!
# xmessage does not name its process on its window.
target=$(window_of "" "Example Bank - Sign in")
sleep 0.5
click_in "$target" 150 50
# The keypad learns of the new foreground window at once; the pause lets it draw the strip.
sleep 1
shot "$target" "$work/target.png"
tx=$shot_left
ty=$shot_top
shot "$pad" "$work/direct.png"
new_page "Direct mode" "The digits are typed straight into another window: the End key, then the digit (in a terminal, the digit alone)."
place "$work/direct.png" 36 96
gx=430
gy=110
place "$work/target.png" $gx $gy
dx=$((36 + shot_left))
dy=$((96 + shot_top))
# Without the entry panel the keypad panel moves up by its 56 pixels; the option panel stays.
badge $((dx + 160)) $((dy + menu + 193)) 1
badge $((gx + tx + 200)) $((gy + ty + 60)) 2
badge $((dx + 225)) $((dy + menu + 13)) 3
badge $((dx + $(key_x 2) + 55)) $((dy + $(key_y 1) - 56 + 8)) 4
arrow $((dx + 244)) $((dy + menu + 13)) $((gx + tx - 4)) $((gy + ty - 10))
step 300 300 1 "Tick Type into target. The entry field goes away."
step 300 326 2 "Click into the field of the window where the digits must go."
step 300 352 3 "The strip shows that window's title."
step 300 378 4 "Click the digits: each one is typed into that window."
caption 24 412 start "If that window closes, the strip says so, and clicks type nothing until you click into a window."
caption 24 432 start "An orange mark right of the strip: that window takes only keys that keyloggers can see."
write_page 3
click_in "$pad" 18 $((menu + 193)) # back to buffer mode
if kill "$target_pid" 2>/dev/null; then
    wait "$target_pid" 2>/dev/null || true
fi
target_pid=

# Page 4: the options dialog.
xdotool windowactivate --sync "$pad"
sleep 0.3
xdotool key --clearmodifiers alt+o
options=$(window_of "$quil_pid" Opciones)
# Clear of the keypad, which stays on top.
xdotool windowmove --sync "$options" 420 200
sleep 0.5
shot "$options" "$work/options.png"
new_page "Options" "Menu Options: the language and the keypad's timings."
ox=60
oy=80
place "$work/options.png" $ox $oy
ox=$((ox + shot_left))
oy=$((oy + shot_top))
caption 392 $((oy + 32)) start "Language: any file of the locale folder;"
caption 392 $((oy + 48)) start "shown from the next start of Quil"
arrow 388 $((oy + 36)) $((ox + 178)) $((oy + 40))
caption 392 $((oy + 112)) start "Wait between bringing the target window"
caption 392 $((oy + 128)) start "forward and typing (1 to 500 ms)"
arrow 388 $((oy + 116)) $((ox + 272)) $((oy + 120))
caption 392 $((oy + 158)) start "How often the target window is"
caption 392 $((oy + 174)) start "looked for (500 to 2000 ms)"
arrow 388 $((oy + 162)) $((ox + 272)) $((oy + 160))
caption 392 $((oy + 204)) start "Keystroke timer (1000 to 4000 ms)"
arrow 388 $((oy + 200)) $((ox + 272)) $((oy + 205))
caption 392 $((oy + 252)) start "OK keeps the changes; Cancel or"
caption 392 $((oy + 268)) start "Escape leaves everything as it was"
arrow 388 $((oy + 256)) $((ox + 240)) $((oy + 262))
caption 24 410 start "Drag a scroll bar or type a value; a value outside the range puts the row back to its default."
caption 24 428 start "New timings apply at once; after OK a message reminds you that the language needs a restart."
write_page 4
xdotool windowactivate --sync "$options"
xdotool key Escape
sleep 0.3

# Page 5: good habits.
shot "$pad" "$work/habits.png"
new_page "Good habits" "Quil keeps your digits away from the keyboard. These habits keep them safe."
place "$work/habits.png" 470 96
hx=$((470 + shot_left))
hy=$((96 + shot_top))
badge $((hx + 200)) $((hy + menu + 164)) 1
badge $((hx + 160)) $((hy + menu + 193)) 2
badge $((hx + 203)) $((hy + menu + 40)) 3
step 40 120 1 "Shuffle before every entry." "The keys change places, so the spots you click" "tell an onlooker or a screen recorder nothing."
step 40 200 2 "Keep direct mode for windows you trust." "The digits go to whichever window the strip" "names: check it before every digit."
step 40 280 3 "Empty the field when you are done," "and paste the PIN only where it belongs."
step 40 344 4 "Quil hides keystrokes from keyloggers;" "it cannot protect a computer that is" "already under someone else's control."
write_page 5
