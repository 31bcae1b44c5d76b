// The open's sound stages: choosing the played tracks, opening a sound output
// and an audio decoder for each, and joining the mixing thread.
#include <algorithm>
#include <cstring>

#include "base/allocator.h"
#include "core/decoder_ops.h"
#include "core/open_settings.h"
#include "core/open_stages.h"
#include "core/services.h"
#include "core/sound_system.h"

namespace lumo {
namespace {

uint32_t track_variant(uint32_t format) {
  return ((format & kTrackVariant) && !(format & kTrackCommon)) ? 1 : 0;
}

void reset_track_record(SoundTrack* t) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->speed.store(65536);
}

// The played list: each requested identifier once, in request order, as the
// first file track that has it.
uint32_t choose_played_tracks(HandleState* h, uint32_t request_count, const int32_t* requests,
                              uint32_t played_capacity) {
  uint32_t played = 0;
  for (uint32_t i = 0; i < request_count && played < played_capacity; ++i) {
    const int32_t id = requests[i];
    if (std::find(requests, requests + i, id) != requests + i) continue;
    for (uint32_t t = 0; t < h->audio_track_count; ++t) {
      if (h->file.tables.track_id(t) == id) {
        h->played_tracks[played++] = static_cast<int32_t>(t);
        break;
      }
    }
  }
  return played;
}

// One block for every ring and decoder state; tracks that cannot play get
// none. Null when it cannot be had: then no track plays.
uint8_t* allocate_sound_block(HandleState* h, uint32_t played, uint64_t* ring_offsets) {
  const DecoderOps& ops = builtin_decoder_ops();
  uint64_t total = 0;
  for (uint32_t j = 0; j < played; ++j) {
    ring_offsets[j] = total;
    const uint32_t t = static_cast<uint32_t>(h->played_tracks[j]);
    const uint32_t format = h->file.tables.track_format(t);
    if (!track_may_play(format, h->file.tables.track_max_decoded(t))) continue;
    const uint64_t decoder =
        ops.audio_decoder_size
            ? ops.audio_decoder_size(format & kTrackRateMask, track_channels(format),
                                     track_variant(format))
            : 0;
    total += (sound_buffer_bytes(h->file.tables.track_max_decoded(t)) + decoder + 16 + 31) &
             ~uint64_t{31};
  }
  uint8_t* block = nullptr;
  if (total > 0 && total < SIZE_MAX)
    block = static_cast<uint8_t*>(LUMO_ALLOC(static_cast<size_t>(total)));
  if (!block) return nullptr;
  h->owned.sound = block;
  h->stats.bytes_allocated += total;
  return block;
}

// The output rate: the track's, scaled with an overridden frame rate.
uint32_t output_rate(const OpenJob& job, const HandleState* h, uint32_t rate) {
  const LumoOpenRecord& rec = job.rec;
  const bool scaled = (job.flags & LUMO_OPEN_RATE_OVERRIDE) && rec.rate_override != 0xFFFFFFFFu &&
                      rec.rate_override != 0 && rec.rate_override_div != 0;
  uint64_t out_rate = rate;
  if (scaled) {
    out_rate = out_rate * h->file.file_frame_rate_div * rec.rate_override /
               (static_cast<uint64_t>(h->file.file_frame_rate) * rec.rate_override_div);
    out_rate = std::min<uint64_t>(out_rate, kMaxTrackRate);
  }
  return static_cast<uint32_t>(out_rate);
}

// The fields of an opened track the core fills: its ring and its start.
void set_up_ring(const HandleState* h, SoundTrack* track, uint8_t* ring, uint32_t max_decoded) {
  const uint32_t buffer = static_cast<uint32_t>(sound_buffer_bytes(max_decoded));
  track->ring_size = buffer + 16;
  track->ring_start = ring;
  track->ring_end = ring + track->ring_size;
  track->write_pos.store(ring);
  track->read_pos.store(ring);
  track->eight_bit = track->bits == 8 ? 1 : 0;
  const int64_t lead_ms = std::max<int64_t>(0, 750 - static_cast<int64_t>(track->latency_ms));
  uint64_t lead = static_cast<uint64_t>(lead_ms) * track->rate * track->channels * 2 / 1000;
  lead &= ~uint64_t{3};
  track->lead_in = static_cast<uint32_t>(std::min<uint64_t>(lead, track->ring_size - 16));
  track->drain_frame = static_cast<int32_t>(
      h->frame_count -
      static_cast<uint32_t>(static_cast<uint64_t>(h->file.file_frame_rate) * 3 /
                            (static_cast<uint64_t>(h->file.file_frame_rate_div) * 4)));
  if (track->speed.load() == 0) track->speed.store(65536);
}

// Opens the output and the audio decoder of file track t into `track`;
// false (the record cleared) when the track cannot play.
bool open_track(const OpenJob& job, HandleState* h, uint32_t t, SoundTrack* track, uint8_t* ring) {
  const DecoderOps& ops = builtin_decoder_ops();
  const SoundTrackOpen track_open = installed_track_open();
  const uint32_t format = h->file.tables.track_format(t);
  const uint32_t max_decoded = h->file.tables.track_max_decoded(t);
  if (!track_open || !track_may_play(format, max_decoded)) return false;
  const uint32_t rate = format & kTrackRateMask;
  lumo_lock(&global_locks().sound);
  const int ok = track_open(track, output_rate(job, h, rate), track_bits(format),
                            track_channels(format), h->flags, h);
  lumo_unlock(&global_locks().sound);
  if (!ok) {
    reset_track_record(track);
    return false;
  }
  set_up_ring(h, track, ring, max_decoded);
  audio::AudioDecoder* decoder = nullptr;
  if (ops.audio_decoder_init && ops.audio_decoder_size) {
    decoder = ops.audio_decoder_init(track->ring_end, rate, track_channels(format),
                                     track_variant(format));
  }
  if (!decoder) {
    lumo_lock(&global_locks().sound);
    if (track->driver.close) track->driver.close(track);
    lumo_unlock(&global_locks().sound);
    reset_track_record(track);
    return false;
  }
  track->decoder = decoder;
  return true;
}

}  // namespace

