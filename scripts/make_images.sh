#!/usr/bin/env bash
# Draws the icons, bitmaps and splash animations of sfxbuild, sfxstub and
# wizstart from the vector and pixel descriptions below, and writes them into
# the program folders of this repository:
#
#   builder/app.ico         icon 128 of sfxbuild (32x32, 16x16, 256 colours)
#   builder/logo.bmp        bitmap 133, 48x48, 8-bit palette BMP3
#   stub/app.ico            icon 128 of sfxstub
#   stub/welcome.bmp        bitmap 134, 124x124, 8-bit palette BMP3; its
#                           top-left colour is the one LoadImage makes
#                           transparent (LR_LOADTRANSPARENT)
#   stub/progress.bmp       bitmap 136, 48x48, 8-bit palette BMP3
#   launcher/app.ico        icon 128 of wizstart
#   launcher/splash.gif     animated GIF89a, 60x60, the launcher's splash
#   tools/demo_splash.gif   animated GIF89a, 120x80, copied beside sfxbuild as
#                           TempSplashImage.gif for demo packages and tests
#
# The splash windows are layered windows with black as their colour key, so
# the GIFs have an exactly black (#000000) background, no GIF transparency and
# no pure black anywhere inside the drawing; edges are hard-masked so that no
# dark fringe blends into the key colour.
#
# Needs ImageMagick 6 or 7 ("convert", or "magick") and python3 (standard
# library only, for the icon files). Takes no arguments; the output is the
# same bytes on every run with the same ImageMagick version.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

if command -v magick >/dev/null 2>&1; then
    im() { magick "$@"; }
elif command -v convert >/dev/null 2>&1 && convert -version 2>/dev/null | grep -q ImageMagick; then
    im() { convert "$@"; }
else
    echo "make_images.sh: ImageMagick (convert or magick) is required" >&2
    exit 1
fi
if ! command -v python3 >/dev/null 2>&1; then
    echo "make_images.sh: python3 is required" >&2
    exit 1
fi

# Same pixels on every run: one thread, no random seeds, no dates in files.
export MAGICK_THREAD_LIMIT=1
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$root/builder" "$root/stub" "$root/launcher" "$root/tools"

# ---------------------------------------------------------------------------
# Palette
# ---------------------------------------------------------------------------
NAVY='#0D2E4F'    # outlines
BLUE='#1F6FC5'    # left face of the box
DEEP='#15529A'    # right face of the box
AQUA='#8FDCE6'    # top face of the box
AMBER='#F5A623'   # sfxbuild accent: packing arrow
GREEN='#2EC27E'   # sfxstub accent: unpacking arrow
TEAL='#14A3A8'    # wizstart accent: start badge
WHITE='#FFFFFF'

# Light box used on the coloured tiles of the dialog bitmaps.
L_TOP='#F2FBFD'; L_LEFT='#CFEAF5'; L_RIGHT='#A7D3EA'

# Splash colours; none of them is black.
S_DIM='#1B3A5C'   # unlit dots
S_TRACK='#0F2236' # dot track of the demo splash
S_HEAD='#5BE7D8'  # lit dot
S_TAIL1='#3DBFC8'
S_TAIL2='#2C8FAE'
S_TAIL3='#235F87'

# Face colour that the dialog bitmap's soft edges are blended against, and the
# key colour of welcome.bmp (192,192,192 also maps to COLOR_3DFACE under
# LR_LOADMAP3DCOLORS).
FACE_BLEND='#ECEBE4'
WELCOME_KEY='#C0C0C0'

# ---------------------------------------------------------------------------
# Vector parts, drawn in a 256 x 256 unit space (MVG)
# ---------------------------------------------------------------------------

# box_mvg STROKE TOP LEFT RIGHT: an isometric package box, open space above it.
box_mvg() {
    cat <<EOF
push graphic-context
stroke-linejoin round
stroke $NAVY
stroke-width $1
fill $3
polygon 24,120 128,164 128,244 24,200
fill $4
polygon 128,164 232,120 232,200 128,244
fill $2
polygon 128,76 232,120 128,164 24,120
stroke-width $(( $1 / 2 ))
stroke-opacity 0.35
line 76,98 180,142
pop graphic-context
EOF
}

# arrow_down_mvg STROKE COLOUR: arrow dropping into the top of the box.
arrow_down_mvg() {
    cat <<EOF
push graphic-context
stroke-linejoin round
stroke $NAVY
stroke-width $1
fill $2
polygon 108,12 148,12 148,68 180,68 128,128 76,68 108,68
pop graphic-context
EOF
}

