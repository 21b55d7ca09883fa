#!/usr/bin/env bash
# Draws the product's mark (a cream "Z" on a navy rounded square) and writes
# every icon the build and packaging use. The outputs are kept in icons/, so
# this only runs when the mark changes. Needs ImageMagick and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

navy='#14264a'
cream='#f4ead5'

# The master drawing, 1024 px, transparent outside the rounded square.
convert -size 1024x1024 xc:none \
  -fill "$navy" -draw "roundrectangle 0,0 1023,1023 190,190" \
  -fill "$cream" -draw "polygon 262,250 762,250 762,384 446,640 762,640 762,774 262,774 262,640 578,384 262,384" \
  "$work/master.png"

render() {  # size, output
  convert "$work/master.png" -filter Lanczos -resize "$1x$1" -depth 8 PNG32:"$2"
}

render 32 "$out/32x32.png"
render 128 "$out/128x128.png"
render 256 "$out/128x128@2x.png"
render 32 "$out/tray-32x32.png"
# The tray icon is handed to the platform as raw RGBA pixels, rows top to bottom.
convert "$out/tray-32x32.png" -depth 8 rgba:"$out/tray-32x32.rgba"

sizes=(16 32 48 256)
for s in "${sizes[@]}"; do
  render "$s" "$work/$s.png"
  convert "$work/$s.png" -depth 8 rgba:"$work/$s.rgba"
done

# icon.ico: one uncompressed 32-bit BGRA bitmap entry per size (with its AND
# mask), so our own reader and every Windows version can read all of them.
python3 - "$work" "$out/icon.ico" "${sizes[@]}" <<'PY'
import struct, sys
work, target, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
images = []
for s in sizes:
    rgba = open(f"{work}/{s}.rgba", "rb").read()
    assert len(rgba) == s * s * 4
    rows = [rgba[y * s * 4:(y + 1) * s * 4] for y in range(s)]
    xor = bytearray()
    for row in reversed(rows):  # bottom-up
        for x in range(s):
            r, g, b, a = row[x * 4:x * 4 + 4]
            xor += bytes((b, g, r, a))
    stride = ((s + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x in range(s):
            if row[x * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, s, s * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    images.append((s, header + bytes(xor) + bytes(mask)))
data = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for s, blob in images:
    dim = 0 if s >= 256 else s
    data += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
    offset += len(blob)
for _, blob in images:
    data += blob
open(target, "wb").write(data)
PY
echo "icons written to $out"
