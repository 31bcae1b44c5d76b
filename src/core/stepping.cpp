// Frame selection, key-frame search and seeking.
#include <algorithm>

#include "core/frame_io.h"
#include "core/handle.h"

namespace lumo {
namespace {

// Five minutes in milliseconds; frame 1 selected again more than this long after the last recorded
// time sets loop_resync_mark.
constexpr uint32_t kLoopResyncMs = 300000;

uint32_t clamp_frame(const HandleState* h, uint32_t n) {
  // Frame numbers are 1-based: 0 becomes 1, and anything past frame_count becomes the last frame.
  // std::clamp needs frame_count of at least 1.
  return std::clamp<uint32_t>(n, 1, h->frame_count);
}

// The frame's bytes, when its index range lies inside what can be read;
// anything else is a read error, never a read outside the buffers.
void point_at_frame(HandleState* h, uint32_t n) {
  const uint64_t offset = h->file.tables.frame_offset(n - 1);
  // The end is the next index entry with its low bit cleared, and frame_size is end minus offset.
  const uint64_t end = h->file.tables.entry(n) & ~1u;
  h->frame.frame_offset = static_cast<uint32_t>(offset);
  h->frame.key_frame = h->file.tables.is_key_frame(n - 1) ? 1 : 0;
  h->frame.frame_size = static_cast<uint32_t>(end - offset);
  h->frame.frame_data = nullptr;
  h->frame.read_buffer_dest = nullptr;
  // A range past the file or before the first frame sets read_error and leaves frame_data null.
  if (end > h->file.file_length || offset < h->file.first_frame_offset) {
    store_shared(h->read_error, 1);
    return;
  }
  // With the file preloaded, the frame is addressed in place and no read buffer is involved.
  if (h->frame.preload) {
    h->frame.frame_data = h->frame.preload + (offset - h->file.first_frame_offset);
    return;
  }
  // Place the bytes so their address matches the file offset modulo 128.
  const uintptr_t buf = reinterpret_cast<uintptr_t>(h->frame.read_buffer);
  // boundary is the first 128-aligned address at least 129 past buf, so dest lands between buf + 1
  // and buf + 255: buf = 0x1000 and offset = 0x205 give boundary 0x1100 and dest 0x1085.
  const uintptr_t boundary = (buf + 129 + 127) & ~uintptr_t{127};
  const uintptr_t dest = boundary - 128 + (offset & 127);
  // A missing buffer, or a frame that would run past read_buffer_size from dest, is a read error
  // instead of an overrun.
  if (!h->frame.read_buffer || dest - buf + h->frame.frame_size > h->frame.read_buffer_size) {
    store_shared(h->read_error, 1);
    return;
  }
  h->frame.read_buffer_dest = reinterpret_cast<uint8_t*>(dest);
  h->frame.frame_data = h->frame.read_buffer_dest;
}

}  // namespace

void step_to_frame(HandleState* h, uint32_t n) {
  // Slice bookkeeping and the copy decision are cleared first, so the new frame carries none of
  // the old frame's claims.
  h->decode.slice_counter.store(0);
  h->decode.slice_claims.reset();
  h->decode.ranges_dealt.store(0);
  h->timing.copy_decision = 0;
  // Kind-1 tracks have no thread, so they are mixed here on the caller's thread.
  mix_if_not_served(h);
  // After a read error the selection stays where it is.
  if (load_shared(h->read_error)) return;
  lumo_wait_frame_io(h);  // a read still pending for the previous frame
  n = clamp_frame(h, n);
  // On a return to frame 1, the first visit only records the time; a later visit more than
  // kLoopResyncMs after it sets loop_resync_mark.
  if (n == 1) {
    const uint32_t now = lumo_milliseconds();
    if (h->timing.loop_resync_time == 0) {
      h->timing.loop_resync_time = now;
    } else if (now - h->timing.loop_resync_time > kLoopResyncMs) {
      h->timing.loop_resync_time = now;
      h->timing.loop_resync_mark = 1;
    }
  }
  point_at_frame(h, n);
  store_shared(h->frame_num, n);
  // Only a read-buffer placement needs a read; preloaded frames and errors request none.
  if (h->frame.frame_data && !h->frame.preload) request_frame_io(h);
}

uint32_t find_key_frame(const HandleState* h, uint32_t n) {
  // Walks back from the clamped frame; frame 1 is returned without being tested when no key frame
  // lies above it.
  for (uint32_t k = clamp_frame(h, n); k > 1; --k) {
    if (h->file.tables.is_key_frame(k - 1)) return k;
  }
  return 1;
}

void seek_frame(HandleState* h, uint32_t n) {
  // Nothing happens while asynchronous slices are still in flight.
  if (async_outstanding(h)) return;
  h->sound.sound_held.store(false);
  h->timing.copy_decision = 0;
  h->decode.decode_in_progress.store(1);
  const uint32_t a = clamp_frame(h, n);
  uint32_t c = a;
  // When tracks play, c starts one second's worth of frames before the target: at 30000/1001 fps
  // that is 30 frames, so target 100 starts at 70.
  if (h->played_track_count > 0 && h->frame_rate_div != 0) {
    // Start a second earlier so the target's sound is decoded too.
    const uint64_t second =
        (static_cast<uint64_t>(h->frame_rate) + h->frame_rate_div - 1) / h->frame_rate_div;
    c = a > second ? static_cast<uint32_t>(a - second) : 1;
  }
  const uint32_t d = h->frame_num;
  if (a == d) {
    h->decode.decode_in_progress.store(0);
    return;
  }
  const uint32_t e = find_key_frame(h, a);
  // A key frame at or after c becomes the start; otherwise, when a jump is needed, video goes off
  // so frames from c up to the key frame feed only sound.
  if (c >= e) {
    c = e;
  } else if (a < d || d < c) {
    h->decode.video_on.store(0);  // sound only, from c up to the key frame
  }
  // Jumps when moving backwards or when the current frame is before c; from inside [c, a) stepping
  // simply continues.
  if (a < d || d < c) {
    step_to_frame(h, c);
    // Landing on the target needs no stepping loop; playing sound is switched off and on so it
    // restarts from the new position.
    if (c == a) {
      if (h->sound.sound_playing) {
        lumo_set_sound_on(h, 0);
        lumo_set_sound_on(h, 1);
      }
      h->decode.video_on.store(1);
      h->decode.decode_in_progress.store(0);
      return;
    }
  }
  const int32_t kind = h->sound.tracks[0].kind;
  NamedLock* sound_lock =
      ((kind <= 0 || kind == 2) && named_lock_created(&h->sound_lock)) ? &h->sound_lock : nullptr;
  if (sound_lock) lumo_lock(sound_lock);
  const bool was_playing = h->sound.sound_playing != 0;
  if (was_playing) lumo_set_sound_on(h, 0);
  // The current frame is decoded first if it was not already.
  if (h->decode.last_decoded != h->frame_num) {
    lumo_decode_frame(h);
    h->timing.frame_skipped = 1;
  }
  // A read error stops the selection from moving: stop stepping then too.
  while (!load_shared(h->read_error)) {
    // Steps forward, wrapping from the last frame to frame 1.
    step_to_frame(h, h->frame_num >= h->frame_count ? 1 : h->frame_num + 1);
    if (h->frame_num == a) break;
    // While a read is pending, the background reader is run here under the priority IO lock,
    // giving it time between frames.
    if (h->io.frame_io_pending.load() && h->io.provider.background_read) {
      const bool locked = named_lock_created(&h->priority_io_lock);
      if (locked) lumo_lock(&h->priority_io_lock);
      h->io.provider.background_read(&h->io.provider);
      if (locked) lumo_unlock(&h->priority_io_lock);
    }
    // Video comes back on at the key frame, so pictures are decoded from there to the target.
    if (!h->decode.video_on.load() && h->frame_num == e) h->decode.video_on.store(1);
    lumo_decode_frame(h);
    h->timing.frame_skipped = 1;
  }
  // The timing base is cleared so that the next due check re-anchors the clock after the jump.
  clear_timing_base(h);
  h->timing.pause_offset = 0;
  h->decode.video_on.store(1);
  if (sound_lock) lumo_unlock(sound_lock);
  if (was_playing) lumo_set_sound_on(h, 1);
  h->decode.decode_in_progress.store(0);
}

}  // namespace lumo

using lumo::state_of;

extern "C" void lumo_select_frame(HLUMO h, uint32_t n) {
  if (h) lumo::step_to_frame(state_of(h), n);
}
extern "C" uint32_t lumo_find_key_frame(HLUMO h, uint32_t n) {
  return h ? lumo::find_key_frame(state_of(h), n) : 0;
}
extern "C" void lumo_seek_frame(HLUMO h, uint32_t n) {
  if (h) lumo::seek_frame(state_of(h), n);
}