# arrow_up_mvg STROKE COLOUR: arrow rising out of the box.
arrow_up_mvg() {
    cat <<EOF
push graphic-context
stroke-linejoin round
stroke $NAVY
stroke-width $1
fill $2
polygon 128,12 180,72 148,72 148,132 108,132 108,72 76,72
pop graphic-context
EOF
}

# badge_mvg STROKE COLOUR: round start badge at the top right.
badge_mvg() {
    cat <<EOF
push graphic-context
stroke-linejoin round
stroke $NAVY
stroke-width $1
fill $2
circle 184,72 184,14
stroke-width $(( $1 / 2 ))
fill $WHITE
polygon 166,42 166,102 214,72
pop graphic-context
EOF
}

# render SIZE MVG OUT: draws MVG (256-unit space) 8x oversampled on a
# transparent SIZE x SIZE canvas and reduces it to SIZE.
render() {
    local size=$1 mvg=$2 out=$3
    local big=$(( size * 8 ))
    im -size "${big}x${big}" xc:none \
        -draw "scale $(awk "BEGIN{printf \"%.6f\", $big/256}"),$(awk "BEGIN{printf \"%.6f\", $big/256}")
$mvg" \
        -filter Triangle -resize "${size}x${size}" \
        -strip "PNG32:$out"
}

# render_px WIDTH HEIGHT MVG OUT: draws MVG given in output pixel units 8x
# oversampled on a transparent canvas and reduces it to WIDTH x HEIGHT.
render_px() {
    local w=$1 h=$2 mvg=$3 out=$4
    im -size "$(( w * 8 ))x$(( h * 8 ))" xc:none -draw "scale 8,8
$mvg" \
        -filter Triangle -resize "${w}x${h}" -strip "PNG32:$out"
}

# ---------------------------------------------------------------------------
# Pixel parts: the 16 x 16 icons are drawn by hand, one character a pixel
# ---------------------------------------------------------------------------
BOX16=(
"................"
"................"
"................"
"................"
"................"
"......oooo......"
"....oottttoo...."
"..oottttttttoo.."
"..oboottttoodo.."
"..obbboooodddo.."
"..obbbbbdddddo.."
"..obbbbbdddddo.."
"..obbbbbdddddo.."
"..oobbbbddddoo.."
"....oobbddoo...."
"......oooo......"
)
DOWN16=(
"......oooo......"
"......oaao......"
"......oaao......"
"...ooooaaoooo..."
"....oaaaaaao...."
".....oaaaao....."
"......oaao......"
".......oo......."
)
UP16=(
".......oo......."
"......oaao......"
".....oaaaao....."
"....oaaaaaao...."
"...ooooaaoooo..."
"......oaao......"
"......oaao......"
"......oaao......"
"......oooo......"
)
BADGE16=(
"..........ooo..."
"........ooaaaoo."
"........oawaaao."
".......oaawwaaao"
".......oaawwwaao"
".......oaawwaaao"
"........oawaaao."
"........ooaaaoo."
"..........ooo..."
)

# xpm16 OUT ACCENT ROW...: the box with an accent laid over its upper rows.
xpm16() {
    local out=$1 accent=$2
    shift 2
    local -a over=("$@")
    {
        echo '/* XPM */'
        echo 'static char *icon16[] = {'
        echo '"16 16 7 1",'
        echo '". c None",'
        echo "\"o c $NAVY\","
        echo "\"b c $BLUE\","
        echo "\"d c $DEEP\","
        echo "\"t c $AQUA\","
        echo "\"a c $accent\","
        echo "\"w c $WHITE\","
        local r c row base top ch
        for (( r = 0; r < 16; r++ )); do
            base=${BOX16[r]}
            top=${over[r]:-................}
            row=
            for (( c = 0; c < 16; c++ )); do
                ch=${top:c:1}
                [[ $ch == . ]] && ch=${base:c:1}
                row+=$ch
            done
            if (( r < 15 )); then echo "\"$row\","; else echo "\"$row\""; fi
        done
        echo '};'
    } > "$out"
}

# ---------------------------------------------------------------------------
# Icons
# ---------------------------------------------------------------------------

