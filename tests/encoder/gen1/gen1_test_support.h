// Pictures for the encoder tests and a decoder of whole files through the
// project's first-generation decoder.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/bit_reader.h"
#include "base/frame_buffers.h"
#include "container/container.h"
#include "container/container_file.h"
#include "gen1/gen1_decoder.h"
#include "encoder/gen1/gen1_encoder.h"

namespace lumo::enc::gen1::test {

// Owning planes for an encoder test picture; chroma is half size rounded up each way and alpha is
// optional.
struct TestPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> y, cb, cr, alpha;
  // Width 5 gives 3.
  uint32_t chroma_width() const { return (width + 1) / 2; }
  uint32_t chroma_height() const { return (height + 1) / 2; }
  // Pointers into the vectors: valid only while this picture lives and its planes are not resized;
  // alpha is set only when it has data.
  Picture view() const {
    Picture p;
    p.y = y.data();
    p.y_pitch = width;
    p.cb = cb.data();
    p.cb_pitch = chroma_width();
    p.cr = cr.data();
    p.cr_pitch = chroma_width();
    if (!alpha.empty()) {
      p.alpha = alpha.data();
      p.alpha_pitch = width;
    }
    return p;
  }
};

// Deterministic mix of position and seed, so the same scene point gets the same noise in every
// frame.
inline uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Clamps to 0..255, then rounds to nearest with halves away from zero: 127.5 gives 128, 300 gives
// 255.
inline uint8_t clamp_byte(double v) {
  return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// Planes from functions of scene coordinates, so that moving content is the
// same function sampled elsewhere.
inline TestPicture make_picture(uint32_t w, uint32_t h,
                                const std::function<uint8_t(int, int)>& luma,
                                const std::function<uint8_t(int, int)>& cb,
                                const std::function<uint8_t(int, int)>& cr) {
  TestPicture p;
  p.width = w;
  p.height = h;
  // The product is taken in size_t.
  p.y.resize(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      p.y[y * w + x] = luma(static_cast<int>(x), static_cast<int>(y));
  // Chroma functions receive chroma-plane coordinates, not luma ones.
  const uint32_t cw = p.chroma_width(), ch = p.chroma_height();
  p.cb.resize(static_cast<size_t>(cw) * ch);
  p.cr.resize(static_cast<size_t>(cw) * ch);
  for (uint32_t y = 0; y < ch; ++y) {
    for (uint32_t x = 0; x < cw; ++x) {
      p.cb[y * cw + x] = cb(static_cast<int>(x), static_cast<int>(y));
      p.cr[y * cw + x] = cr(static_cast<int>(x), static_cast<int>(y));
    }
  }
  return p;
}

// A photo-like scene: smooth light, a fine texture, objects with hard edges
// and sensor noise; (sx, sy) moves the scene.
inline TestPicture make_photo(uint32_t w, uint32_t h, uint32_t seed, int sx = 0, int sy = 0) {
  // Disc centre at 60% across and 40% down, radius 22% of the shorter side, in luma coordinates.
  const double cx = 0.6 * w, cy = 0.4 * h, r = 0.22 * std::fmin(w, h);
  auto luma = [=](int x0, int y0) {
    const double x = x0 + sx, y = y0 + sy;
    double v = 70 + 0.35 * x + 0.2 * y + 18 * std::sin(x / 6.5 + seed) * std::cos(y / 9.0);
    // Inside the disc luma rises by 55; the rectangle below lowers it by 45.
    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) v += 55;
    if (x > 0.15 * w && x < 0.4 * w && y > 0.55 * h && y < 0.85 * h) v -= 45;
    // hash % 9 - 4 adds noise from -4 to 4; the 1000 offset keeps shifted coordinates from going
    // negative before the unsigned cast for shifts down to -1000.
    v += static_cast<int>(hash(static_cast<uint32_t>(x0 + sx + 1000),
                               static_cast<uint32_t>(y0 + sy + 1000), seed) %
                          9) -
         4;
    return clamp_byte(v);
  };
  auto cb = [=](int x0, int y0) {
    // Chroma moves by half the luma shift (integer division), and doubling maps back to luma scale
    // so the disc test shares cx, cy; x0 10 with sx 4 gives x 24.
    const double x = 2.0 * (x0 + sx / 2), y = 2.0 * (y0 + sy / 2);
    return clamp_byte(128 + 30 * std::sin(x / 40.0 + seed) + 0.05 * y);
  };
  auto cr = [=](int x0, int y0) {
    const double x = 2.0 * (x0 + sx / 2), y = 2.0 * (y0 + sy / 2);
    double v = 120 + 25 * std::cos(y / 33.0) - 0.04 * x;
    // The disc also raises the red-difference plane by 30.
    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) v += 30;
    return clamp_byte(v);
  };
  return make_picture(w, h, luma, cb, cr);
}

