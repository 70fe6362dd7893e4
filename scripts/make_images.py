#!/usr/bin/env python3
"""Draws the icons, bitmaps and splash animations of sfxbuild, sfxstub and
wizstart from the vector and pixel descriptions below, and writes them into
the program folders of this repository:

  builder/app.ico         icon 128 of sfxbuild (32x32, 16x16, 256 colours)
  builder/logo.bmp        bitmap 133, 48x48, 8-bit palette BMP3
  stub/app.ico            icon 128 of sfxstub
  stub/welcome.bmp        bitmap 134, 124x124, 8-bit palette BMP3; its
                          top-left colour is the one LoadImage makes
                          transparent (LR_LOADTRANSPARENT)
  stub/progress.bmp       bitmap 136, 48x48, 8-bit palette BMP3
  launcher/app.ico        icon 128 of wizstart
  launcher/splash.gif     animated GIF89a, 60x60, the launcher's splash
  tools/demo_splash.gif   animated GIF89a, 120x80, copied beside sfxbuild as
                          TempSplashImage.gif for demo packages and tests

The splash windows are layered windows with black as their colour key, so the
GIFs have an exactly black (#000000) background, no GIF transparency and no
pure black anywhere inside the drawing; edges are hard-masked so that no dark
fringe blends into the key colour.

ImageMagick 6 or 7 ("convert", or "magick") rasterises the vector parts
(MVG) and writes the BMP, PNG and GIF files; this script writes the icon
files itself. Takes no arguments; the output is the same bytes on every run
with the same ImageMagick version.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Palette
NAVY = "#0D2E4F"   # outlines
BLUE = "#1F6FC5"   # left face of the box
DEEP = "#15529A"   # right face of the box
AQUA = "#8FDCE6"   # top face of the box
AMBER = "#F5A623"  # sfxbuild accent: packing arrow
GREEN = "#2EC27E"  # sfxstub accent: unpacking arrow
TEAL = "#14A3A8"   # wizstart accent: start badge
WHITE = "#FFFFFF"

# Light box used on the coloured tiles of the dialog bitmaps.
L_TOP, L_LEFT, L_RIGHT = "#F2FBFD", "#CFEAF5", "#A7D3EA"

# Splash colours; none of them is black.
S_DIM = "#1B3A5C"    # unlit dots
S_TRACK = "#0F2236"  # dot track of the demo splash
S_TAIL = ["#5BE7D8", "#3DBFC8", "#2C8FAE", "#235F87"]  # the lit dot, then its tail

# Face colour that the dialog bitmap's soft edges are blended against, and the
# key colour of welcome.bmp (192,192,192 also maps to COLOR_3DFACE under
# LR_LOADMAP3DCOLORS).
FACE_BLEND = "#ECEBE4"
WELCOME_KEY = "#C0C0C0"


def magick_command():
    if shutil.which("magick"):
        return ["magick"]
    if shutil.which("convert"):
        version = subprocess.run(["convert", "-version"], capture_output=True, text=True).stdout
        if "ImageMagick" in version:
            return ["convert"]
    sys.exit("make_images.py: ImageMagick (convert or magick) is required")


IM = None


def im(*args, output=False):
    result = subprocess.run(IM + list(args), check=True, stdout=subprocess.PIPE if output else None,
                            text=True)
    return result.stdout


# ---------------------------------------------------------------------------
# Vector parts (MVG), drawn in a 256 x 256 unit space; each ends with a line
# break, and a drawing handed to ImageMagick is stripped of the last ones.
# ---------------------------------------------------------------------------

def box_mvg(stroke, top, left, right):
    """An isometric package box, open space above it."""
    return f"""push graphic-context
