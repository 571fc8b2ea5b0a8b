// MD5 as RFC 1321 defines it: 64-byte blocks, four rounds of sixteen steps,
// little-endian words, and the bit length appended after the 0x80 pad.
#include "platform/win/win_md5.h"

#include <cstring>

namespace {

// Computes a 16-byte MD5 digest from data fed in pieces. Md5Init sets the start state, Md5Update
// runs each full block through Transform and keeps the rest in the buffer, and Md5Final pads
// through Md5Update and writes out the state. Between calls, length % 64 is the number of bytes
// waiting in the buffer, which tells each call where to go on.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr unsigned kShift[64] = {
    7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21,
};

// n must be 1 to 31, since a shift by 32 is undefined; the table's amounts run from 4 to 23.
uint32_t RotateLeft(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  // Built byte by byte, so neither the host's byte order nor the block's alignment matters: 01 02
  // 03 04 becomes 0x04030201.
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
           uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (unsigned i = 0; i < 64; ++i) {
    uint32_t f;
    unsigned g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Steps through the words by 5, giving 1, 6, 11, 0 and so on. The factors 5, 3 and 7 are
      // odd, so each round uses every word once.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // Calculated before the variables move along, because it needs the old a and b.
    uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void Md5Init(Md5Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->length = 0;
}

void Md5Update(Md5Context* context, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t used = static_cast<size_t>(context->length % 64);
  context->length += size;
  if (used) {
    // Tops up the waiting block: with 60 bytes used and 10 new ones, 4 complete the block and 6
    // are left for the code below.
    size_t take = 64 - used < size ? 64 - used : size;
    memcpy(context->buffer + used, p, take);
    p += take;
    size -= take;
    if (used + take < 64) return;
    Transform(context->state, context->buffer);
  }
  for (; size >= 64; p += 64, size -= 64) Transform(context->state, p);
  // The buffer is empty at this point, so the rest goes to its start.
  if (size) memcpy(context->buffer, p, size);
}

void Md5Final(Md5Context* context, uint8_t digest[16]) {
  // Taken before padding, because Md5Update adds the pad bytes to length as well.
  const uint64_t bits = context->length * 8;
  static const uint8_t kPad[64] = {0x80};
  size_t used = static_cast<size_t>(context->length % 64);
  // Pads to 56 bytes modulo 64, leaving 8 for the length: 3 used bytes need 53 more, while 60 need
  // 60 and spill into another block. At least one byte is always added.
  Md5Update(context, kPad, used < 56 ? 56 - used : 120 - used);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (8 * i));
  Md5Update(context, length, 8);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<uint8_t>(context->state[i] >> (8 * k));
}

void Md5Digest(const void* data, size_t size, uint8_t digest[16]) {
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, data, size);
  Md5Final(&context, digest);
}
