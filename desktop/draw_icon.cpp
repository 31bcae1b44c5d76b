// Draws LumoPlay's icon as a PNG of the given size: the shapes of
// lumoplay.svg (a 256-unit square), each pixel the average of 8 x 8 samples.
// The PNG is written uncompressed (stored deflate blocks): no image library.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Channels on a 0..255 scale, kept as doubles so averages are rounded only at the end.
struct Rgba {
  double r, g, b, a;
};

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kTile{0x1f, 0x3b, 0x73, 255};
constexpr Rgba kDisc{0xff, 0xb4, 0x00, 255};

// True inside the square 16..240 whose corners are rounded to radius 48.
bool in_rounded_tile(double x, double y) {
  constexpr double kLeft = 16, kRight = 240, kRadius = 48;
  if (x < kLeft || x > kRight || y < kLeft || y > kRight) return false;
  // Clamps the point into the inner square 64..192 and tests its distance from the clamped point;
  // (20, 20) clamps to (64, 64), and 44 * 44 * 2 = 3872 exceeds 2304, so that corner point is
  // outside.
  const double cx = x < kLeft + kRadius    ? kLeft + kRadius
                    : x > kRight - kRadius ? kRight - kRadius
                                           : x;
  const double cy = y < kLeft + kRadius    ? kLeft + kRadius
                    : y > kRight - kRadius ? kRight - kRadius
                                           : y;
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
}

bool in_disc(double x, double y) {
  // A disc of radius 84 centred on (128, 128).
  return (x - 128) * (x - 128) + (y - 128) * (y - 128) <= 84.0 * 84.0;
}

// The triangle (104,84) (180,128) (104,172).
bool in_play_mark(double x, double y) {
  if (x < 104) return false;
  // Half height falls linearly from 44 at x = 104 to 0 at x = 180; at x = 142 it is 22, so y in
  // 106..150 is inside. Past 180 it is negative and no y passes.
  const double half_height = 44.0 * (180 - x) / 76.0;
  return y >= 128 - half_height && y <= 128 + half_height;
}

Rgba sample(double x, double y) {
  // The mark is cut only from the disc and shows in tile colour; outside the disc a point is
  // either tile or transparent.
  if (in_disc(x, y)) return in_play_mark(x, y) ? kTile : kDisc;
  return in_rounded_tile(x, y) ? kTile : kClear;
}

std::vector<uint8_t> draw(int size) {
  constexpr int kSub = 8;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  // Icon units per pixel, for example 4 at size 64.
  const double unit = 256.0 / size;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Rgba sum{0, 0, 0, 0};  // colours weighted by their cover
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          // Samples at the centres of an 8 x 8 grid inside the pixel.
          const Rgba c = sample((px + (sx + 0.5) / kSub) * unit, (py + (sy + 0.5) / kSub) * unit);
          // Colours are weighted by alpha, so transparent samples add nothing to the colour.
          sum.r += c.r * c.a;
          sum.g += c.g * c.a;
          sum.b += c.b * c.a;
          sum.a += c.a;
        }
      }
      uint8_t* out = &rgba[(static_cast<size_t>(py) * size + px) * 4];
      // A fully transparent pixel keeps colour 0 from the zeroed vector.
      if (sum.a > 0) {
        out[0] = static_cast<uint8_t>(sum.r / sum.a + 0.5);
        out[1] = static_cast<uint8_t>(sum.g / sum.a + 0.5);
        out[2] = static_cast<uint8_t>(sum.b / sum.a + 0.5);
      }
      // Alpha is the mean coverage: 32 of 64 samples at 255 give 127.5, which rounds to 128.
      out[3] = static_cast<uint8_t>(sum.a / (kSub * kSub) + 0.5);
    }
  }
  return rgba;
}

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  // Bitwise CRC-32 with the reflected polynomial; passing an earlier result as crc continues the
  // checksum over more data.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only in the first case.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
  // Big-endian, which is how PNG stores integers.
  for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<uint8_t>(x >> shift));
}

void chunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data) {
  // The length counts data only, while the CRC covers both type and data.
  put32(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  put32(png, crc32(body.data(), body.size()));
}

// A zlib stream of stored blocks.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
  // The zlib header for deflate with a 32 KB window and no preset dictionary.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  do {
    // A stored block holds at most 65535 bytes; the do-while still writes one empty final block
    // for empty input.
    const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    // The final-block bit is set on the last block, and the block type is stored (0).
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    // NLEN is the one's complement of LEN and is little-endian like LEN.
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  // The Adler-32 of the raw bytes, appended big-endian as zlib requires.
  uint32_t a = 1, b = 0;
  for (const uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);
  return z;
}

std::vector<uint8_t> png_of(const std::vector<uint8_t>& rgba, int size) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(size));
  put32(header, static_cast<uint32_t>(size));
  // Bit depth 8 and colour type 6, then compression, filter and interlace methods, all 0.
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  chunk(png, "IHDR", header);
  std::vector<uint8_t> rows;
  const size_t stride = static_cast<size_t>(size) * 4;
  for (int y = 0; y < size; ++y) {
    rows.push_back(0);  // no filter
    rows.insert(rows.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * stride),
                rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
  }
  chunk(png, "IDAT", zlib_stored(rows));
  chunk(png, "IEND", {});
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  // Any argument count other than two, or a size that atoi reads as 0, falls through to the usage
  // message.
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 1 || size > 1024) {
    std::fprintf(stderr, "usage: draw_icon SIZE OUT.png\n");
    return 2;
  }
  const std::vector<uint8_t> png = png_of(draw(size), size);
  std::FILE* f = std::fopen(argv[2], "wb");
  // The comma expression prints the error and then returns 1.
  if (!f) return std::fprintf(stderr, "draw_icon: cannot write %s\n", argv[2]), 1;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // A failed close also counts as a failed write.
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