// The played tracks with their outputs and decoders; the open never fails
// because of sound.
void open_sound_tracks(const OpenJob& job, HandleState* h) {
  reset_pending_tracks();
  h->played_track_count = 0;
  if (h->audio_track_count == 0 || job.requests == 0 || !job.request_ids) return;
  const uint32_t played =
      choose_played_tracks(h, job.requests, job.request_ids, job.layout.played_capacity);
  if (played == 0) return;
  uint64_t ring_offsets[256 + 1] = {};
  uint8_t* block = allocate_sound_block(h, played, ring_offsets);
  if (!block) return;
  uint32_t opened = 0;
  for (uint32_t j = 0; j < played; ++j) {
    const uint32_t t = static_cast<uint32_t>(h->played_tracks[j]);
    if (open_track(job, h, t, &h->sound.tracks[opened], block + ring_offsets[j])) {
      h->played_tracks[opened++] = static_cast<int32_t>(t);
    }
  }
  h->played_track_count = opened;
  if (opened == 0) {
    lumo_free(h->owned.sound);
    h->owned.sound = nullptr;
  }
}

// The sound-playing mark, the global track count, and the service that feeds
// the outputs: the mixing thread, or a thread of the output's own.
void start_sound_service(HandleState* h) {
  if (h->played_track_count == 0) return;
  const CoreServices& svc = core_services();
  h->sound.sound_playing = 1;
  h->sound.sound_held.store(true);
  lumo_lock(&global_locks().sound);
  playing_track_count() += h->played_track_count;
  lumo_unlock(&global_locks().sound);
  auto set_kind = [h](int32_t kind) {
    for (uint32_t j = 0; j < h->played_track_count; ++j) h->sound.tracks[j].kind = kind;
  };
  const int32_t kind = h->sound.tracks[0].kind;
  if (kind <= 0) {
    if (!named_lock_create(&h->sound_lock, "Lumo instance sound mutex", kLockPreferSection)) {
      set_kind(kTrackNotServed);
    } else if (!(svc.sound_thread_start && svc.sound_thread_start())) {
      named_lock_destroy(&h->sound_lock);
      set_kind(kTrackNotServed);
    } else {
      h->sound.sound_thread_serves = true;
      lumo_list_add(h);
    }
  } else if (kind == kTrackFedByThread2) {
    if (named_lock_create(&h->sound_lock, "Lumo instance sound mutex", kLockPreferSection)) {
      lumo_list_add(h);
    } else {
      set_kind(kTrackNotServed);
    }
  }
}

}  // namespace lumo