// A decoded file: per frame the planes as the decoder left them (Y, second,
// third, alpha), cropped to the picture size.
struct DecodedFile {
  Header header{};
  std::vector<std::vector<uint8_t>> packets;  // first track's packet of each frame
  // Four planes per frame, indexed by the LUMO_PLANE_ values; alpha stays empty without an alpha
  // flag.
  std::vector<std::array<std::vector<uint8_t>, 4>> frames;
  // Stays false when the container cannot be read.
  bool ok = false;
};

inline DecodedFile decode_file(const std::vector<uint8_t>& file) {
  DecodedFile out;
  ContainerFile cf;
  // A non-empty result is the reader's error, so out returns with ok false.
  if (!read_container_memory(file.data(), file.size(), &cf).empty()) return out;
  const Header& h = cf.header;
  out.header = h;
  const bool alpha = (h.video_flags & kVideoAlpha) != 0;
  const char version = magic_version(h.magic);
  // Every version letter other than 'i' decodes with the old-bitstream flag.
  uint32_t flags = version != 'i' ? lumo::gen1::kDecodeOldBitstream : 0;
  if (alpha) flags |= lumo::gen1::kDecodeAlpha;
  FrameBuffers fb;
  frame_buffers_describe(&fb, false, h.width, h.height, h.frame_count, alpha);
  // One block holds all buffer sets and is freed once after the last frame.
  void* block = frame_buffers_allocate(&fb);
  // 32 spare bytes so the state can start on a 32-byte boundary.
  std::vector<uint8_t> state_mem(lumo::gen1::gen1_state_size(h.width) + 32);
  auto at = reinterpret_cast<uintptr_t>(state_mem.data());
  auto* state =
      lumo::gen1::gen1_state_init(reinterpret_cast<void*>((at + 31) & ~uintptr_t{31}), h.width);
  for (uint32_t k = 0; k < h.frame_count; ++k) {
    const uint8_t* frame = file.data() + cf.tables.frame_offset(k);
    const uint8_t* end = frame + cf.tables.frame_size(k);
    const uint8_t* p = frame;
    // Each frame opens with a 4-byte little-endian length and packet per sound track; the video
    // data starts where they end, and the loop stops when fewer than 4 bytes remain.
    for (uint32_t t = 0; t < h.audio_track_count && p + 4 <= end; ++t) {
      const uint32_t n = load_le32(p);
      if (t == 0) out.packets.emplace_back(p + 4, p + 4 + n);
      p += 4 + static_cast<size_t>(n);
    }
    lumo::gen1::gen1_decode_frame(&fb, nullptr, 0, p, cf.tables.is_key_frame(k), end, state, flags,
                                  h.video_flags);
    // With two buffer sets the current set is toggled after each decode, before its planes are
    // copied below.
    if (fb.set_count == 2) fb.current_set ^= 1;
    std::array<std::vector<uint8_t>, 4> planes;
    for (int pl = 0; pl < 4; ++pl) {
      if (pl == LUMO_PLANE_ALPHA && !alpha) continue;
      const bool chroma = pl == LUMO_PLANE_CR || pl == LUMO_PLANE_CB;
      // Chroma is half size rounded up, matching TestPicture.
      const uint32_t w = chroma ? (h.width + 1) / 2 : h.width;
      const uint32_t hh = chroma ? (h.height + 1) / 2 : h.height;
      const LumoPlane& src = fb.planes[fb.current_set][pl];
      for (uint32_t y = 0; y < hh; ++y) {
        // Rows start at the plane's pitch but only w bytes are copied, cropping any padding.
        const uint8_t* row = src.buffer + static_cast<size_t>(y) * src.pitch;
        planes[pl].insert(planes[pl].end(), row, row + w);
      }
    }
    out.frames.push_back(std::move(planes));
  }
  lumo_free(block);
  out.ok = true;
  return out;
}

inline double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Mismatched or empty planes score 0; identical ones 99.
  if (a.size() != b.size() || a.empty()) return 0;
  double s = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const double d = static_cast<double>(a[k]) - b[k];
    s += d * d;
  }
  if (s == 0) return 99;
  // Every byte off by one gives s = n and 10 log10(65025), about 48.1 dB.
  return 10 * std::log10(255.0 * 255.0 * a.size() / s);
}

// The decoded chroma planes in Cb, Cr order, whatever the version letter.
inline const std::vector<uint8_t>& decoded_cb(const DecodedFile& f, size_t frame) {
  const char v = magic_version(f.header.magic);
  // For version letters 'f' and 'g' the Cb data sits in the CR slot, so the indices swap.
  return f.frames[frame][(v == 'f' || v == 'g') ? LUMO_PLANE_CR : LUMO_PLANE_CB];
}
inline const std::vector<uint8_t>& decoded_cr(const DecodedFile& f, size_t frame) {
  const char v = magic_version(f.header.magic);
  return f.frames[frame][(v == 'f' || v == 'g') ? LUMO_PLANE_CB : LUMO_PLANE_CR];
}

}  // namespace lumo::enc::gen1::test
