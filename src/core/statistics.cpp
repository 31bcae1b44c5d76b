/*
 * Fills the two statistics views from a handle's counters. The realtime view takes differences
 * across rings of per-frame samples, and the summary view reports totals since open. Both first
 * end any running blit timing, so the blit figure includes the current copy. Both then zero the
 * output before filling it. Reader counters are loaded atomically because the IO thread updates
 * them while these run.
 */
#include "core/statistics.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace lumo {
namespace {

// Clamps 64-bit products to the 32-bit output fields: anything above 0xFFFFFFFF reads as
// 0xFFFFFFFF.
uint32_t saturate(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

// Reader counters change on the IO thread; a figure may be a frame stale.
uint32_t reader_value(const uint32_t& field) {
  // A relaxed atomic_ref load gives an untorn value without ordering; the const_cast is there
  // because atomic_ref needs a non-const reference.
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(field)).load(std::memory_order_relaxed);
}

}  // namespace

// Only a waiting state moves to running, so a second call before timing ends keeps the first start
// time.
void start_blit_timing(HandleState* h, uint32_t now) {
  if (h->stats.blit_state != kBlitWaiting) return;
  h->stats.blit_state = kBlitRunning;
  h->stats.blit_start = now;
}

uint32_t device_speed(uint32_t bytes, uint32_t ms) {
  // Below one second the rate is bytes times whole thousandths of (ms + 1): 500 bytes in 249 ms
  // gives 500 * 4 = 2000. From one second on it is bytes * 1000 / ms.
  if (ms < 1000) return saturate(static_cast<uint64_t>(bytes) * (1000 / (ms + 1)));
  return saturate(static_cast<uint64_t>(bytes) * 1000 / ms);
}

void get_realtime(HandleState* h, RealtimeStats* out) {
  end_blit_timing(h, lumo_milliseconds());
  std::memset(out, 0, sizeof *out);
  const uint32_t r = h->file.rounded_rate;
  const uint32_t n = h->last_frame_num;
  // The span e is at most r - 1 slots and n - 1 frames, and never below 1: with r = 30 and n = 10,
  // e = 9. With n = 0 or 1, e = 1.
  uint32_t e = std::min(r - 1, n - 1);
  if (n == 0) e = 0;
  e = std::max<uint32_t>(e, 1);
  const uint32_t now_pos = h->stats.stat_pos;
  // span subtracts the value in slot old_pos, e positions further on modulo r, from the value at
  // now_pos: r = 30, now_pos = 25, e = 9 gives old_pos 4.
  const uint32_t old_pos = (now_pos + e) % r;
  auto span = [&](StatRing ring) {
    return h->stats.stat_rings[ring][now_pos] - h->stats.stat_rings[ring][old_pos];
  };

  out->frame_num = n;
  out->frame_rate = h->frame_rate;
  out->frame_rate_div = h->frame_rate_div;
  out->span_frames = e;
  out->span_ms = span(kStatClock);
  // Kept at least 1 so that a ratio against the span is always defined.
  if (out->span_ms == 0) out->span_ms = 1;
  out->video_ms = span(kStatVideo);
  out->audio_ms = span(kStatSound);
  out->reading_ms = span(kStatFrameRead);
  out->idle_reading_ms = span(kStatIdleRead);
  out->background_reading_ms = span(kStatBusyRead);
  out->blit_ms = span(kStatBlit);
  out->read_buffer_size = reader_value(h->io.provider.fill_target);
  out->read_buffer_used = reader_value(h->io.provider.buffered);
  // The index has index_count + 1 entries: the last one ends the last frame.
  if (n >= e && n <= h->file.tables.index_count && h->file.file_frame_rate_div != 0) {
    // Bytes of the last e frames, then times file rate over e times divisor gives bytes per
    // second: 60000 bytes over e = 10 at 30/1 gives 180000.
    const uint64_t bytes = h->file.tables.entry(n) - h->file.tables.entry(n - e);
    out->data_rate = saturate(bytes * h->file.file_frame_rate /
                              (static_cast<uint64_t>(e) * h->file.file_frame_rate_div));
  }
}

void get_summary(HandleState* h, PlaybackSummary* out) {
  const uint32_t now = lumo_milliseconds();
  end_blit_timing(h, now);
  std::memset(out, 0, sizeof *out);
  out->width = h->width;
  out->height = h->height;
  // Counts from the first frame's time, and is 0 until the first frame is done.
  out->total_time_ms = h->stats.first_frame_done ? now - h->stats.first_frame_time : 0;
  out->file_frame_rate = h->file.file_frame_rate;
  out->file_frame_rate_div = h->file.file_frame_rate_div;
  out->frame_rate = h->frame_rate;
  out->frame_rate_div = h->frame_rate_div;
  out->open_time_ms = h->stats.open_ms;
  out->frame_count = h->frame_count;
  out->frames_played = h->timing.frames_decoded;
  out->skipped_blits = h->timing.skipped_count;
  out->sound_skips = h->timing.sound_resync_count;
  out->blit_ms = h->stats.blit_ms;
  out->reading_ms = reader_value(h->io.provider.frame_read_ms);
  out->video_ms = h->stats.video_ms;
  out->audio_ms = h->stats.sound_ms;
  out->idle_reading_ms = reader_value(h->io.provider.idle_read_ms);
  out->background_reading_ms = reader_value(h->io.provider.busy_read_ms);
  out->device_speed = device_speed(reader_value(h->io.provider.bytes_read_total),
                                   reader_value(h->io.provider.read_ms));
  out->slowest_ms = h->stats.slowest_ms;
  out->second_slowest_ms = h->stats.second_slowest_ms;
  out->slowest_frame = h->stats.slowest_frame;
  out->second_slowest_frame = h->stats.second_slowest_frame;
  // Bytes from the first frame's offset to the end, or 0 when the size does not exceed that
  // offset.
  const uint64_t payload =
      h->size > h->file.first_frame_offset ? h->size - h->file.first_frame_offset : 0;
  if (h->frame_count != 0 && h->file.file_frame_rate_div != 0) {
    out->average_data_rate =
        saturate(payload * h->file.file_frame_rate /
                 (static_cast<uint64_t>(h->frame_count) * h->file.file_frame_rate_div));
    out->average_frame_size = saturate(payload / h->frame_count);
  }
  out->total_memory = saturate(h->stats.bytes_allocated);
  out->input_memory = reader_value(h->io.provider.ring_size);
  out->highest_input_memory = reader_value(h->io.provider.max_buffered);
  out->peak_data_rate = saturate(h->file.scan.peak_rate);
  // Reported with 1 added, in line with the 1-based frame numbers used elsewhere.
  out->peak_frame = h->file.scan.peak_frame + 1;
}

}  // namespace lumo

// A null handle or output pointer writes nothing.
extern "C" void lumo_get_realtime(HLUMO h, RealtimeStats* out) {
  if (h && out) lumo::get_realtime(lumo::state_of(h), out);
}

extern "C" void lumo_get_summary(HLUMO h, PlaybackSummary* out) {
  if (h && out) lumo::get_summary(lumo::state_of(h), out);
}
