/*
 * Draws the closing picture as three planes (full-size luma, half-size Cb and Cr) and encodes it
 * as a single frame. Every pixel starts from a background gradient and is then overridden by two
 * per-pixel tests: emblem for the ring and the play triangle, and in_text for the name, which is
 * scaled three times from a 5 x 7 font. encode_closing_picture passes the drawn planes to the
 * first-generation encoder.
 */
#include "player/closing_picture/closing_art.h"

#include <cstring>

#include "encoder/gen1/gen1_encoder.h"

namespace lumo::player {
namespace {

// 5 x 7 glyphs, one row per byte, bit 4 the leftmost column.
struct Glyph {
  char c;
  uint8_t rows[7];
};
// Only the letters of the drawn name are here; glyph gives nullptr for any other character, and
// in_text treats that as blank. In 'L', 0x10 lights only the leftmost column and 0x1F the full
// bottom row.
constexpr Glyph kFont[] = {
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x15, 0x15}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'y', {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}},
};

const Glyph* glyph(char c) {
  for (const Glyph& g : kFont) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

constexpr int kScale = 3;
constexpr int kTextTop = 186;
constexpr int kRingX = 112, kRingY = 96, kRingOuter = 54, kRingInner = 46;

bool in_text(int x, int y) {
  static const char kName[] = "LumoPlay";
  const int count = static_cast<int>(std::strlen(kName));
  const int advance = 6 * kScale;
  // Eight glyphs at 18 pixels each, less the 3-pixel gap after the last one, are 141 pixels wide,
  // so left = (224 - 141) / 2 = 41.
  const int left = (static_cast<int>(kClosingWidth) - (count * advance - kScale)) / 2;
  if (y < kTextTop || y >= kTextTop + 7 * kScale || x < left) return false;
  // k is the glyph index and col the font column inside its 6-column cell, where column 5 is the
  // gap. For example, x = 61 gives k = 1 and col = 0, the first column of 'u'.
  const int k = (x - left) / advance;
  const int col = (x - left) % advance / kScale;
  if (k >= count || col >= 5) return false;
  const Glyph* g = glyph(kName[k]);
  // The row index (y - 186) / 3 stays within 0..6 because y was checked against the text's
  // 21-pixel height.
  return g && ((g->rows[(y - kTextTop) / kScale] >> (4 - col)) & 1);
}

// 0 outside the emblem, 1 on the ring, 2 on the play mark.
int emblem(int x, int y) {
  const int dx = x - kRingX, dy = y - kRingY;
  const int d2 = dx * dx + dy * dy;
  // Comparing squared distances avoids a square root: the ring is every pixel from 46 to 54 pixels
  // from the centre.
  if (d2 <= kRingOuter * kRingOuter && d2 >= kRingInner * kRingInner) return 1;
  // A triangle pointing right: from x = -14 to x = +22 around the centre.
  const int tx = dx + 14;
  if (tx >= 0 && tx <= 36) {
    // The triangle's half-height falls linearly from 20 at its left edge to 0 at its tip; at tx =
    // 18 it is 10.
    const int half = (36 - tx) * 20 / 36;
    if (dy >= -half && dy <= half) return 2;
  }
  return 0;
}

}  // namespace

ClosingArt draw_closing_art() {
  ClosingArt a;
  const int w = static_cast<int>(kClosingWidth), h = static_cast<int>(kClosingHeight);
  a.y.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The background runs from 18 at the top-left corner to 18 + 39 + 7 = 64 at the
      // bottom-right.
      int v = 18 + y * 40 / h + x * 8 / w;  // dark, lighter downwards
      const int e = emblem(x, y);
      // The ring brightens from 150 at its top (y = 42) to 200 at its bottom (y = 150): (150 - 42)
      // * 50 / 108 = 50.
      if (e == 1) v = 150 + (y - (kRingY - kRingOuter)) * 50 / (2 * kRingOuter);
      if (e == 2) v = 225;
      // Later tests win, so text overrides the emblem and the emblem overrides the background.
      if (in_text(x, y)) v = 235;
      a.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
    }
  }
  // Each chroma sample covers a 2 x 2 block of luma pixels: 112 x 126 samples here.
  const int cw = w / 2, ch = h / 2;
  a.cb.resize(static_cast<size_t>(cw) * ch);
  a.cr.resize(static_cast<size_t>(cw) * ch);
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      // A blue night tint; the ring turns orange.
      int cb = 140 + y * 10 / ch, cr = 122;
      // The emblem is tested at the block's top-left luma pixel. The play mark keeps the
      // background tint and is told apart only by its brightness.
      if (emblem(2 * x, 2 * y) == 1) {
        cb = 90;
        cr = 170;
      }
      a.cb[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>(cb);
      a.cr[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>(cr);
    }
  }
  return a;
}

std::vector<uint8_t> encode_closing_picture() {
  const ClosingArt a = draw_closing_art();
  enc::gen1::Picture p;
  p.y = a.y.data();
  // The planes are packed without padding, so each pitch equals its plane's width.
  p.y_pitch = kClosingWidth;
  p.cb = a.cb.data();
  p.cb_pitch = kClosingWidth / 2;
  p.cr = a.cr.data();
  p.cr_pitch = kClosingWidth / 2;
  enc::gen1::EncoderSettings s;
  s.version = 'i';
  s.quality = 85;
  s.frame_rate = kClosingFrameRate;
  // The single picture becomes a one-frame file.
  return enc::gen1::encode_gen1(kClosingWidth, kClosingHeight, {p}, s);
}

}  // namespace lumo::player