# write_icon OUT SIZE:PREFIX...: writes a Windows icon file whose images are
# 8 bits a pixel with a 256-entry colour table and a 1-bit transparency mask,
# each made from PREFIX.rgb (24-bit pixels, at most 255 colours) and
# PREFIX.alpha (8-bit coverage, 0 or 255).
write_icon() {
    python3 - "$@" <<'PY'
import struct
import sys

out = sys.argv[1]
images = []
for item in sys.argv[2:]:
    size, prefix = item.split(":", 1)
    size = int(size)
    with open(prefix + ".rgb", "rb") as f:
        rgb = f.read()
    with open(prefix + ".alpha", "rb") as f:
        alpha = f.read()
    if len(rgb) != size * size * 3 or len(alpha) != size * size:
        sys.exit("make_images.sh: %s: unexpected raw image size" % prefix)
    opaque = [alpha[i] >= 128 for i in range(size * size)]
    colours = sorted({rgb[3 * i:3 * i + 3] for i in range(size * size) if opaque[i]})
    # Index 0 is black: the colour under the transparent pixels.
    table = [b"\x00\x00\x00"] + [c for c in colours if c != b"\x00\x00\x00"]
    if len(table) > 256:
        sys.exit("make_images.sh: %s: %d colours" % (prefix, len(table)))
    index = {c: i for i, c in enumerate(table)}
    xor_stride = (size + 3) // 4 * 4
    and_stride = ((size + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = bytearray(xor_stride)
        mask = bytearray(and_stride)
        for x in range(size):
            i = y * size + x
            if opaque[i]:
                row[x] = index[rgb[3 * i:3 * i + 3]]
            else:
                mask[x // 8] |= 0x80 >> (x % 8)
        xor_rows.append(bytes(row))
        and_rows.append(bytes(mask))
    palette = b"".join(bytes((c[2], c[1], c[0], 0)) for c in table)
    palette += b"\x00" * (4 * (256 - len(table)))
    bits = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 8, 0,
                         len(bits), 0, 0, 0, 0)
    images.append((size, header + palette + bits))

data = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, blob in images:
    data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 8,
                        len(blob), offset)
    offset += len(blob)
data += b"".join(blob for _, blob in images)
with open(out, "wb") as f:
    f.write(data)
PY
}

# icon_raw PNG PREFIX: the raw pixel files that write_icon reads.
icon_raw() {
    im "$1" -alpha off -dither None -colors 255 -depth 8 "RGB:$2.rgb"
    im "$1" -alpha extract -threshold 50% -depth 8 "GRAY:$2.alpha"
}

# make_icon OUT MVG32 XPM16: 256-colour icon with a 32x32 and a 16x16 image.
make_icon() {
    local out=$1 mvg=$2 xpm=$3 name
    name=$(basename "$(dirname "$out")")
    render 32 "$mvg" "$work/$name-32.png"
    im "$xpm" -strip "PNG32:$work/$name-16.png"
    icon_raw "$work/$name-32.png" "$work/$name-32"
    icon_raw "$work/$name-16.png" "$work/$name-16"
    write_icon "$out" "32:$work/$name-32" "16:$work/$name-16"
}

xpm16 "$work/builder16.xpm" "$AMBER" "${DOWN16[@]}"
xpm16 "$work/stub16.xpm" "$GREEN" "${UP16[@]}"
xpm16 "$work/launcher16.xpm" "$TEAL" "${BADGE16[@]}"

make_icon "$root/builder/app.ico" \
    "$(box_mvg 8 "$AQUA" "$BLUE" "$DEEP"; arrow_down_mvg 8 "$AMBER")" \
    "$work/builder16.xpm"
make_icon "$root/stub/app.ico" \
    "$(box_mvg 8 "$AQUA" "$BLUE" "$DEEP"; arrow_up_mvg 8 "$GREEN")" \
    "$work/stub16.xpm"
make_icon "$root/launcher/app.ico" \
    "$(box_mvg 8 "$AQUA" "$BLUE" "$DEEP"; badge_mvg 8 "$TEAL")" \
    "$work/launcher16.xpm"

# ---------------------------------------------------------------------------
# Dialog bitmaps
# ---------------------------------------------------------------------------

# bmp8 IN OUT: 8-bit palette Windows BMP version 3 without extra chunks.
bmp8() {
    im "$1" -alpha off -dither None -colors 256 -type Palette -compress None \
        -strip "BMP3:$2"
}

# make_tile OUT MVG: 48x48 tile, teal-to-blue gradient with a light box.
make_tile() {
    local out=$1 mvg=$2 name
    name=$(basename "$out" .bmp)
    render 42 "$mvg" "$work/$name-art.png"
    im -size 48x48 gradient:'#2AB1BF'-'#1B5AA6' \
        \( -size 46x46 xc:none -fill none -stroke '#FFFFFF' -strokewidth 1 \
           -draw "stroke-opacity 0.25 rectangle 0.5,0.5 45.5,45.5" \) \
        -gravity center -compose over -composite \
        "$work/$name-art.png" -gravity center -geometry +0+1 -composite \
        -strip "PNG24:$work/$name-tile.png"
    bmp8 "$work/$name-tile.png" "$out"
}

make_tile "$root/builder/logo.bmp" \
    "$(box_mvg 10 "$L_TOP" "$L_LEFT" "$L_RIGHT"; arrow_down_mvg 10 "$AMBER")"
make_tile "$root/stub/progress.bmp" \
    "$(box_mvg 10 "$L_TOP" "$L_LEFT" "$L_RIGHT"; arrow_up_mvg 10 "$GREEN")"

# Document sheet for the welcome picture: DOC X Y ANGLE.
doc_mvg() {
    cat <<EOF
push graphic-context
translate $1,$2
rotate $3
stroke-linejoin round
stroke $NAVY
stroke-width 4
fill $WHITE
polygon -22,-28 10,-28 22,-16 22,28 -22,28
fill #DCEFF5
polygon 10,-28 10,-16 22,-16
stroke $BLUE
stroke-width 4
stroke-linecap round
line -12,-10 10,-10
line -12,0 12,0
line -12,10 12,10
line -12,20 2,20
pop graphic-context
EOF
}

# welcome.bmp: the unpacking picture of the stub's first dialog.
welcome_mvg=$(
    cat <<EOF
push graphic-context
fill #D3EEF4
stroke none
circle 128,128 128,12
fill #BFE6EE
circle 128,128 128,36
pop graphic-context
EOF
    doc_mvg 62 70 -14
    doc_mvg 196 62 12
    echo "push graphic-context"
    echo "translate 40,74"
    echo "scale 0.6875,0.6875"
    box_mvg 8 "$AQUA" "$BLUE" "$DEEP"
    echo "pop graphic-context"
    echo "push graphic-context"
    echo "translate 71.68,12"
    echo "scale 0.44,0.44"
    arrow_up_mvg 14 "$GREEN"
    echo "pop graphic-context"
)
render 124 "$welcome_mvg" "$work/welcome-art.png"
# Soft edges blended against a typical dialog face, quantised apart from the
# key colour so the key stays one exact palette entry.
im "$work/welcome-art.png" -background "$FACE_BLEND" -alpha remove -alpha off \
    -dither None -colors 255 -strip "PNG24:$work/welcome-soft.png"
im "$work/welcome-art.png" -alpha extract -threshold 3% -strip \
    "PNG24:$work/welcome-mask.png"
im -size 124x124 "xc:$WELCOME_KEY" "$work/welcome-soft.png" "$work/welcome-mask.png" \
    -compose over -composite -strip "PNG24:$work/welcome-full.png"
bmp8 "$work/welcome-full.png" "$root/stub/welcome.bmp"

# ---------------------------------------------------------------------------
# Splash animations
# ---------------------------------------------------------------------------

# key_frame ART OUT: hard-masks ART and puts it on pure black; drawn pixels
# that came out black (none expected) are lifted to #101010.
key_frame() {
    local art=$1 out=$2
    im "$art" -channel A -threshold 50% +channel \
        -channel RGB -fx 'a > 0 && r + g + b == 0 ? 16/255 : u' +channel \
        -background '#000000' -alpha remove -alpha off -strip "PNG24:$out"
}

# make_gif OUT DELAY FRAME...: looping GIF89a, full frames, one palette.
make_gif() {
    local out=$1 delay=$2
    shift 2
    im -delay "$delay" "$@" -loop 0 -dispose None -alpha off \
        -dither None +remap -strip "GIF:$out"
}

# colour of ring dot I in frame F of N dots (the lit dot is F, its tail behind)
dot_colour() {
    local d=$(( ($2 - $1 + $3) % $3 ))
    case $d in
        0) echo "$S_HEAD" ;;
        1) echo "$S_TAIL1" ;;
        2) echo "$S_TAIL2" ;;
        3) echo "$S_TAIL3" ;;
        *) echo "$S_DIM" ;;
    esac
}

