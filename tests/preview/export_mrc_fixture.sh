#!/usr/bin/env bash
# Makes the profile M export cases' pages into the folder given, written by
# ImageMagick and libtiff from the ITU charts and from images drawn here:
#   charts.tif             the charts 1 to 3, G4 at 200 dpi
#   mixed.tif              an LZW RGB page, an LZW gray page and chart 2
#   page100.tif page200.tif  a 640 x 400 cut of chart 1, G4 at 100 and 200 dpi
#   palette4.tif rgb8.tif  a 16-colour palette page and the same as 8-bit RGB
#   palette8.tif rgb8b.tif a 100-colour palette page and the same as 8-bit RGB
#   photo.tif              a 480 x 640 LZW colour page with text-like strokes
# CTest runs it once before those cases (fixture export_mrc); the files are
# made again only when this recipe changes. A missing peer tool leaves no
# folder (the cases then skip, or fail under CI=true, naming the tool).
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../support/peer_fixture.sh"
fixture_begin "$out" jbgtopbm /usr/bin/convert tiffcp /usr/bin/python3
cd "$part"
for n in 1 2 3; do jbgtopbm "/usr/share/jbigkit-testdata/ccitt$n.jbg" "c$n.pbm"; done

# The drawn images, binary PNM pixel by pixel.
/usr/bin/python3 -I -S - <<'EOF'
def pnm(name, width, height, colour, pixel):
    with open(name, "wb") as f:
        f.write(b"%s\n%d %d\n255\n" % (b"P6" if colour else b"P5", width, height))
        f.write(bytes(v for y in range(height) for x in range(width) for v in pixel(x, y)))

pnm("rgb.ppm", 160, 120, True, lambda x, y: (x, y * 2, 20 if (x // 10 + y // 10) % 2 else 230))
pnm("gray.pgm", 90, 150, False, lambda x, y: ((x * y) % 256,))
pnm("colour.ppm", 64, 48, True, lambda x, y: (x * 4, y * 5, 200 if (x // 8 + y // 8) % 2 else 0))


def photo(x, y):
    if 6 <= y % 24 < 18 and x % 14 < 3:
        return (20, 20, 30)
    return (120 + x % 120, 90 + y % 150, (x + y) % 256)


pnm("photo.ppm", 480, 640, True, photo)
EOF

charts() { /usr/bin/convert c1.pbm c2.pbm c3.pbm -density 200 -units PixelsPerInch -compress Group4 charts.tif; }
mixed() {
  /usr/bin/convert rgb.ppm -density 100 -units PixelsPerInch -compress LZW rgb.tif
  /usr/bin/convert gray.pgm -density 100 -units PixelsPerInch -compress LZW gray.tif
  /usr/bin/convert c2.pbm -density 200 -units PixelsPerInch -compress Group4 chart.tif
  tiffcp rgb.tif gray.tif chart.tif mixed.tif
  rm rgb.tif gray.tif chart.tif
}
cut() {
  /usr/bin/convert c1.pbm -crop 640x400+200+400 +repage -density "$1" -units PixelsPerInch -compress Group4 \
    "page$1.tif"
}
# The palettes are taken without dithering, which would cost ImageMagick
# seconds a page for nothing the cases need.
palettes() {
  /usr/bin/convert colour.ppm +dither -colors 16 -type Palette -depth 4 -density 200 -units PixelsPerInch palette4.tif
  /usr/bin/convert palette4.tif -type TrueColor -depth 8 rgb8.tif
  /usr/bin/convert colour.ppm +dither -colors 100 -type Palette -depth 8 palette8.tif
  /usr/bin/convert palette8.tif -type TrueColor -depth 8 rgb8b.tif
}
photo() { /usr/bin/convert photo.ppm -density 150 -units PixelsPerInch -compress LZW photo.tif; }
fixture_side_by_side charts mixed "cut 100" "cut 200" palettes photo
rm ./*.pbm ./*.ppm ./*.pgm
fixture_end
