// Frame timing: when the next frame is due, when a late frame's copy is
// skipped, pause and resume, and switching the sound outputs.
#include "core/frame_io.h"
#include "core/handle.h"
#include "core/services.h"

namespace lumo {

void set_timing_base(HandleState* h, uint32_t now) {
  h->timing.base_set = true;
  h->timing.base_time = now;
  h->timing.pause_offset = 0;
  h->timing.base_frame = h->timing.frames_decoded - 1;
}

void clear_timing_base(HandleState* h) {
  h->timing.base_set = false;
  h->timing.base_time = 0;
}

// How far behind the ideal time of the current frame count the clock is (ms).
int32_t lateness(HandleState* h, uint32_t now) {
  const uint64_t k = h->timing.frames_decoded - h->timing.base_frame;
  const uint32_t ideal_raw =
      h->frame_rate ? static_cast<uint32_t>(k * h->frame_rate_div * 1000 / h->frame_rate) : 0;
  const uint32_t ideal = static_cast<uint32_t>(static_cast<uint64_t>(ideal_raw) *
                                               h->sound.tracks[0].speed.load() / 65536);
  return static_cast<int32_t>(now - ideal - h->timing.base_time);
}

void end_blit_timing(HandleState* h, uint32_t now) {
  if (h->stats.blit_state == kBlitRunning) {
    h->stats.blit_ms += now - h->stats.blit_start;
    h->stats.blit_state = kBlitOff;
  }
}

void mix_if_not_served(HandleState* h) {
  if (h->played_track_count > 0 && h->sound.tracks[0].kind == kTrackNotServed &&
      core_services().sound_mix_handle) {
    core_services().sound_mix_handle(h);
  }
}

bool async_outstanding(const HandleState* h) {
  for (const auto& s : h->decode.slice_status) {
    if (s.load() != 0) return true;
  }
  return false;
}

namespace {

bool reads_on_caller_thread(const HandleState* h) {
  return (h->flags & LUMO_OPEN_NO_IO_THREAD) && !h->frame.preload;
}

// The caller is about to wait: use the time for reading ahead.
uint32_t wait_result(HandleState* h) {
  if (reads_on_caller_thread(h) && h->io.provider.background_read && !reader_suspended(h)) {
    h->io.provider.background_read(&h->io.provider);
  }
  return 1;
}

// Locks guarding the tracks' outputs: the global sound lock for outputs that
// mix every handle themselves, else the instance sound lock.
NamedLock* sound_switch_lock(HandleState* h) {
  const int32_t kind = h->sound.tracks[0].kind;
  if (kind < 0) return &global_locks().sound;
  if ((kind == 0 || kind == 2) && named_lock_created(&h->sound_lock)) return &h->sound_lock;
  return nullptr;
}

void resynchronise(HandleState* h) {
  h->timing.sound_resync_count++;
  lumo_set_sound_on(h, 0);
  clear_timing_base(h);
  h->timing.pause_offset = 0;
  lumo_set_sound_on(h, 1);
  // Underruns reported so far belong to the sound just thrown away; counting
  // them at the next advance would restart (and drop sound) once more.
  for (uint32_t j = 0; j < h->played_track_count; ++j) h->sound.tracks[j].underrun.store(0);
}

}  // namespace

uint32_t frame_due(HandleState* h) {
  h->sound.paces_by_due = true;
  if (h->timing.frames_decoded == 0 && !h->timing.paused) return 0;
  if (load_shared(h->read_error)) return 0;
  if (h->io.io_thread_serves && h->io.frame_io_pending.load()) return wait_result(h);
  const uint32_t now = lumo_milliseconds();
  if (!h->timing.base_set) {
    set_timing_base(h, now);
    // Continuity was lost (a seek, a sound restart): the frame waiting now
    // is shown at once, as the sound restarted with it begins at once.
    if (h->played_track_count > 0 && h->sound.sound_playing)
      h->timing.base_frame = h->timing.frames_decoded;
  }
  if (h->sound.sound_held.load() && (h->frame_num != 1 || h->timing.frames_decoded > 1))
    release_sound(h, true);
  mix_if_not_served(h);
  end_blit_timing(h, now);
  if (h->timing.paused || (h->played_track_count > 0 && !h->sound.sound_playing))
    return wait_result(h);
  if (h->frame_rate == 0) return 0;
  const int32_t late = lateness(h, now);
  if (late < 0) return wait_result(h);
  // Without sound, re-anchor instead of racing to catch up.
  if (h->played_track_count == 0 && late > 2 * static_cast<int64_t>(h->timing.two_frame_ms))
    clear_timing_base(h);
  return 0;
}

uint32_t should_skip(HandleState* h, uint32_t count_only) {
  const uint32_t now = lumo_milliseconds();
  if (!h->timing.base_set) set_timing_base(h, now);
  const int32_t late = h->frame_rate != 0 ? lateness(h, now) : 0;
  SkipState s = load_skip_state(h);
  const SkipAnswer a = should_skip_decision(s, late, h->timing.two_frame_ms, h->frame_rate != 0,
                                            h->played_track_count > 0, count_only != 0);
  store_skip_state(h, s);
  if (a.reanchor) set_timing_base(h, now);
  return a.skip ? 1 : 0;
}

// The first frame has been shown (the caller moved past it and asks for the
// next): its sound starts now, and so does the frame clock, however long
// ago the frame's decode ended. The playback time counts from here too, so
// that the time it took to put the first picture up is not counted as play.
void release_sound(HandleState* h, bool restart_clock) {
  if (!h->sound.sound_held.exchange(false)) return;
  if (restart_clock) {
    const uint32_t now = lumo_milliseconds();
    set_timing_base(h, now);
    if (h->stats.first_frame_done) h->stats.first_frame_time = now;
  }
  if (core_services().sound_thread_wake) core_services().sound_thread_wake();
}

void advance_frame(HandleState* h) {
  if (async_outstanding(h)) return;
  // A caller that never asks whether a frame is due keeps its own pace: its
  // sound starts as it moves past frame 1, on the clock frame 1's end set.
  if (h->sound.sound_held.load() && !h->sound.paces_by_due) release_sound(h, false);
  if (h->played_track_count > 0 && h->frame_rate != 0 && !h->timing.paused &&
      h->sound.sound_playing) {
    if (h->timing.copy_decision == 0) should_skip(h, 0);  // not shown: counts as skipped when late
    h->timing.copy_decision = 0;
    if (h->timing.resync_mark) {
      h->timing.resync_mark = 0;
      resynchronise(h);
    } else {
      for (uint32_t j = 0; j < h->played_track_count; ++j) {
        SoundTrack& t = h->sound.tracks[j];
        if (t.underrun.exchange(0) && h->frame_num > 1 &&
            static_cast<int64_t>(h->frame_num) <= static_cast<int64_t>(t.drain_frame)) {
          resynchronise(h);
          break;  // one restart serves every track
        }
      }
    }
  }
  h->decode.decode_in_progress.store(1);
  mix_if_not_served(h);
  end_blit_timing(h, lumo_milliseconds());
  step_to_frame(h, h->frame_num >= h->frame_count ? 1 : h->frame_num + 1);
  h->decode.decode_in_progress.store(0);
}

uint32_t pause(HandleState* h, uint32_t on) {
  const uint32_t now = lumo_milliseconds();
  end_blit_timing(h, now);
  const uint32_t was = h->timing.paused;
  h->timing.last_frame_end_time = 0;  // no frame time is measured across a pause
  h->timing.paused = on ? 1 : 0;
  if (h->played_track_count > 0) {
    const int32_t kind = h->sound.tracks[0].kind;
    NamedLock* lock =
        ((kind <= 0 || kind == 2) && named_lock_created(&h->sound_lock)) ? &h->sound_lock : nullptr;
    if (lock) lumo_lock(lock);
    for (uint32_t j = 0; j < h->played_track_count; ++j) {
      if (h->sound.tracks[j].driver.pause)
        h->sound.tracks[j].driver.pause(&h->sound.tracks[j], h->timing.paused ? 1 : 0);
    }
    if (lock) lumo_unlock(lock);
  }
  if (h->timing.paused && !was) {
    h->timing.pause_offset = h->timing.base_set ? now - h->timing.base_time : 0;
  } else if (!h->timing.paused && was && h->timing.base_set) {
    // The frame that was due continues from where it stood.
    h->timing.base_time = now - h->timing.pause_offset;
  }
  mix_if_not_served(h);
  if (core_services().io_thread_wake) core_services().io_thread_wake();
  return h->timing.paused;
}

uint32_t set_sound_on(HandleState* h, uint32_t on) {
  if (h->played_track_count == 0) return 0;
  NamedLock* lock = sound_switch_lock(h);
  if (lock) lumo_lock(lock);
  const bool was_playing = h->sound.sound_playing != 0;
  bool any_on = false, any_stopped = false;
  uint32_t changed = 0;
  for (uint32_t j = 0; j < h->played_track_count; ++j) {
    SoundTrack* t = &h->sound.tracks[j];
    if (!t->driver.set_on) continue;
    const bool now_on = t->driver.set_on(t, on ? 1 : 0) != 0;
    if (now_on != was_playing) changed = 1;
    if (now_on) {
      any_on = true;
      // Starting again: the ring holds exactly the lead-in (silence ahead
      // of what was decoded meanwhile, or only its newest part), so that the
      // sound files store ahead of their pictures plays with its picture.
      // Frame 1 carries its own lead: nothing before it is decoded.
      const bool before_first_frame = h->frame_num == 1 && h->decode.last_decoded != 1;
      if (!was_playing && !before_first_frame && core_services().sound_insert_lead_in) {
        core_services().sound_insert_lead_in(t);
      }
    } else if (was_playing) {
      // Stopped: what the ring holds is dropped.
      t->read_pos.store(t->ring_start);
      t->write_pos.store(t->ring_start);
      any_stopped = true;
    }
  }
  if (any_on && !was_playing) {
    h->sound.sound_playing = 1;
    clear_timing_base(h);
  }
  if (any_stopped) h->sound.sound_playing = 0;
  if (lock) lumo_unlock(lock);
  return changed;
}

}  // namespace lumo

using lumo::state_of;

extern "C" uint32_t lumo_frame_due(HLUMO h) { return h ? lumo::frame_due(state_of(h)) : 0; }
extern "C" uint32_t lumo_should_skip(HLUMO h, uint32_t count_only) {
  return h ? lumo::should_skip(state_of(h), count_only) : 0;
}
extern "C" void lumo_advance_frame(HLUMO h) {
  if (h) lumo::advance_frame(state_of(h));
}
extern "C" uint32_t lumo_pause(HLUMO h, uint32_t on) {
  return h ? lumo::pause(state_of(h), on) : 0;
}
extern "C" uint32_t lumo_set_sound_on(HLUMO h, uint32_t on) {
  return h ? lumo::set_sound_on(state_of(h), on) : 0;
}