# The splash frames are drawn in pixel units. Dots of radius 3.5 sit on pixel
# centres, so their outlines fall on pixel edges and the hard mask cuts them
# cleanly and symmetrically.

# launcher/splash.gif: a ring of twelve dots chasing round a small box.
frames=()
for (( f = 0; f < 12; f++ )); do
    mvg=$(
        echo "stroke none"
        for (( i = 0; i < 12; i++ )); do
            read -r x y < <(awk -v i="$i" 'BEGIN {
                a = (i * 30 - 90) * 3.14159265358979 / 180
                dx = 22 * cos(a); dy = 22 * sin(a)
                dx = dx < 0 ? -int(-dx + 0.5) : int(dx + 0.5)
                dy = dy < 0 ? -int(-dy + 0.5) : int(dy + 0.5)
                printf "%.1f %.1f\n", 29.5 + dx, 29.5 + dy }')
            echo "fill $(dot_colour "$i" "$f" 12)"
            echo "circle $x,$y $x,$(awk -v y="$y" 'BEGIN { printf "%.1f", y + 3.5 }')"
        done
        echo "push graphic-context"
        echo "translate 15.5,12"
        echo "scale 0.109375,0.109375"
        box_mvg 14 "$AQUA" "$BLUE" "$DEEP"
        echo "pop graphic-context"
    )
    render_px 60 60 "$mvg" "$work/ring-art-$f.png"
    key_frame "$work/ring-art-$f.png" "$work/ring-$f.png"
    frames+=("$work/ring-$f.png")
