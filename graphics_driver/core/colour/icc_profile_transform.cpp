// Transforms from ICC profile files: the header and tag table, the curve
// and colorant tags of matrix profiles and the lut8 / lut16 tables of input
// profiles (see color_transform.h). A profile is a file the user chose:
// every count, offset and size in it is checked against the file and the tag
// before it is used.
#include <cmath>
#include <cstring>

#include "graphics_driver/core/colour/color_transform.h"
#include "platform/win/files/crt_io.h"
#include "platform/win/base/win_owned.h"

namespace {

// Loads an ICC profile into a transform. LoadProfileTransform opens the file and LoadFromFile
// checks the header, walks the tag table and hands each known tag to UseTag, which decodes curves
// straight into the transform and keeps the rest in ProfileTags. A scanner profile with a usable
// lut tag and a white gets the 17^3 table; otherwise the colorants and curves give a matrix. All
// decoding happens at load time, so applying the transform needs neither the file nor the tags. A
// failed load ends in FreeTransform, so no half-built table survives.
const double kPcsWhite[3] = {0.9642, 1.0, 0.8294};
// The 128-byte profile header and the 32-bit tag count that follows it.
constexpr size_t kHeadBytes = 132;
// One read answers its byte count as an int.
constexpr uint64_t kMaxRead = 0x7FFFFFFF;

// The bytes are widened before shifting: a top byte of 0x80 or more shifted by 24 would not fit an
// int.
uint32_t Be32(const BYTE* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const BYTE* p) { return uint16_t(p[0] << 8 | p[1]); }
bool Is(const BYTE* p, const char* sig) { return std::memcmp(p, sig, 4) == 0; }

template <class T>
using LockedPtr = pk::OwnedRecord<T, FreeLocked>;

// The tags a transform is built from.
enum TagSlot { kRedCurve, kGreenCurve, kBlueCurve, kRedXyz, kGreenXyz, kBlueXyz, kWhite, kA2B0, kSlots };
// In TagSlot order. UseTag also does arithmetic on the slots, so curves, colorants and white must
// stay in consecutive runs.
const char* const kTagNames[kSlots] = {"rTRC", "gTRC", "bTRC", "rXYZ", "gXYZ", "bXYZ", "wtpt", "A2B0"};

// Owns the lut block and frees it on each way out of LoadFromFile, so it must not be copied.
// Decoded curves are not here but already in the transform; curve[] only says which ones arrived.
struct ProfileTags {
  bool curve[3] = {};
  bool xyz[4] = {};  // red, green, blue colorants and the media white
  double values[4][3] = {};
  BYTE* lut = nullptr;  // the "A2B0" tag when it is an mft1 or mft2
  size_t lutSize = 0;
  ~ProfileTags() { FreeLocked(lut); }
};

// Reads a tag whole into a new locked block: 0, -3 read or seek failure, -8
// no memory. The caller has checked that it lies inside the file.
int ReadTag(int fd, uint32_t offset, uint32_t size, BYTE** out) {
  if (_lseeki64(fd, offset, SEEK_SET) != LONGLONG(offset)) return -3;
  auto* buffer = static_cast<BYTE*>(AllocLocked(size));
  if (!buffer) return -8;
  // A short read counts as a failure. An empty tag succeeds with an empty block, and UseTag then
  // finds it too short. The int cast holds because the caller limits size to kMaxRead.
  if (ReadFully(fd, buffer, size) != int(size)) {
    FreeLocked(buffer);
    return -3;
  }
  *out = buffer;
  return 0;
}

// Keeps what a tag gives; a tag that is too short or of another type counts
// as missing.
void UseTag(ProfileTags* tags, int slot, BYTE* data, uint32_t size, ColorTransform* t) {
  // With a repeated curve tag the last one decides, even when it is unreadable and clears the
  // flag.
  if (slot <= kBlueCurve) {
    tags->curve[slot] = ReadCurveTag(data, size, t->curve[slot]) == 1;
  } else if (slot <= kWhite) {
    const int at = slot - kRedXyz;
    // Eight bytes of tag head and three signed 16.16 numbers; 0x0000F6D6 is 63190 / 65536, about
    // 0.9642.
    tags->xyz[at] = size >= 20;
    if (tags->xyz[at])
      for (int i = 0; i < 3; ++i) tags->values[at][i] = int32_t(Be32(data + 8 + 4 * i)) / 65536.0;
  } else if (size >= 12 && (Is(data, "mft1") || Is(data, "mft2"))) {
    // The block moves into tags here, so the return skips the release below. An earlier lut is
    // freed first.
    FreeLocked(tags->lut);
    tags->lut = data;
    tags->lutSize = size;
    return;
  }
  FreeLocked(data);
}

// Matrix mode: the colorants as columns, each row scaled so that RGB
// (1, 1, 1) gives the media white, then adapted to linear sRGB. 0, or -7
// when the numbers give no usable matrix.
int BuildMatrixTransform(ColorTransform* t, const ProfileTags& tags) {
  const double* white = tags.values[3];
  Matrix3 c;
  for (int row = 0; row < 3; ++row) {
    double sum = 0;
    // With a row summing to 0.96 and a white of 0.90, each entry is multiplied by 0.9375. A zero
    // sum is refused before it becomes a divisor.
    for (int col = 0; col < 3; ++col) sum += c[row][col] = tags.values[col][row];
    if (sum == 0 || !std::isfinite(sum)) return -7;
    for (int col = 0; col < 3; ++col) c[row][col] *= white[row] / sum;
  }
  Matrix3 a, m;
  if (!AdaptationMatrix(white, a)) return -7;
  // The colorant matrix is applied to RGB first and the adaptation second, so the adaptation
  // stands on the left.
  MultiplyMatrix3(a, c, m);
  if (!StoreTransformMatrix(m, t->matrix)) return -7;
  t->mode = kTransformMatrix;
  return 0;
}

// Steps 2 to 7 on an open file.
int LoadFromFile(ColorTransform* t, int fd) {
  const LONGLONG fileSize = _lseeki64(fd, 0, SEEK_END);
  if (fileSize < 0 || _lseeki64(fd, 0, SEEK_SET) != 0) return -3;
  BYTE head[kHeadBytes];
  // This also proves that the file holds at least 132 bytes, so the unsigned subtraction in the
  // tag table check cannot wrap.
  if (ReadFully(fd, head, kHeadBytes) != int(kHeadBytes)) return -3;
  if (!Is(head + 36, "acsp")) return -5;
  if (!Is(head + 16, "RGB ")) return -6;
  const bool labPcs = Is(head + 20, "Lab ");
  if (!labPcs && !Is(head + 20, "XYZ ")) return -7;
  const bool scanner = Is(head + 12, "scnr");
  // A monitor profile must use XYZ as its connection space; a scanner profile may use XYZ or Lab;
  // other classes are refused.
  if (Is(head + 12, "mntr") ? labPcs : !scanner) return -6;

  // The tag table must fit the file after the head.
  const uint32_t count = Be32(head + 128);
  // Computed in 64 bits, since a count near 2^32 times 12 would wrap to a small 32-bit number. The
  // second limit keeps the byte count within an int.
  if (uint64_t(count) * 12 > uint64_t(fileSize) - kHeadBytes || uint64_t(count) * 12 > kMaxRead) return -3;
  ProfileTags tags;
  int result = 0;
  {
    // Released at the end of this block, before the lookup table is allocated. A count of zero
    // still gets a block, runs no loop pass and ends in -7.
    const LockedPtr<BYTE> held(static_cast<BYTE*>(AllocLocked(static_cast<size_t>(count) * 12)));
    const BYTE* table = held.get();
    if (!table) return -8;
    if (ReadFully(fd, held.get(), count * 12) != int(count * 12)) return -3;
    for (uint32_t i = 0; i < count && result == 0; ++i) {
      const BYTE* entry = table + 12 * i;
      int slot = 0;
      while (slot < kSlots && !Is(entry, kTagNames[slot])) ++slot;
      // Unknown tags are skipped before their offset and size are looked at, so a bad range in one
      // of them does not fail the load.
      if (slot == kSlots) continue;
      const uint32_t offset = Be32(entry + 4), size = Be32(entry + 8);
      // The 64-bit sum matters: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and
      // pass.
      if (uint64_t(offset) + size > uint64_t(fileSize) || size > kMaxRead) {
        result = -3;
        break;
      }
      BYTE* data = nullptr;
      result = ReadTag(fd, offset, size, &data);
      if (result == 0) UseTag(&tags, slot, data, size, t);
    }
  }
  if (result != 0) return result;

  // When the table can be built it wins over the matrix tags, and the lut's own input curves
  // replace those read from the curve tags.
  if (tags.lut && tags.xyz[3] && scanner) {
    // A table that cannot be used counts as missing: it goes with its holder.
    LockedPtr<uint16_t> table(static_cast<uint16_t*>(AllocLocked(kTableBytes)));
    if (!table) return -8;
    t->table = table.get();
    const int built = Is(tags.lut, "mft2") ? BuildLutFromLut16(t, tags.lut, tags.lutSize, tags.values[3], labPcs)
                                           : BuildLutFromLut8(t, tags.lut, tags.lutSize, tags.values[3], labPcs);
    if (built == 1) {
      static_cast<void>(table.release());  // kept by the transform
      t->mode = kTransformTable;
      return 0;
    }
    // Cleared before the holder frees the block, or FreeTransform would free it again. A builder
    // that fails after overwriting the curves has failed on the white, and BuildMatrixTransform
    // refuses that same white, so those curves never reach a usable transform.
    t->table = nullptr;
  }
  if (tags.xyz[0] && tags.xyz[1] && tags.xyz[2] && tags.xyz[3] && tags.curve[0] && tags.curve[1] && tags.curve[2])
    return BuildMatrixTransform(t, tags);
  return -7;
}

// Node values of a grid: 8-bit ones are taken x 256.
uint32_t Node8(const BYTE* grid, size_t at) { return uint32_t(grid[at]) << 8; }
// The index counts entries, not bytes, so callers use the same strides for both widths.
uint32_t Node16(const BYTE* grid, size_t at) { return Be16(grid + 2 * at); }

template <uint32_t (*Node)(const BYTE*, size_t)>
void InterpolateClut(const BYTE* grid, int g, double a, double b, double c, uint16_t out[3]) {
  const double pos[3] = {(g - 1) * a, (g - 1) * b, (g - 1) * c};
  const size_t strides[3] = {size_t(g) * g * 3, size_t(g) * 3, 3};
  size_t base = 0, step[3];
  double f[3];
  for (int i = 0; i < 3; ++i) {
    int index = int(pos[i]);
    if (index > g - 1) index = g - 1;
    if (index < 0) index = 0;
    f[i] = pos[i] - index;
    // On the last node the step is zero, so the walk stays inside the grid. A grid of one node has
    // only zero steps and gives a constant.
    step[i] = index >= g - 1 ? 0 : strides[i];
    base += size_t(index) * strides[i];
  }
  // The same walk as in the per-pixel code: largest fraction first, here adding each step's
  // difference times its fraction instead of weighting corners. For g = 9 and a = 0.3 the position
  // is 2.4: index 2, fraction 0.4.
  int order[3] = {0, 1, 2};
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && f[order[j]] > f[order[j - 1]]; --j) {
      const int t = order[j];
      order[j] = order[j - 1];
      order[j - 1] = t;
    }
  for (int ch = 0; ch < 3; ++ch) {
    size_t at = base;
    double v = Node(grid, at + ch);
    for (int k = 0; k < 3; ++k) {
      const int axis = order[k];
      const double from = Node(grid, at + ch);
      at += step[axis];
      v += f[axis] * (double(Node(grid, at + ch)) - from);
    }
    // Rounds to nearest. The limits are applied before the cast because a double outside uint16_t
    // has no defined conversion.
    v += 0.5;
    out[ch] = uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
  }
}