stroke-linejoin round
stroke {NAVY}
stroke-width {stroke}
fill {left}
polygon 24,120 128,164 128,244 24,200
fill {right}
polygon 128,164 232,120 232,200 128,244
fill {top}
polygon 128,76 232,120 128,164 24,120
stroke-width {stroke // 2}
stroke-opacity 0.35
line 76,98 180,142
pop graphic-context
"""


def arrow_down_mvg(stroke, colour):
    """An arrow dropping into the top of the box."""
    return f"""push graphic-context
stroke-linejoin round
stroke {NAVY}
stroke-width {stroke}
fill {colour}
polygon 108,12 148,12 148,68 180,68 128,128 76,68 108,68
pop graphic-context
"""


def arrow_up_mvg(stroke, colour):
    """An arrow rising out of the box."""
    return f"""push graphic-context
stroke-linejoin round
stroke {NAVY}
stroke-width {stroke}
fill {colour}
polygon 128,12 180,72 148,72 148,132 108,132 108,72 76,72
pop graphic-context
"""


def badge_mvg(stroke, colour):
    """A round start badge at the top right."""
    return f"""push graphic-context
stroke-linejoin round
stroke {NAVY}
stroke-width {stroke}
fill {colour}
circle 184,72 184,14
stroke-width {stroke // 2}
fill {WHITE}
polygon 166,42 166,102 214,72
pop graphic-context
"""


def doc_mvg(x, y, angle):
    """A document sheet of the welcome picture."""
    return f"""push graphic-context
translate {x},{y}
rotate {angle}
stroke-linejoin round
stroke {NAVY}
stroke-width 4
fill {WHITE}
polygon -22,-28 10,-28 22,-16 22,28 -22,28
fill #DCEFF5
polygon 10,-28 10,-16 22,-16
stroke {BLUE}
stroke-width 4
stroke-linecap round
line -12,-10 10,-10
line -12,0 12,0
line -12,10 12,10
line -12,20 2,20
pop graphic-context
"""


def scaled(translate, scale, mvg):
    return (f"push graphic-context\ntranslate {translate}\nscale {scale},{scale}\n" + mvg +
            "pop graphic-context\n")


def render(size, mvg, out):
    """Draws `mvg` (256-unit space) 8x oversampled on a transparent size x size
    canvas and reduces it to size."""
    big = size * 8
    scale = f"{big / 256:.6f}"
    im("-size", f"{big}x{big}", "xc:none", "-draw", f"scale {scale},{scale}\n" + mvg.rstrip("\n"),
       "-filter", "Triangle", "-resize", f"{size}x{size}", "-strip", f"PNG32:{out}")


def render_px(width, height, mvg, out):
    """Draws `mvg` given in output pixel units 8x oversampled on a transparent
    canvas and reduces it to width x height."""
    im("-size", f"{width * 8}x{height * 8}", "xc:none", "-draw", "scale 8,8\n" + mvg.rstrip("\n"),
       "-filter", "Triangle", "-resize", f"{width}x{height}", "-strip", f"PNG32:{out}")


# ---------------------------------------------------------------------------
# Pixel parts: the 16 x 16 icons are drawn by hand, one character a pixel
# ---------------------------------------------------------------------------
BOX16 = [
    "................",
    "................",
    "................",
    "................",
    "................",
    "......oooo......",
    "....oottttoo....",
    "..oottttttttoo..",
    "..oboottttoodo..",
    "..obbboooodddo..",
    "..obbbbbdddddo..",
    "..obbbbbdddddo..",
    "..obbbbbdddddo..",
    "..oobbbbddddoo..",
    "....oobbddoo....",
    "......oooo......",
]
DOWN16 = [
    "......oooo......",
    "......oaao......",
    "......oaao......",
    "...ooooaaoooo...",
    "....oaaaaaao....",
    ".....oaaaao.....",
    "......oaao......",
    ".......oo.......",
]
UP16 = [
    ".......oo.......",
    "......oaao......",
    ".....oaaaao.....",
    "....oaaaaaao....",
    "...ooooaaoooo...",
    "......oaao......",
    "......oaao......",
    "......oaao......",
    "......oooo......",
]
BADGE16 = [
    "..........ooo...",
    "........ooaaaoo.",
    "........oawaaao.",
    ".......oaawwaaao",
    ".......oaawwwaao",
    ".......oaawwaaao",
    "........oawaaao.",
    "........ooaaaoo.",
    "..........ooo...",
]


def write_xpm16(out, accent, over):
    """The box with `over` (an accent in colour `accent`) laid over its upper rows."""
    rows = []
    for r, base in enumerate(BOX16):
        top = over[r] if r < len(over) else "." * 16
        rows.append("".join(b if t == "." else t for b, t in zip(base, top)))
    lines = ["/* XPM */", "static char *icon16[] = {", '"16 16 7 1",', '". c None",',
             f'"o c {NAVY}",', f'"b c {BLUE}",', f'"d c {DEEP}",', f'"t c {AQUA}",',
             f'"a c {accent}",', f'"w c {WHITE}",']
    lines += [f'"{row}",' for row in rows[:-1]] + [f'"{rows[-1]}"', "};"]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


# ---------------------------------------------------------------------------
# Icons
# ---------------------------------------------------------------------------

def icon_image(size, rgb, alpha):
    """One icon image: 8 bits a pixel with a 256-entry colour table and a 1-bit
    transparency mask, from 24-bit pixels (at most 255 colours) and 8-bit
    coverage (0 or 255)."""
    if len(rgb) != size * size * 3 or len(alpha) != size * size:
        sys.exit(f"make_images.py: {size}x{size} icon: unexpected raw image size")
    opaque = [alpha[i] >= 128 for i in range(size * size)]
    colours = sorted({rgb[3 * i:3 * i + 3] for i in range(size * size) if opaque[i]})
    # Index 0 is black: the colour under the transparent pixels.
    table = [b"\x00\x00\x00"] + [c for c in colours if c != b"\x00\x00\x00"]
    if len(table) > 256:
        sys.exit(f"make_images.py: {size}x{size} icon: {len(table)} colours")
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
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 8, 0, len(bits), 0, 0, 0, 0)
    return header + palette + bits


def write_icon(out, images):
    """A Windows icon file of `images`, a list of (size, image bytes)."""
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, blob in images:
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 8, len(blob), offset)
        offset += len(blob)
    data += b"".join(blob for _, blob in images)
    with open(out, "wb") as f:
        f.write(data)


def icon_from_png(png, size, prefix):
    """The icon image of a PNG file, through the raw pixel files ImageMagick writes."""
    im(png, "-alpha", "off", "-dither", "None", "-colors", "255", "-depth", "8", f"RGB:{prefix}.rgb")
    im(png, "-alpha", "extract", "-threshold", "50%", "-depth", "8", f"GRAY:{prefix}.alpha")
    with open(prefix + ".rgb", "rb") as rgb, open(prefix + ".alpha", "rb") as alpha:
        return icon_image(size, rgb.read(), alpha.read())


def make_icon(work, out, mvg32, accent, over16):
    """A 256-colour icon with a 32x32 and a 16x16 image."""
    name = os.path.basename(os.path.dirname(out))
    base = os.path.join(work, name)
    render(32, mvg32, f"{base}-32.png")
    write_xpm16(f"{base}16.xpm", accent, over16)
    im(f"{base}16.xpm", "-strip", f"PNG32:{base}-16.png")
    write_icon(out, [(32, icon_from_png(f"{base}-32.png", 32, f"{base}-32")),
                     (16, icon_from_png(f"{base}-16.png", 16, f"{base}-16"))])


# ---------------------------------------------------------------------------
# Dialog bitmaps
# ---------------------------------------------------------------------------

def bmp8(source, out):
    """An 8-bit palette Windows BMP version 3 without extra chunks."""
    im(source, "-alpha", "off", "-dither", "None", "-colors", "256", "-type", "Palette",
       "-compress", "None", "-strip", f"BMP3:{out}")


def make_tile(work, out, mvg):
    """A 48x48 tile: teal-to-blue gradient with a light box."""
    base = os.path.join(work, os.path.splitext(os.path.basename(out))[0])
    render(42, mvg, f"{base}-art.png")
    im("-size", "48x48", "gradient:#2AB1BF-#1B5AA6",
       "(", "-size", "46x46", "xc:none", "-fill", "none", "-stroke", "#FFFFFF", "-strokewidth", "1",
       "-draw", "stroke-opacity 0.25 rectangle 0.5,0.5 45.5,45.5", ")",
       "-gravity", "center", "-compose", "over", "-composite",
       f"{base}-art.png", "-gravity", "center", "-geometry", "+0+1", "-composite",
       "-strip", f"PNG24:{base}-tile.png")
    bmp8(f"{base}-tile.png", out)


def make_welcome(work, out):
    """The unpacking picture of the stub's first dialog."""
    mvg = ("push graphic-context\nfill #D3EEF4\nstroke none\ncircle 128,128 128,12\n"
           "fill #BFE6EE\ncircle 128,128 128,36\npop graphic-context\n" +
           doc_mvg(62, 70, -14) + doc_mvg(196, 62, 12) +
           scaled("40,74", "0.6875", box_mvg(8, AQUA, BLUE, DEEP)) +
           scaled("71.68,12", "0.44", arrow_up_mvg(14, GREEN)))
    art, soft, mask, full = (os.path.join(work, f"welcome-{part}.png")
                             for part in ("art", "soft", "mask", "full"))
    render(124, mvg, art)
    # Soft edges blended against a typical dialog face, quantised apart from
    # the key colour so the key stays one exact palette entry.
    im(art, "-background", FACE_BLEND, "-alpha", "remove", "-alpha", "off", "-dither", "None",
       "-colors", "255", "-strip", f"PNG24:{soft}")
    im(art, "-alpha", "extract", "-threshold", "3%", "-strip", f"PNG24:{mask}")
    im("-size", "124x124", f"xc:{WELCOME_KEY}", soft, mask, "-compose", "over", "-composite",
       "-strip", f"PNG24:{full}")
    bmp8(full, out)


# ---------------------------------------------------------------------------
# Splash animations
# ---------------------------------------------------------------------------

def key_frame(art, out):
    """Hard-masks `art` and puts it on pure black; drawn pixels that came out
    black (none expected) are lifted to #101010."""
    im(art, "-channel", "A", "-threshold", "50%", "+channel",
       "-channel", "RGB", "-fx", "a > 0 && r + g + b == 0 ? 16/255 : u", "+channel",
       "-background", "#000000", "-alpha", "remove", "-alpha", "off", "-strip", f"PNG24:{out}")


def make_gif(out, delay, frames):
    """A looping GIF89a of full frames with one palette."""
    im("-delay", str(delay), *frames, "-loop", "0", "-dispose", "None", "-alpha", "off",
       "-dither", "None", "+remap", "-strip", f"GIF:{out}")


def dot_colour(dot, frame, dots):
    """Frame `frame` lights dot `frame`, its tail behind it."""
    behind = (frame - dot + dots) % dots
    return S_TAIL[behind] if behind < len(S_TAIL) else S_DIM


def away_from_zero(value):
    return -int(-value + 0.5) if value < 0 else int(value + 0.5)


# The splash frames are drawn in pixel units. Dots of radius 3.5 sit on pixel
# centres, so their outlines fall on pixel edges and the hard mask cuts them
# cleanly and symmetrically.

def ring_frame(frame):
    """launcher/splash.gif: a ring of twelve dots chasing round a small box."""
    mvg = "stroke none\n"
    for dot in range(12):
        angle = (dot * 30 - 90) * 3.14159265358979 / 180
        x = f"{29.5 + away_from_zero(22 * math.cos(angle)):.1f}"
        y = f"{29.5 + away_from_zero(22 * math.sin(angle)):.1f}"
        mvg += f"fill {dot_colour(dot, frame, 12)}\ncircle {x},{y} {x},{float(y) + 3.5:.1f}\n"
    return mvg + scaled("15.5,12", "0.109375", box_mvg(14, AQUA, BLUE, DEEP))


def bar_frame(frame):
    """tools/demo_splash.gif: the package box above a bar of ten moving dots."""
    mvg = scaled("35.5,2", "0.1875", box_mvg(14, AQUA, BLUE, DEEP) + arrow_down_mvg(14, AMBER))
    mvg += (f"fill {S_TRACK}\nstroke #1E4466\nstroke-width 1\n"
            "roundrectangle 7.5,59.5 111.5,73.5 7,7\nstroke none\n")
    for dot in range(10):
        x = 14 + dot * 10
        mvg += f"fill {dot_colour(dot, frame, 10)}\ncircle {x}.5,66.5 {x}.5,70\n"
    return mvg


def make_splash(work, out, name, width, height, delay, frames):
    """Returns the keyed frames' files, for the check below."""
    keyed = []
    for number, mvg in enumerate(frames):
        art = os.path.join(work, f"{name}-art-{number}.png")
        render_px(width, height, mvg, art)
        keyed.append(os.path.join(work, f"{name}-{number}.png"))
        key_frame(art, keyed[-1])
    make_gif(out, delay, keyed)
    return keyed


# ---------------------------------------------------------------------------
# Checks
# ---------------------------------------------------------------------------

def check_gif(gif, frames):
    """Every splash frame is black exactly where its drawing is empty."""
    count = int(im(gif, "-format", "%n\n", "info:", output=True).splitlines()[0])
    for number in range(count):
        black_only = lambda image: ["(", image, "-alpha", "off", "-fill", "#FFFFFF", "+opaque",
                                    "#000000", ")"]
        difference = im(*black_only(f"{gif}[{number}]"), *black_only(frames[number]),
                        "-compose", "difference", "-composite", "-format", "%[fx:maxima]", "info:",
                        output=True)
        if difference != "0":
            sys.exit(f"make_images.py: {gif} frame {number}: black pixels differ from the drawing's mask")


def check_welcome(bmp):
    """The key colour only where the picture is empty, and none of the greys
    that LR_LOADMAP3DCOLORS would replace inside the picture."""
    histogram = im(bmp, "-format", "%c", "histogram:info:", output=True).upper()
    for grey in ("#808080", "#DFDFDF"):
        if grey in histogram:
            sys.exit(f"make_images.py: welcome.bmp uses the system grey {grey}")


def main():
    global IM
    IM = magick_command()
    # Same pixels on every run: one thread, no random seeds, no dates in files.
    os.environ["MAGICK_THREAD_LIMIT"] = "1"
    os.environ["LC_ALL"] = "C"
    at = lambda *parts: os.path.join(ROOT, *parts)
    for folder in ("builder", "stub", "launcher", "tools"):
        os.makedirs(at(folder), exist_ok=True)

    with tempfile.TemporaryDirectory() as work:
        make_icon(work, at("builder", "app.ico"),
                  box_mvg(8, AQUA, BLUE, DEEP) + arrow_down_mvg(8, AMBER), AMBER, DOWN16)
        make_icon(work, at("stub", "app.ico"),
                  box_mvg(8, AQUA, BLUE, DEEP) + arrow_up_mvg(8, GREEN), GREEN, UP16)
        make_icon(work, at("launcher", "app.ico"),
                  box_mvg(8, AQUA, BLUE, DEEP) + badge_mvg(8, TEAL), TEAL, BADGE16)

        make_tile(work, at("builder", "logo.bmp"),
                  box_mvg(10, L_TOP, L_LEFT, L_RIGHT) + arrow_down_mvg(10, AMBER))
        make_tile(work, at("stub", "progress.bmp"),
                  box_mvg(10, L_TOP, L_LEFT, L_RIGHT) + arrow_up_mvg(10, GREEN))
        make_welcome(work, at("stub", "welcome.bmp"))

        ring = make_splash(work, at("launcher", "splash.gif"), "ring", 60, 60, 8,
                           [ring_frame(f) for f in range(12)])
        bar = make_splash(work, at("tools", "demo_splash.gif"), "bar", 120, 80, 10,
                          [bar_frame(f) for f in range(10)])

        check_gif(at("launcher", "splash.gif"), ring)
        check_gif(at("tools", "demo_splash.gif"), bar)
        check_welcome(at("stub", "welcome.bmp"))
    print(f"make_images.py: images written below {ROOT}")


if __name__ == "__main__":
    main()