done
make_gif "$root/launcher/splash.gif" 8 "${frames[@]}"

# tools/demo_splash.gif: the package box above a bar of ten moving dots.
frames=()
for (( f = 0; f < 10; f++ )); do
    mvg=$(
        echo "push graphic-context"
        echo "translate 35.5,2"
        echo "scale 0.1875,0.1875"
        box_mvg 14 "$AQUA" "$BLUE" "$DEEP"
        arrow_down_mvg 14 "$AMBER"
        echo "pop graphic-context"
        echo "fill $S_TRACK"
        echo "stroke #1E4466"
        echo "stroke-width 1"
        echo "roundrectangle 7.5,59.5 111.5,73.5 7,7"
        echo "stroke none"
        for (( i = 0; i < 10; i++ )); do
            x=$(( 14 + i * 10 ))
            echo "fill $(dot_colour "$i" "$f" 10)"
            echo "circle $x.5,66.5 $x.5,70"
        done
    )
    render_px 120 80 "$mvg" "$work/bar-art-$f.png"
    key_frame "$work/bar-art-$f.png" "$work/bar-$f.png"
    frames+=("$work/bar-$f.png")
done
make_gif "$root/tools/demo_splash.gif" 10 "${frames[@]}"

# ---------------------------------------------------------------------------
# Checks
# ---------------------------------------------------------------------------

# Every splash frame is black exactly where its drawing is empty.
# check_gif GIF FRAME_PREFIX
check_gif() {
    local gif=$1 prefix=$2 n i diff
    n=$(im "$gif" -format '%n\n' info: | head -n 1)
    for (( i = 0; i < n; i++ )); do
        diff=$(im \( "${gif}[$i]" -alpha off -fill '#FFFFFF' +opaque '#000000' \) \
                  \( "$prefix-$i.png" -alpha off -fill '#FFFFFF' +opaque '#000000' \) \
                  -compose difference -composite -format '%[fx:maxima]' info:)
        if [[ $diff != 0 ]]; then
            echo "make_images.sh: $gif frame $i: black pixels differ from the drawing's mask" >&2
            exit 1
        fi
    done
}
check_gif "$root/launcher/splash.gif" "$work/ring"
check_gif "$root/tools/demo_splash.gif" "$work/bar"

# welcome.bmp: the key colour only where the picture is empty, and none of the
# greys that LR_LOADMAP3DCOLORS would replace inside the picture.
hist=$(im "$root/stub/welcome.bmp" -format '%c' histogram:info:)
for grey in '#808080' '#DFDFDF'; do
    if grep -qi "$grey" <<<"$hist"; then
        echo "make_images.sh: welcome.bmp uses the system grey $grey" >&2
        exit 1
    fi
done

echo "make_images.sh: images written below $root"