// Steps 2 to 6 of the table build, over input and output curves already made.
template <uint32_t (*Node)(const BYTE*, size_t)>
int FillTable(ColorTransform* t, const BYTE* grid, int g, uint16_t (*outCurves)[4096], const double white[3],
              bool labPcs) {
  // Checked before the first node is written; this is the only way the fill can fail.
  Matrix3 a;
  if (!AdaptationMatrix(white, a)) return 0;
  uint16_t* node = t->table;
  for (int i = 0; i < kTableGrid; ++i)
    for (int j = 0; j < kTableGrid; ++j)
      for (int k = 0; k < kTableGrid; ++k, node += 3) {
        uint16_t s[3];
        InterpolateClut<Node>(grid, g, i / 16.0, j / 16.0, k / 16.0, s);
        // Dividing by 16 turns 0 to 65535 into an index of 0 to 4095, the length of the output
        // curves.
        for (int c = 0; c < 3; ++c) s[c] = outCurves[c][s[c] / 16];
        double xyz[3];
        // 65280 stands for L = 100 and 32768 for a or b = 0. An 8-bit 255 taken x 256 is 65280, so
        // both table widths share this scaling. In the XYZ case 32768 is 1.0.
        if (labPcs) LabToXyz(s[0] / 652.8, s[1] / 256.0 - 128, s[2] / 256.0 - 128, kPcsWhite, xyz);
        else
          for (int c = 0; c < 3; ++c) xyz[c] = s[c] / 32768.0;
        // Moves the colour from the connection space white to the media white, which is the white
        // the matrix a expects.
        xyz[0] *= white[0] / 0.9642;
        xyz[1] *= white[1];
        xyz[2] *= white[2] / 0.8294;
        for (int row = 0; row < 3; ++row) {
          const double v = (a[row][0] * xyz[0] + a[row][1] * xyz[1] + a[row][2] * xyz[2]) * 65535.0;
          // Written as a negated test so that a NaN also becomes 0 instead of reaching the cast.
          node[row] = !(v >= 1) ? 0 : v >= 65535 ? 65535 : uint16_t(v);
        }
      }
  return 1;
}

}  // namespace

