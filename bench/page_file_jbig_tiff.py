# Wraps a T.85 BIE (pbmtojbg85) as a one-strip TIFF with Compression 9:
# page_file_jbig_tiff.py IN.jbg OUT.tif [DPI]
import struct, sys
bie = open(sys.argv[1], 'rb').read()
w, h = struct.unpack('>II', bie[4:12])
res = int(sys.argv[3]) if len(sys.argv) > 3 else 600
entries = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, 1), (259, 3, 1, 9), (262, 3, 1, 0),
           (273, 4, 1, None), (277, 3, 1, 1), (278, 4, 1, h), (279, 4, 1, len(bie)),
           (282, 5, 1, 'x'), (283, 5, 1, 'y'), (296, 3, 1, 2)]
ifd_size = 2 + 12 * len(entries) + 4
rational_at = 8 + ifd_size
data_at = rational_at + 16
out = bytearray(b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', len(entries)))
for tag, typ, count, value in entries:
    if tag == 273: value = data_at
    if value == 'x': value = rational_at
    if value == 'y': value = rational_at + 8
    if typ == 3: out += struct.pack('<HHIHH', tag, typ, count, value, 0)
    else: out += struct.pack('<HHII', tag, typ, count, value)
out += struct.pack('<I', 0) + struct.pack('<IIII', res, 1, res, 1) + bie
open(sys.argv[2], 'wb').write(out)
