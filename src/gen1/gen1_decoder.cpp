#include "gen1/gen1_decoder.h"

#include <initializer_list>
#include <new>

#include "base/bit_reader.h"
#include "gen1/gen1_plane.h"

namespace lumo::gen1 {

namespace {

constexpr size_t round_up32(size_t v) { return (v + 31) & ~static_cast<size_t>(31); }
constexpr uint32_t round_down16(uint32_t v) { return v & ~15u; }

// Bundle buffer bytes for pictures up to `w` pixels wide (w a multiple of 16).
struct ScratchLayout {
  size_t types, sub_types, colours, patterns, offsets, dc, runs;
  size_t total() const {
    return round_up32(types) + round_up32(sub_types) + round_up32(colours) + round_up32(patterns) +
           2 * round_up32(offsets) + 2 * round_up32(dc) + round_up32(runs);
  }
};

ScratchLayout scratch_layout(uint32_t w) {
  const uint32_t n = w / 8;
  ScratchLayout s{};
  s.types = round_down16(n + 527);
  s.sub_types = round_down16(w / 16 + 527);
  s.colours = round_down16(64 * n + 527) + 64;
  s.patterns = round_down16(8 * n + 527) + 8;
  s.offsets = round_down16(n + 527);
  s.dc = round_down16(2 * n + 1039);
  s.runs = round_down16(48 * n + 527) + 64;
  return s;
}

}  // namespace

// Two sets of bundle buffers follow the header: one for luma, one for chroma
// and alpha, so that the luma call and the chroma-and-alpha call of one frame
// can run at the same time.
struct Gen1DecoderState {
  uint32_t width;  // widest plane the buffers hold
  uint32_t reserved;
  size_t scratch_bytes;
  Gen1PlaneScratch scratch[2];
  const Gen1Kernels* kernels;
};

namespace {

constexpr size_t kHeaderBytes = round_up32(sizeof(Gen1DecoderState));
constexpr uint32_t kLumaScratch = 0;
constexpr uint32_t kChromaScratch = 1;

Gen1PlaneScratch carve(uint8_t* p, const ScratchLayout& s) {
  Gen1PlaneScratch out{};
  auto take = [&p](size_t bytes) {
    uint8_t* at = p;
    p += round_up32(bytes);
    return at;
  };
  out.types = take(s.types);
  out.sub_types = take(s.sub_types);
  out.colours = take(s.colours);
  out.patterns = take(s.patterns);
  out.x_offsets = reinterpret_cast<int8_t*>(take(s.offsets));
  out.y_offsets = reinterpret_cast<int8_t*>(take(s.offsets));
  out.intra_dc = reinterpret_cast<int16_t*>(take(s.dc));
  out.inter_dc = reinterpret_cast<int16_t*>(take(s.dc));
  out.runs = take(s.runs);
  return out;
}

uint32_t round_up16(uint32_t width) { return (width + 15) & ~15u; }

struct PlaneRef {
  uint8_t* dst;
  const uint8_t* prev;
  uint32_t width, height, pitch;
};

// The planes of kind `p` to write and to read from; null buffers when the
// layout cannot be decoded safely.
PlaneRef plane_ref(const FrameBuffers& fb, int p, uint32_t max_width) {
  const uint32_t cur = fb.set_count >= 2 ? (fb.current_set & 1) : 0;
  const uint32_t out = fb.set_count >= 2 ? cur ^ 1 : cur;
  const LumoPlane& d = fb.planes[out][p];
  const LumoPlane& s = fb.planes[cur][p];
  const bool chroma = p == LUMO_PLANE_CR || p == LUMO_PLANE_CB;
  PlaneRef r{};
  r.width = chroma ? fb.chroma_width : fb.y_width;
  r.height = chroma ? fb.chroma_height : fb.y_height;
  r.pitch = d.pitch;
  const bool usable = d.allocated && s.allocated && d.buffer && s.buffer && d.pitch == s.pitch &&
                      d.pitch >= r.width && r.width <= max_width;
  r.dst = usable ? d.buffer : nullptr;
  r.prev = usable ? s.buffer : nullptr;
  return r;
}

bool inside(uintptr_t p, uintptr_t end) { return p < end; }

}  // namespace

size_t gen1_state_size(uint32_t width) {
  return kHeaderBytes + 2 * scratch_layout(round_up16(width)).total();
}

Gen1DecoderState* gen1_state_init(void* memory, uint32_t width) {
  if (!memory) return nullptr;
  auto* state = new (memory) Gen1DecoderState{};
  state->width = round_up16(width);
  state->kernels = &gen1_kernel_table();
  const ScratchLayout layout = scratch_layout(state->width);
  state->scratch_bytes = layout.total();
  uint8_t* base = static_cast<uint8_t*>(memory) + kHeaderBytes;
  state->scratch[0] = carve(base, layout);
  state->scratch[1] = carve(base + state->scratch_bytes, layout);
  return state;
}

uint32_t gen1_decode_frame(FrameBuffers* fb, uint8_t* change_map, uint32_t map_row_length,
                           const uint8_t* payload, uint32_t keyframe, const uint8_t* frame_end,
                           Gen1DecoderState* state, uint32_t decode_flags, uint32_t type_flags) {
  (void)keyframe;
  if (!fb || !state || !payload || !frame_end) return 0;
  const auto end = reinterpret_cast<uintptr_t>(frame_end);
  auto at = [](uintptr_t p) { return reinterpret_cast<const uint8_t*>(p); };

  uint32_t fewest_skips = 0xFFFFFFFFu;
  bool decoded_any = false;
  auto measure = [&]() -> uint32_t {
    if (!decoded_any) return 0;
    const uint64_t blocks = static_cast<uint64_t>(fb->y_width) * fb->y_height / 64;
    // Chroma planes rounded up may count more skips than the luma has blocks.
    if (blocks == 0 || fewest_skips >= blocks) return 0;
    return static_cast<uint32_t>((blocks - fewest_skips) * 100 / blocks);
  };
  // Decodes (or, with `write` false or an unusable plane, only walks) one
  // plane; returns where its data ends, or the frame end when the plane is
  // wider than the state's buffers.
  auto plane = [&](int kind, uintptr_t start, uint32_t map_mode, uint32_t scratch, bool write,
                   uint32_t skip_weight) -> uintptr_t {
    const PlaneRef p = plane_ref(*fb, kind, state->width);
    if (p.width > state->width) return end;
    uint8_t* dst = write ? p.dst : nullptr;
    const Gen1PlaneResult r =
        gen1_decode_plane(dst, p.prev, p.width, p.height, p.pitch, at(start), frame_end, change_map,
                          change_map ? map_row_length : 0, map_mode, state->scratch[scratch],
                          decode_flags, *state->kernels);
    if (dst) {
      decoded_any = true;
      const uint32_t skips = r.skip_count * skip_weight;
      if (skips < fewest_skips) fewest_skips = skips;
    }
    return reinterpret_cast<uintptr_t>(r.next);
  };

  uintptr_t p = reinterpret_cast<uintptr_t>(payload);
  if (type_flags & kDecodeAlpha) {
    const uint32_t length = load_word_checked(at(p), frame_end);
    if ((decode_flags & kDecodeAlpha) && inside(p + 4, end)) {
      plane(LUMO_PLANE_ALPHA, p + 4, kMapLuma, kChromaScratch, true, 1);
    }
    const uintptr_t next = p + length;
    if (next < p) return measure();
    p = next;
  }
  if (!inside(p, end)) return measure();

  const bool old = (decode_flags & kDecodeOldBitstream) != 0;
  uintptr_t luma = p;
  uintptr_t chroma = end;
  if (!old) {
    const uintptr_t located = p + load_word_checked(at(p), frame_end);
    if (located >= p) chroma = located;
    luma = p + 4;
  }
  if (!(decode_flags & kDecodeSkipLuma)) {
    const uintptr_t luma_end = plane(LUMO_PLANE_Y, luma, kMapLuma, kLumaScratch, true, 1);
    if (old) chroma = luma_end;
  } else if (old && !(decode_flags & kDecodeSkipChroma)) {
    // Old streams have no luma length: walk the luma plane without writing it
    // (the luma call may be writing it right now) to find the chroma.
    chroma = plane(LUMO_PLANE_Y, luma, kMapNone, kChromaScratch, false, 1);
  }
  if (!(decode_flags & kDecodeSkipChroma)) {
    for (int kind : {LUMO_PLANE_CR, LUMO_PLANE_CB}) {
      if (!inside(chroma, end)) break;
      chroma = plane(kind, chroma, kMapChroma, kChromaScratch, true, 4);
    }
  }
  return measure();
}

}  // namespace lumo::gen1
