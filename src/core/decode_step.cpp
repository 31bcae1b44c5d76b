// The per-frame decode step: frame start, one range of slices (sound packets
// and video), frame end. Ranges of one frame may run on several threads; the
// slice counter hands each slice out once.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "container/container.h"
#include "core/changed_rects.h"
#include "core/decoder_ops.h"
#include "core/frame_io.h"
#include "core/handle.h"
#include "core/services.h"
#include "core/sound_packet.h"

namespace lumo {
namespace {

constexpr uint32_t kSkipLuma = 0x200;
constexpr uint32_t kSkipChroma = 0x20000;
constexpr uint32_t kAlphaBit = 0x100000;

void atomic_add_u32(uint32_t* field, uint32_t amount) {
  __atomic_fetch_add(field, amount, __ATOMIC_RELAXED);
}

void raise_max(std::atomic<uint32_t>& max, uint32_t value) {
  uint32_t cur = max.load(std::memory_order_relaxed);
  while (value > cur && !max.compare_exchange_weak(cur, value, std::memory_order_relaxed)) {
  }
}

// Decode flags for a range; false when the range decodes no video.
bool decode_flags_for_range(const HandleState* h, uint32_t first, uint32_t count, uint32_t* out) {
  const uint32_t wf = h->flags;
  const bool gen2 = is_second_generation(h);
  if (gen2 && h->file.version != 'i') {
    *out = wf & ~(kSkipLuma | kSkipChroma);
    return true;
  }
  const bool reaches_chroma = first + count >= 2;
  if (!gen2 && h->file.version != 'i') {
    // Files of versions f, g and h have no luma length word: their chroma
    // data can only be found by decoding the luma plane first. A range that
    // does not reach slice 2 therefore decodes nothing, and the range that
    // ends at slice 2 decodes every plane.
    if (!reaches_chroma) return false;
    *out = wf & ~(kSkipLuma | kSkipChroma);
    return true;
  }
  uint32_t df = (wf & ~kAlphaBit) | kSkipLuma | kSkipChroma;
  if (reaches_chroma) df = (df | (wf & kAlphaBit)) & ~kSkipChroma;
  if (first == 0) df &= ~kSkipLuma;
  if ((df & kSkipLuma) && (df & kSkipChroma)) return false;
  *out = df;
  return true;
}

int played_index(const HandleState* h, uint32_t file_track) {
  for (uint32_t j = 0; j < h->played_track_count; ++j) {
    if (static_cast<uint32_t>(h->played_tracks[j]) == file_track) return static_cast<int>(j);
  }
  return -1;
}

// Walks the track packets from the frame's start; decodes the played ones
// when asked. Returns the video payload start, or null when a packet does
// not lie inside the frame.
const uint8_t* sound_packets(HandleState* h, const uint8_t* frame, const uint8_t* end,
                             bool decode) {
  const DecoderOps& ops = builtin_decoder_ops();
  const uint8_t* pos = frame;
  for (uint32_t i = 0; i < h->audio_track_count; ++i) {
    if (end - pos < 4) return nullptr;
    const uint32_t p = load_le32(pos);
    if (p > static_cast<uint64_t>(end - pos) - 4) return nullptr;
    if (decode && p != 0) {
      const int j = played_index(h, i);
      // Frame 1 begins the track (at the open, a loop or a seek to it):
      // nothing decoded before belongs in front of it.
      if (j >= 0 && h->frame_num == 1 && ops.audio_restart && h->sound.tracks[j].decoder) {
        ops.audio_restart(h->sound.tracks[j].decoder);
      }
      if (j >= 0) decode_sound_packet(&h->sound.tracks[j], pos + 4, pos + 4 + p, ops);
    }
    pos += 4 + p;
  }
  return pos;
}

// The video of slices [first, first + count); the decoder's result.
uint32_t decode_video(HandleState* h, const uint8_t* payload, const uint8_t* end, uint32_t first,
                      uint32_t count) {
  const DecoderOps& ops = builtin_decoder_ops();
  uint32_t flags = 0;
  if (!h->decode.video_on.load() || count == 0 || !payload || payload >= end ||
      !decode_flags_for_range(h, first, count, &flags)) {
    return 0;
  }
  if (is_second_generation(h)) {
    if ((h->decode.fb || h->decode.gpu) && ops.expand_frame &&
        (lumo_cpu_features() & LUMO_CPU_SSE2)) {
      return ops.expand_frame(h->decode.fb, payload, (h->type_flags >> 20) & 1, h->frame.key_frame,
                              end, &h->decode.slice_table, first | (count << 4),
                              h->decode.seam_records, h->decode.gpu);
    }
  } else if (h->decode.fb && h->decode.gen1_state && ops.gen1_decode_frame) {
    return ops.gen1_decode_frame(h->decode.fb, h->decode.output_map, h->decode.map_row_length,
                                 payload, h->frame.key_frame, end, h->decode.gen1_state, flags,
                                 h->type_flags);
  }
  return 0;
}

// Ranges that lost slices to other threads where the record was damaged are
// decoded again, each as the one call it was dealt out as: the seams inside
// them are then no seams, and no thread decodes any more.
void redo_ranges(HandleState* h) {
  gen2::SliceClaims* claims = h->decode.slice_table.claims;
  if (!claims || !h->frame.frame_data) return;
  const gen2::SliceTable& table = h->decode.slice_table;
  gen2::SliceTable whole = table;
  whole.claims = nullptr;
  const uint8_t* frame = h->frame.frame_data;
  const uint8_t* end = frame + h->frame.frame_size;
  for (uint32_t first = 0; first < gen2::kMaxSlices; ++first) {
    const uint32_t count = claims->redo[first].exchange(0);
    if (count == 0) continue;
    if (h->decode.seam_records && table.seam_record_size >= 4) {
      for (uint32_t s = first; s + 1 < first + count && s + 1 < table.slice_count; ++s)
        std::memset(h->decode.seam_records + size_t{s} * table.seam_record_size, 0, 4);
    }
    const DecoderOps& ops = builtin_decoder_ops();
    const uint8_t* payload = sound_packets(h, frame, end, false);
    if (payload && payload < end && ops.expand_frame) {
      ops.expand_frame(h->decode.fb, payload, (h->type_flags >> 20) & 1, h->frame.key_frame, end,
                       &whole, first | (count << 4), h->decode.seam_records, h->decode.gpu);
    }
  }
}

}  // namespace

HLUMO frame_start(HandleState* h, uint32_t now) {
  if (h->frame_num == h->decode.last_decoded) return nullptr;
  if (load_shared(h->io.provider.short_read)) store_shared(h->read_error, 1);
  if (load_shared(h->read_error)) return nullptr;
  end_blit_timing(h, now);
  if (h->timing.loop_resync_mark) {
    h->timing.loop_resync_mark = 0;
    if (h->played_track_count > 0 && h->sound.sound_playing) {
      lumo_set_sound_on(h, 0);
      lumo_set_sound_on(h, 1);
    }
    clear_timing_base(h);
  }
  if (h->timing.paused) clear_timing_base(h);
  if (h->decode.seam_records && h->decode.slice_table.seam_record_size >= 4) {
    for (uint32_t s = 0; s + 1 < h->decode.slice_table.slice_count; ++s) {
      std::memset(
          h->decode.seam_records + static_cast<size_t>(s) * h->decode.slice_table.seam_record_size,
          0, 4);
    }
  }
  h->decode.slice_claims.reset();
  h->decode.ranges_dealt.store(0);
  h->decode.copied = 0;
  h->decode.decode_in_progress.store(1);
  if (!is_second_generation(h) && h->decode.gen1_state) start_change_map(h);
  h->decode.frame_max.store(0);
  return h;
}

uint32_t frame_end(HandleState* h, uint32_t now) {
  const DecoderOps& ops = builtin_decoder_ops();
  if (is_second_generation(h)) redo_ranges(h);
  if (is_second_generation(h) && h->decode.seam_records && !h->decode.gpu && h->decode.fb &&
      ops.filter_slice_seams) {
    ops.filter_slice_seams(h->decode.fb, &h->decode.slice_table, (h->type_flags >> 20) & 1,
                           h->frame.key_frame, h->decode.seam_records);
  }
  if (h->decode.fb) {
    const uint32_t other = h->decode.fb->current_set ^ 1u;
    if (other < 2 && h->decode.fb->planes[other][LUMO_PLANE_Y].buffer)
      h->decode.fb->current_set = other;
  }
  const uint32_t old_pos = h->stats.stat_pos;
  h->stats.stat_pos = old_pos == 0 ? h->file.rounded_rate - 1 : old_pos - 1;
  if (h->timing.last_frame_end_time != 0) {
    const uint32_t t = now - h->timing.last_frame_end_time;
    if (t > h->stats.slowest_ms) {
      h->stats.second_slowest_ms = h->stats.slowest_ms;
      h->stats.second_slowest_frame = h->stats.slowest_frame;
      h->stats.slowest_ms = t;
      h->stats.slowest_frame = h->last_frame_num;
    } else if (t > h->stats.second_slowest_ms) {
      h->stats.second_slowest_ms = t;
      h->stats.second_slowest_frame = h->last_frame_num;
    }
  }
  const uint32_t p = h->stats.stat_pos;
  h->stats.stat_rings[kStatClock][p] = now;
  h->stats.stat_rings[kStatVideo][p] = h->stats.video_ms;
  h->stats.stat_rings[kStatSound][p] = h->stats.sound_ms;
  h->stats.stat_rings[kStatBlit][p] = h->stats.blit_ms;
  // The reader's counters grow on the IO thread meanwhile.
  auto reader_stat = [](uint32_t& field) {
    return std::atomic_ref<uint32_t>(field).load(std::memory_order_relaxed);
  };
  h->stats.stat_rings[kStatFrameRead][p] = reader_stat(h->io.provider.frame_read_ms);
  h->stats.stat_rings[kStatIdleRead][p] = reader_stat(h->io.provider.idle_read_ms);
  h->stats.stat_rings[kStatBusyRead][p] = reader_stat(h->io.provider.busy_read_ms);
  h->timing.last_frame_end_time = now;
  if (!h->stats.first_frame_done) {
    const uint32_t frame_ms =
        h->file.file_frame_rate
            ? static_cast<uint32_t>(static_cast<uint64_t>(h->file.file_frame_rate_div) * 1000 /
                                    h->file.file_frame_rate)
            : 0;
    h->stats.stat_rings[kStatClock][old_pos] = now - frame_ms;
    h->stats.first_frame_time = now;
    h->stats.first_frame_done = true;
    // The device figures start with playback, not with the open's reads.
    std::atomic_ref<uint32_t>(h->io.provider.bytes_read_total).store(0, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(h->io.provider.read_ms).store(0, std::memory_order_relaxed);
  } else if (h->played_track_count > 0 && h->sound.tracks[0].kind == kTrackNotServed) {
    mix_if_not_served(h);
  }
  publish_change_map(h);
  store_shared(h->timing.frames_decoded, h->timing.frames_decoded + 1);
  if (!h->timing.base_set) set_timing_base(h, now);
  h->stats.blit_state = kBlitWaiting;
  h->last_frame_num = h->frame_num;
  h->decode.last_decoded = h->frame_num;
  h->frame_change = h->decode.frame_max.load();
  h->decode.decode_in_progress.store(0);
  return 0;
}

uint32_t decode_slices(HandleState* h, uint32_t selector) {
  if (selector & LUMO_SLICE_FRAME_START) {
    if (!frame_start(h, lumo_milliseconds())) return 0;
  }
  if (h->decode.closing.load()) return 0;
  lumo_wait_frame_io(h);
  if (load_shared(h->read_error) || h->decode.closing.load() || !h->frame.frame_data) return 0;

  const uint32_t first = selector & 15;
  const uint32_t count = (selector >> 4) & 15;
  const uint32_t slices = h->decode.slice_table.slice_count;
  const uint8_t* frame = h->frame.frame_data;
  const uint8_t* end = frame + h->frame.frame_size;

  decoder_busy_add(h, 1);
  const uint32_t t0 = lumo_milliseconds();
  const uint8_t* payload = sound_packets(h, frame, end, first + count >= slices);
  const uint32_t t1 = lumo_milliseconds();

  const uint32_t result = decode_video(h, payload, end, first, count);
  const uint32_t t2 = lumo_milliseconds();
  decoder_busy_add(h, -1);
  atomic_add_u32(&h->stats.sound_ms, t1 - t0);
  atomic_add_u32(&h->stats.video_ms, t2 - t1);
  raise_max(h->decode.frame_max, result);

  if (selector & LUMO_SLICE_FRAME_END) frame_end(h, lumo_milliseconds());
  return 1;
}

void decode_unclaimed_slices(HandleState* h) {
  gen2::SliceClaims* claims = h->decode.slice_table.claims;
  if (!claims || !is_second_generation(h) || !h->decode.ranges_dealt.load() ||
      h->decode.closing.load() || load_shared(h->read_error) || !h->frame.frame_data) {
    return;
  }
  const uint8_t* frame = h->frame.frame_data;
  const uint8_t* end = frame + h->frame.frame_size;
  const uint8_t* payload = nullptr;
  auto claimed = [&](uint32_t s) {
    return (claims->begun.load(std::memory_order_acquire) & (1u << s)) != 0;
  };
  // From the last slice down, one slice at a time: a range claims its slices
  // in order, so it loses at most its tail and keeps every slice it has
  // begun. Its first slice stays its own, and a range not yet begun keeps
  // all of them: its worker is about to start it. Each slice is looked at
  // once, so this ends whatever the decoder does with the claims.
  const uint32_t slices = std::min(h->decode.slice_table.slice_count, gen2::kMaxSlices);
  for (uint32_t s = slices; s-- > 0;) {
    uint32_t range_first = s;
    while (range_first > 0 && h->decode.slice_status[range_first].load() == 0) --range_first;
    if (claimed(s) || range_first == s || !claimed(range_first)) continue;
    if (!payload) payload = sound_packets(h, frame, end, false);
    decoder_busy_add(h, 1);
    const uint32_t t1 = lumo_milliseconds();
    const uint32_t result = decode_video(h, payload, end, s, 1);
    atomic_add_u32(&h->stats.video_ms, lumo_milliseconds() - t1);
    decoder_busy_add(h, -1);
    raise_max(h->decode.frame_max, result);
  }
}

}  // namespace lumo

using lumo::state_of;

extern "C" HLUMO lumo_frame_start(HLUMO h, uint32_t now) {
  return h ? lumo::frame_start(state_of(h), now) : nullptr;
}

extern "C" uint32_t lumo_frame_end(HLUMO h, uint32_t now) {
  return h ? lumo::frame_end(state_of(h), now) : 0;
}

extern "C" uint32_t lumo_decode_slices(HLUMO h, uint32_t selector) {
  return h ? lumo::decode_slices(state_of(h), selector) : 0;
}

extern "C" uint32_t lumo_decode_frame(HLUMO handle) {
  if (!handle) return 0;
  lumo::HandleState* h = state_of(handle);
  const uint32_t slices = std::max<uint32_t>(1, h->decode.slice_table.slice_count);
  const uint32_t old = h->decode.slice_counter.fetch_add(slices);
  if (old >= slices) return 0;
  return lumo::decode_slices(
      h, old | ((slices - old) << 4) | LUMO_SLICE_FRAME_START | LUMO_SLICE_FRAME_END);
}
