// SSE2 row kernels: 8 studio-range or full-range pixels, or 16 packed-YUV
// pixels, per step; a leading odd column and the tail go to the scalar kernels.
#include <emmintrin.h>

#include <cstring>

#include "convert/row_kernels.h"

namespace lumo {
namespace {

// Narrows a run to n pixels starting off pixels in. Luma and alpha move by off, chroma by the pair
// index of the new first pixel, so the phase is kept: with x0 = 3 and off = 3, c = (1 + 3) / 2 =
// 2, and the new x0 = 6 reads chroma sample 3 of the row.
RowIn sub_run(const RowIn& in, uint32_t off, uint32_t n) {
  RowIn r = in;
  const uint32_t c = ((in.x0 & 1) + off) / 2;
  r.y += off;
  r.cr += c;
  r.cb += c;
  if (r.a) r.a += off;
  r.x0 += off;
  r.n = n;
  return r;
}

// Splits a run into a scalar head (one pixel to reach an even column), a
// vector body of whole steps and a scalar tail; returns the body's offset.
template <typename Body>
void split_run(const RowIn& in, uint8_t* dst, const PixelLayout& l, RowKernel scalar, uint32_t step,
               Body body) {
  uint32_t off = 0;
  // An odd x0 puts the first pixel in the middle of a pair; converting it alone makes the body
  // start at an even column, where each chroma sample covers two neighbouring lanes.
  if ((in.x0 & 1) && in.n > 0) {
    scalar(sub_run(in, 0, 1), dst, l);
    off = 1;
  }
  const uint32_t bytes = l.bytes;
  // off never exceeds in.n, because the head runs only when n > 0, so the subtraction cannot wrap.
  while (in.n - off >= step) {
    body(sub_run(in, off, step), dst + static_cast<size_t>(off) * bytes);
    off += step;
  }
  if (off < in.n) scalar(sub_run(in, off, in.n - off), dst + static_cast<size_t>(off) * bytes, l);
}

inline __m128i load_y8(const uint8_t* p) {
  // Eight luma bytes widened to 16-bit lanes with zero high bytes.
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// Four chroma samples, each repeated for the two pixels of its pair.
inline __m128i load_c4(const uint8_t* p) {
  // memcpy reads the four bytes with no alignment requirement; unpacking the vector with itself
  // gives c0 c0 c1 c1 ..., one sample per lane for eight pixels from an even column.
  int v;
  std::memcpy(&v, p, 4);
  const __m128i c = _mm_cvtsi32_si128(v);
  return _mm_unpacklo_epi8(_mm_unpacklo_epi8(c, c), _mm_setzero_si128());
}

struct Sums {
  __m128i r, g, b;
};

// mulhi keeps the high 16 bits of each product, so Y * 64 and the chroma scaled by 16 and 32 come
// out in one fixed-point scale. Red adds 2 * rt, green subtracts bt + rt, and blue adds 5 * bt (bt
// << 2 plus bt).
inline Sums studio(const RowIn& in) {
  const __m128i yt = _mm_mulhi_epi16(_mm_slli_epi16(load_y8(in.y), 6), _mm_set1_epi16(kLumaScale));
  const __m128i k = _mm_set1_epi16(kChromaScale);
  const __m128i bt = _mm_mulhi_epi16(_mm_slli_epi16(load_c4(in.cb), 4), k);
  const __m128i rt = _mm_mulhi_epi16(_mm_slli_epi16(load_c4(in.cr), 5), k);
  return {_mm_add_epi16(yt, _mm_add_epi16(rt, rt)), _mm_sub_epi16(yt, _mm_add_epi16(bt, rt)),
          _mm_add_epi16(yt, _mm_add_epi16(_mm_slli_epi16(bt, 2), bt))};
}

// Signed saturating add of the bias, then an unsigned saturating subtraction of kBiasFloor: any
// sum below the floor becomes 0, and larger ones keep their distance from it.
inline __m128i finish(__m128i sum, __m128i bias) {
  return _mm_subs_epu16(_mm_adds_epi16(sum, bias), _mm_set1_epi16(static_cast<int16_t>(kBiasFloor)));
}

// 16 pixels in the even/odd split: luma of the even and of the odd columns in
// separate 16-bit lanes, both lined up with the 8 chroma samples of the
// pairs, so that nothing needs repeating; the channels are merged back into
// pixel order bytewise.
struct Split {
  __m128i even, odd;
};

// The low byte of each 16-bit lane is the even column and the high byte the odd column.
inline Split load_y16_split(const uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return {_mm_and_si128(v, _mm_set1_epi16(0x00FF)), _mm_srli_epi16(v, 8)};
}

inline __m128i load_c8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

inline __m128i merge(Split v) { return _mm_or_si128(v.even, _mm_slli_epi16(v.odd, 8)); }

// 16 pixels of 4 bytes from four byte vectors in pixel order.
inline void store_bytes4_x16(uint8_t* dst, __m128i lo, __m128i mid, __m128i hi, __m128i top) {
  // Byte interleaving followed by 16-bit interleaving gives lo, mid, hi, top for each pixel; the
  // four stores hold pixels 0-3, 4-7, 8-11 and 12-15.
  const __m128i a0 = _mm_unpacklo_epi8(lo, mid), a1 = _mm_unpackhi_epi8(lo, mid);
  const __m128i b0 = _mm_unpacklo_epi8(hi, top), b1 = _mm_unpackhi_epi8(hi, top);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(a0, b0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi16(a0, b0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_unpacklo_epi16(a1, b1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), _mm_unpackhi_epi16(a1, b1));
}

inline void store_rgb32_x16(uint8_t* d, const PixelLayout& l, const uint8_t* a, __m128i r, __m128i g, __m128i b) {
  // Sixteen alpha bytes, one for each pixel; without layout alpha the fourth byte is 0. red_low
  // only changes which vector is stored first.
  const __m128i alpha = l.alpha ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)) : _mm_setzero_si128();
  if (l.red_low) {
    store_bytes4_x16(d, r, g, b, alpha);
  } else {
    store_bytes4_x16(d, b, g, r, alpha);
  }
}

void rgb32(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const __m128i bias_r = _mm_set1_epi16(kBiasRed);
  const __m128i bias_g = _mm_set1_epi16(kBiasGreen);
  const __m128i bias_b = _mm_set1_epi16(kBiasBlue);
  const __m128i kl = _mm_set1_epi16(kLumaScale);
  const __m128i kc = _mm_set1_epi16(kChromaScale);
  // A step of 16 pixels takes 16 luma bytes and the 8 chroma samples of their pairs, so tr, tg and
  // tb are computed once and shared by the even and odd lanes.
  split_run(in, dst, l, scalar_row_kernels().rgb32, 16, [&](const RowIn& r, uint8_t* d) {
    const __m128i bt = _mm_mulhi_epi16(_mm_slli_epi16(load_c8(r.cb), 4), kc);
    const __m128i rt = _mm_mulhi_epi16(_mm_slli_epi16(load_c8(r.cr), 5), kc);
    const __m128i tr = _mm_add_epi16(rt, rt);
    const __m128i tg = _mm_add_epi16(bt, rt);
    const __m128i tb = _mm_add_epi16(_mm_slli_epi16(bt, 2), bt);
    const Split y = load_y16_split(r.y);
    const __m128i yt_even = _mm_mulhi_epi16(_mm_slli_epi16(y.even, 6), kl);
    const __m128i yt_odd = _mm_mulhi_epi16(_mm_slli_epi16(y.odd, 6), kl);
    // The shift by 4 is the same drop that Packer uses for an 8-bit channel (12 - 8).
    const auto channel = [](__m128i sum, __m128i bias) { return _mm_srli_epi16(finish(sum, bias), 4); };
    const Split R{channel(_mm_add_epi16(yt_even, tr), bias_r), channel(_mm_add_epi16(yt_odd, tr), bias_r)};
    const Split G{channel(_mm_sub_epi16(yt_even, tg), bias_g), channel(_mm_sub_epi16(yt_odd, tg), bias_g)};
    const Split B{channel(_mm_add_epi16(yt_even, tb), bias_b), channel(_mm_add_epi16(yt_odd, tb), bias_b)};
    store_rgb32_x16(d, l, r.a, merge(R), merge(G), merge(B));
  });
}

// Bias plus the dither of even and odd columns, alternating lane by lane.
inline __m128i biased_dither(int16_t bias, uint32_t bits, uint32_t row) {
  // _mm_set_epi16 lists lanes from the highest down, so lane 0, the even column, gets e. For a
  // 5-bit channel s = 128: row 0 gives 0 (even) and 64 (odd), row 1 gives 32 and 96.
  const int16_t e = static_cast<int16_t>(bias + dither_offset(bits, 0, row));
  const int16_t o = static_cast<int16_t>(bias + dither_offset(bits, 1, row));
  return _mm_set_epi16(o, e, o, e, o, e, o, e);
}

struct Packer {
  __m128i bias[3];
  __m128i down[4];
  __m128i up[4];
  // Built once for the whole run from in.dither_row. Every body step starts at an even column, so
  // the alternating per-lane dither matches the true column parity.
  explicit Packer(const RowIn& in, const PixelLayout& l) {
    const int16_t b[3] = {kBiasRed, kBiasGreen, kBiasBlue};
    for (int ch = 0; ch < 3; ++ch) {
      bias[ch] = biased_dither(b[ch], l.bits[ch], in.dither_row);
      // down takes the channel's 12-bit result to its width and up moves it to its bit position;
      // alpha starts from 8-bit input, hence 8 - bits.
      down[ch] = _mm_cvtsi32_si128(12 - l.bits[ch]);
      up[ch] = _mm_cvtsi32_si128(l.shift[ch]);
    }
    down[3] = _mm_cvtsi32_si128(8 - l.bits[3]);
    up[3] = _mm_cvtsi32_si128(l.shift[3]);
  }
  __m128i pack(const RowIn& r, const PixelLayout& l) const {
    const Sums s = studio(r);
    const __m128i sums[3] = {s.r, s.g, s.b};
    __m128i v = _mm_setzero_si128();
    for (int ch = 0; ch < 3; ++ch) {
      v = _mm_or_si128(v, _mm_sll_epi16(_mm_srl_epi16(finish(sums[ch], bias[ch]), down[ch]), up[ch]));
    }
    if (l.alpha) v = _mm_or_si128(v, _mm_sll_epi16(_mm_srl_epi16(load_y8(r.a), down[3]), up[3]));
    return v;
  }
};

void rgb16(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const Packer p(in, l);
  split_run(in, dst, l, scalar_row_kernels().rgb16, 8, [&](const RowIn& r, uint8_t* d) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), p.pack(r, l));
  });
}