int ReadFully(int fd, void* buffer, unsigned size) {
  unsigned done = 0;
  // _read may return fewer bytes than asked for, so it is repeated until the buffer is full. At
  // the end of the file the partial count is returned and callers compare it with what they
  // wanted.
  while (done < size) {
    const int n = _read(fd, static_cast<BYTE*>(buffer) + done, size - done);
    if (n < 0) return n;
    if (n == 0) break;
    done += unsigned(n);
  }
  return int(done);
}

int LoadProfileTransform(ColorTransform* transform, const char* path) {
  if (!transform) return -8;
  transform->mode = kTransformNone;
  transform->whiteCorrection = 0;
  // The old pointer is overwritten, not freed, so a transform that holds a table must go through
  // FreeTransform first. It has to be null here because the failure path frees whatever it holds.
  transform->table = nullptr;
  if (!path) return -2;
  const int fd = _open(path, _O_RDONLY | _O_BINARY);
  if (fd < 0) return -2;
  int result = LoadFromFile(transform, fd);
  // A close failure is reported only when nothing failed earlier, and it discards the finished
  // transform too.
  if (_close(fd) != 0 && result == 0) result = -4;
  if (result != 0) FreeTransform(transform);
  return result;
}

namespace {

// A parametric curve ("para", as version 4 profiles give their curves):
// function type 0-4 with 1, 3, 4, 5 or 7 s15Fixed16 parameters.
int ReadParametricCurve(const BYTE* tag, size_t size, uint16_t out[256]) {
  static const int kParameters[5] = {1, 3, 4, 5, 7};
  const int type = Be16(tag + 8);
  // The type is checked first because it indexes kParameters. Type 3 has five parameters and needs
  // 32 bytes.
  if (type > 4 || size < 12 + 4 * size_t(kParameters[type])) return 0;
  double p[7] = {};
  for (int i = 0; i < kParameters[type]; ++i) p[i] = int32_t(Be32(tag + 12 + 4 * i)) / 65536.0;
  const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    // A base of zero or less gives 0, which keeps pow from returning NaN or infinity for it.
    const auto power = [&](double base) { return base > 0 ? std::pow(base, g) : 0.0; };
    double y = 0;
    switch (type) {
      case 0: y = power(x); break;
      case 1: y = a != 0 && x >= -b / a ? power(a * x + b) : 0; break;
      case 2: y = a != 0 && x >= -b / a ? power(a * x + b) + c : c; break;
      case 3: y = x >= d ? power(a * x + b) : c * x; break;
      default: y = x >= d ? power(a * x + b) + e : c * x + f; break;
    }
    // The parameters come from the file and can overflow, so a result that is not finite becomes 0
    // and the rest is held to 0 to 1 before the cast.
    y = std::isfinite(y) ? (y < 0 ? 0 : y > 1 ? 1 : y) : 0;
    out[i] = uint16_t(y * 65535);
  }
  return 1;
}

}  // namespace