void rgb8(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const Packer p(in, l);
  split_run(in, dst, l, scalar_row_kernels().rgb8, 8, [&](const RowIn& r, uint8_t* d) {
    const __m128i v = p.pack(r, l);
    // packus saturates each 16-bit pixel to a byte; the low 8 bytes are the 8 pixels.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
  });
}

void yuv(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  split_run(in, dst, l, scalar_row_kernels().yuv, 16, [&](const RowIn& r, uint8_t* d) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.y));
    // c alternates cb and cr bytes. Interleaving it with 16 luma bytes gives Y0 Cb Y1 Cr for each
    // pair, or Cb Y0 Cr Y1 under uyvy: 32 bytes for 16 pixels.
    const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.cb)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.cr)));
    __m128i lo, hi;
    if (l.uyvy) {
      lo = _mm_unpacklo_epi8(c, y);
      hi = _mm_unpackhi_epi8(c, y);
    } else {
      lo = _mm_unpacklo_epi8(y, c);
      hi = _mm_unpackhi_epi8(y, c);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), hi);
  });
}

inline __m128i clamp255(__m128i v) {
  // Clamps signed 16-bit lanes to the range 0 to 255.
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

void full32(const RowIn& in, uint8_t* dst, const PixelLayout& l) {
  const __m128i half = _mm_set1_epi16(128);
  const __m128i round = _mm_set1_epi16(31);
  split_run(in, dst, l, scalar_row_kernels().full32, 16, [&](const RowIn& r, uint8_t* d) {
    // The chroma offsets depend on the pair only: one per chroma sample.
    const __m128i cb = _mm_slli_epi16(_mm_sub_epi16(load_c8(r.cb), half), 8);
    const __m128i cr = _mm_slli_epi16(_mm_sub_epi16(load_c8(r.cr), half), 8);
    const __m128i dr = _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(cr, _mm_set1_epi16(kFullCrRed)), round), 6);
    const __m128i dg = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epi16(cb, _mm_set1_epi16(kFullCbGreen)),
                                    _mm_mulhi_epi16(cr, _mm_set1_epi16(kFullCrGreen))),
                      round),
        6);
    const __m128i db = _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(cb, _mm_set1_epi16(kFullCbBlue)), round), 6);
    const Split y = load_y16_split(r.y);
    const Split R{clamp255(_mm_add_epi16(y.even, dr)), clamp255(_mm_add_epi16(y.odd, dr))};
    const Split G{clamp255(_mm_add_epi16(y.even, dg)), clamp255(_mm_add_epi16(y.odd, dg))};
    const Split B{clamp255(_mm_add_epi16(y.even, db)), clamp255(_mm_add_epi16(y.odd, db))};
    store_rgb32_x16(d, l, r.a, merge(R), merge(G), merge(B));
  });
}

}  // namespace

const RowKernels& sse2_row_kernels() {
  // The order follows the RowKernels fields: rgb32, rgb16, rgb8, yuv, full32.
  static const RowKernels k{rgb32, rgb16, rgb8, yuv, full32};
  return k;
}

}  // namespace lumo