int ReadCurveTag(const BYTE* tag, size_t size, uint16_t out[256]) {
  if (!tag || size < 12) return 0;
  if (Is(tag, "para")) return ReadParametricCurve(tag, size, out);
  if (!Is(tag, "curv")) return 0;
  const uint32_t n = Be32(tag + 8);
  if (n == 0) {
    // No entries means a straight line: 255 * 257 is exactly 65535.
    for (int i = 0; i < 256; ++i) out[i] = uint16_t(i * 257);
    return 1;
  }
  if (uint64_t(n) * 2 > size - 12) return 0;
  const BYTE* values = tag + 12;
  if (n == 1) {
    // A single entry is a gamma in 8.8 fixed point: 0x0233 is 563 / 256, about 2.2.
    const double gamma = Be16(values) / 256.0;
    for (int i = 0; i < 256; ++i) {
      double v = std::pow(i / 255.0, gamma);
      v = v < 0 ? 0 : v > 1 ? 1 : v;
      out[i] = uint16_t(v * 65535);
    }
    return 1;
  }
  ResampleCurve16(values, int(n), out, 256);
  return 1;
}

namespace {
template <uint32_t (*Entry)(const BYTE*, size_t)>
void Resample(const BYTE* in, int n, uint16_t* out, int m) {
  out[0] = uint16_t(Entry(in, 0));
  out[m - 1] = uint16_t(Entry(in, size_t(n - 1)));
  for (int k = 1; k < m - 1; ++k) {
    const double pos = double(k) * (n - 1) / double(m - 1);
    const int i = int(pos);
    // Keeps the read of entry i + 1 inside the input. With one input entry this branch is taken
    // for each k and the output is constant.
    if (i >= n - 1) {
      out[k] = uint16_t(Entry(in, size_t(n - 1)));
      continue;
    }
    // Going from 256 to 4096 entries, k = 819 lands on 819 * 255 / 4095 = 51 and takes that entry
    // unchanged.
    const double a = Entry(in, size_t(i)), b = Entry(in, size_t(i) + 1);
    out[k] = uint16_t(a + (b - a) * (pos - i));
  }
}
}  // namespace

void ResampleCurve8(const BYTE* in, int n, uint16_t* out, int m) {
  if (in && out && n > 0 && m > 1) Resample<Node8>(in, n, out, m);
}

void ResampleCurve16(const BYTE* in, int n, uint16_t* out, int m) {
  if (in && out && n > 0 && m > 1) Resample<Node16>(in, n, out, m);
}

void InterpolateClut8(const BYTE* grid, int g, double a, double b, double c, uint16_t out[3]) {
  InterpolateClut<Node8>(grid, g, a, b, c, out);
}

void InterpolateClut16(const BYTE* grid, int g, double a, double b, double c, uint16_t out[3]) {
  InterpolateClut<Node16>(grid, g, a, b, c, out);
}

int BuildLutFromLut8(ColorTransform* transform, const BYTE* tag, size_t size, const double white[3], bool labPcs) {
  if (!transform || !transform->table || !tag || size < 48 || tag[8] != 3 || tag[9] != 3) return 0;
  const int g = tag[10];
  const uint64_t grid = uint64_t(g) * g * g * 3;
  // Head, three 256-byte input tables, grid and three 256-byte output tables. For g = 33 that is
  // 48 + 768 + 107811 + 768 = 109395 bytes.
  if (g == 0 || 48 + 768 + grid + 768 > size) return 0;
  const BYTE* in = tag + 48;
  const BYTE* nodes = in + 768;
  const BYTE* outTables = nodes + grid;
  // 24 KB kept off the stack, one copy per thread, refilled before each use.
  static thread_local uint16_t outCurves[3][4096];
  for (int c = 0; c < 3; ++c) {
    // Output curves are stretched to 4096 entries and folded into the table; input curves stay in
    // the transform and run for each pixel.
    ResampleCurve8(outTables + 256 * c, 256, outCurves[c], 4096);
    ResampleCurve8(in + 256 * c, 256, transform->curve[c], 256);
  }
  return FillTable<Node8>(transform, nodes, g, outCurves, white, labPcs);
}

int BuildLutFromLut16(ColorTransform* transform, const BYTE* tag, size_t size, const double white[3], bool labPcs) {
  if (!transform || !transform->table || !tag || size < 52 || tag[8] != 3 || tag[9] != 3) return 0;
  const int g = tag[10];
  const int n = Be16(tag + 48), m = Be16(tag + 50);
  const uint64_t grid = uint64_t(g) * g * g * 3;
  // n and m are entries per channel, two bytes each. With g = 17 and 256 entries in both, the tag
  // needs 52 + 1536 + 29478 + 1536 = 32602 bytes.
  if (g == 0 || n == 0 || m == 0 || 52 + 6 * uint64_t(n) + 2 * grid + 6 * uint64_t(m) > size) return 0;
  const BYTE* in = tag + 52;
  const BYTE* nodes = in + 6 * size_t(n);
  const BYTE* outTables = nodes + 2 * grid;
  static thread_local uint16_t outCurves[3][4096];
  for (int c = 0; c < 3; ++c) {
    ResampleCurve16(outTables + 2 * size_t(m) * c, m, outCurves[c], 4096);
    ResampleCurve16(in + 2 * size_t(n) * c, n, transform->curve[c], 256);
  }
  return FillTable<Node16>(transform, nodes, g, outCurves, white, labPcs);
}
